// The sysop's roster commands on a roster of 200 pilots while twenty nodes play and save in
// the same game directory, each node the built program with its own telnet caller.
// While the first twenty pilots play, the sysop lists the pilots again and again, renames
// twenty others back and forth and removes twenty more: every list is a whole roster (each
// pilot once, with his own score), and afterwards every player is on file once with the
// score his game ended with, as the load test counts, beside what the sysop made of the rest. Then twenty more
// pilots stop at the base menu, a new season starts and its backup is put back while they
// play on: none of their saves is written (the log has each), and the roster is the backup,
// byte for byte.
// The line "maintenance: ..." gives the commands run and the slowest of them.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/door_command.h"
#include "tests/support/door_run.h"
#include "tests/support/load_board.h"
#include "tests/support/log_lines.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int RosterSize = 200;
constexpr int NodeCount = 20;

// 200 names: the first twenty play first, pilots 60 to 79 in the second round; the sysop
// renames pilots 20 to 39 and removes 40 to 59.
std::vector<std::string> PilotNames() {
  return FirstAndLastNames({"ADA", "BEA", "CY", "DEE", "EVE", "FAY", "GUS", "HAL", "IVY", "JO",
                            "KAI", "LEO", "MAE", "NED", "OLA", "PIA", "QUIN", "RAY", "SUE", "TED"},
                           {"NORTH", "SOUTH", "EAST", "WEST", "MIDDLE", "UPPER", "LOWER", "INNER", "OUTER", "FAR"});
}
int StartScore(std::size_t pilot) { return static_cast<int>((pilot * 7919) % 9000); }
std::string Renamed(std::size_t pilot) { return "RENAMED PILOT" + std::string(1, static_cast<char>('A' + pilot % 20)); }

struct Sysop {
  int Commands = 0, Lists = 0;
  double SlowestSeconds = 0;
  std::vector<std::string> Faults;
};

CommandRun Timed(Sysop& sysop, const fs::path& game, const std::vector<std::string>& arguments) {
  const auto start = Clock::now();
  CommandRun run = RunDoorCommand(game, arguments);
  sysop.SlowestSeconds = std::max(sysop.SlowestSeconds, std::chrono::duration<double>(Clock::now() - start).count());
  ++sysop.Commands;
  if (run.ExitCode != 0) sysop.Faults.push_back(arguments.front() + ": exit " + std::to_string(run.ExitCode) + ": " + run.Err);
  return run;
}

// The pilots a --pilots list shows, by name; a name listed twice, or a count that does not
// match the rows, is a fault.
std::map<std::string, int> Listed(Sysop& sysop, const CommandRun& run) {
  static const std::regex row(R"(^ *(\d+)  (.*?) +(-?\d+)  [A-Z ]*$)");
  std::map<std::string, int> pilots;
  std::istringstream lines(run.Out);
  std::size_t rows = 0, counted = static_cast<std::size_t>(-1);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_match(line, m, row)) {
      ++rows;
      if (!pilots.emplace(m[2], std::stoi(m[3])).second) sysop.Faults.push_back("listed twice: " + m[2].str());
    } else if (line.ends_with(" pilots.") || line.ends_with(" pilot.")) {
      counted = std::stoul(line);
    }
  }
  if (rows != counted) sysop.Faults.push_back("a list of " + std::to_string(rows) + " rows says " + std::to_string(counted));
  ++sysop.Lists;
  return pilots;
}

std::map<std::string, int> OnFile(const fs::path& game) {
  const std::vector<std::string> names = Lines(ReadFile(game / "NAMES.DAT"));
  const std::vector<std::string> scores = Lines(ReadFile(game / "SCORES.DAT"));
  std::map<std::string, int> filed;
  for (std::size_t i = 0; i < names.size() && i < scores.size(); ++i) {
    EXPECT_TRUE(filed.emplace(names[i], std::stoi(scores[i])).second) << names[i] << " twice";
  }
  EXPECT_EQ(names.size(), scores.size());
  EXPECT_EQ(Lines(ReadFile(game / "NUM_NAME.DAT")), std::vector<std::string>{std::to_string(names.size())});
  return filed;
}

// What is on file and should not be, or should and is not: "NAME filed F, expected E" a line.
std::string Differences(const std::map<std::string, int>& filed, const std::map<std::string, int>& expected) {
  std::string text;
  const auto score = [](const std::map<std::string, int>& pilots, const std::string& name) {
    const auto at = pilots.find(name);
    return at == pilots.end() ? std::string("none") : std::to_string(at->second);
  };
  std::map<std::string, int> all = filed;
  all.insert(expected.begin(), expected.end());
  for (const auto& [name, ignored] : all) {
    if (score(filed, name) != score(expected, name)) {
      text += name + " filed " + score(filed, name) + ", expected " + score(expected, name) + "\n";
    }
  }
  return text;
}

class MaintenanceLoad : public TempDirectoryTest<> {
 protected:
  MaintenanceLoad() : TempDirectoryTest("astrolux-maintenance-load") {}
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(TempDirectoryTest::SetUp());
    InstallGameWithConfig(Directory, "BBSTYPE DOORSYS\r\nBBSNAME Test Board\r\nLOGFILE ASTROLUX.LOG\r\n");
    std::string names, scores;
    for (std::size_t i = 0; i < Pilots.size(); ++i) {
      names += Pilots[i] + "\r\n";
      scores += std::to_string(StartScore(i)) + "\r\n";
    }
    WriteFile(Directory / "NAMES.DAT", names);
    WriteFile(Directory / "SCORES.DAT", scores);
    WriteFile(Directory / "NUM_NAME.DAT", std::to_string(RosterSize) + "\r\n");
  }
  // Nodes for pilots first to first + NodeCount - 1, each on a port of its own.
  std::vector<BoardNode> Nodes(std::size_t first) const {
    const std::vector<int> ports = DistinctFreePorts(NodeCount);
    std::vector<BoardNode> nodes;
    for (int n = 0; n < NodeCount; ++n) {
      const std::string& pilot = Pilots[first + static_cast<std::size_t>(n)];
      nodes.push_back({n + 1, pilot, MakeNodeDirectory(Directory, n + 1, pilot), ports[static_cast<std::size_t>(n)]});
    }
    return nodes;
  }
  void ExpectEveryGameEnded(const std::vector<BoardNode>& nodes, const std::vector<BoardNodeResult>& results) const {
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      EXPECT_TRUE(results[i].Connected) << nodes[i].Pilot << " found no door";
      EXPECT_TRUE(results[i].End.ExitedWith(0)) << nodes[i].Pilot << ": status " << results[i].End.Status << "\n"
                                                << ReadFile(nodes[i].Directory / "stderr.txt") << results[i].LastScreen;
      EXPECT_GE(results[i].RankedScore, 0) << nodes[i].Pilot << " never saw his line in the rankings:\n"
                                           << results[i].LastScreen;
    }
  }
  const std::vector<std::string> Pilots = PilotNames();
};

TEST_F(MaintenanceLoad, ListsRenamesAndRemovalsWhileNodesSaveLoseNoScoreAndTearNoFile) {
  ASSERT_EQ(Pilots.size(), static_cast<std::size_t>(RosterSize));
  const std::vector<BoardNode> nodes = Nodes(0);
  std::vector<BoardNodeResult> results(nodes.size());
  std::atomic<int> playing{NodeCount};
  std::vector<std::thread> callers;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    callers.emplace_back([&, i] {
      PlayBoardNode(Directory, nodes[i], results[i]);
      --playing;
    });
  }

  // What the sysop's commands have made of pilots 20 to 59, which he renames back and forth
  // or removes all the time the nodes play; the others keep their scores, but for the
  // players, whose scores move.
  Sysop sysop;
  std::map<std::string, int> expected;
  for (std::size_t i = NodeCount; i < Pilots.size(); ++i) expected[Pilots[i]] = StartScore(i);
  std::vector<bool> renamed(20, false);
  int renames = 0, removals = 0;
  for (std::size_t round = 0; playing > 0 || removals < 20; ++round) {
    std::map<std::string, int> listed = Listed(sysop, Timed(sysop, Directory, {"--pilots"}));
    for (const auto& [name, score] : expected) {
      const auto found = listed.find(name);
      if (found == listed.end() || found->second != score) sysop.Faults.push_back("the list lost " + name);
    }
    const std::size_t pilot = NodeCount + round % 20;
    const std::string from = renamed[pilot - NodeCount] ? Renamed(pilot) : Pilots[pilot];
    const std::string to = renamed[pilot - NodeCount] ? Pilots[pilot] : Renamed(pilot);
    Timed(sysop, Directory, {"--rename-pilot=" + from, "--to=" + to});
    renamed[pilot - NodeCount] = !renamed[pilot - NodeCount];
    expected.erase(from);
    expected[to] = StartScore(pilot);
    ++renames;
    if (round % 8 == 7 && removals < 20) {
      const std::size_t gone = 40 + static_cast<std::size_t>(removals++);
      Timed(sysop, Directory, {"--remove-pilot=" + Pilots[gone]});
      expected.erase(Pilots[gone]);
    }
  }
  for (std::thread& caller : callers) caller.join();
  std::printf("maintenance: %d nodes, %d commands (%d lists, %d renames, %d removals) on %d pilots, slowest %.2f s\n",
              NodeCount, sysop.Commands, sysop.Lists, renames, removals, RosterSize, sysop.SlowestSeconds);

  EXPECT_EQ(sysop.Faults, std::vector<std::string>{});
  ExpectEveryGameEnded(nodes, results);
  for (std::size_t i = 0; i < nodes.size(); ++i) expected[nodes[i].Pilot] = results[i].RankedScore;
  EXPECT_EQ(Differences(OnFile(Directory), expected), "");
}

// Every node stops at its first base menu, roster read; then the season changes twice.
class Gate {
 public:
  void Arrive() {
    std::unique_lock<std::mutex> lock(mutex_);
    ++arrived_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_; });
  }
  bool AllArrived(int count, std::chrono::seconds deadline) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, deadline, [&] { return arrived_ == count; });
  }
  void Open() {
    const std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int arrived_ = 0;
  bool open_ = false;
};

TEST_F(MaintenanceLoad, ANewSeasonAndItsUndoDuringTheCallsKeepTheirSavesOut) {
  const std::string before = ReadFile(Directory / "NAMES.DAT") + ReadFile(Directory / "SCORES.DAT");
  const std::vector<BoardNode> nodes = Nodes(60);
  std::vector<BoardNodeResult> results(nodes.size());
  Gate gate;
  std::vector<std::thread> callers;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    callers.emplace_back([&, i] { PlayBoardNode(Directory, nodes[i], results[i], [&] { gate.Arrive(); }); });
  }
  const bool allThere = gate.AllArrived(NodeCount, std::chrono::seconds(120));
  Sysop sysop;
  const CommandRun season = Timed(sysop, Directory, {"--new-season"});
  std::smatch m;
  const std::regex folder("are in (season-[0-9-]+)/");
  const bool named = std::regex_search(season.Out, m, folder);
  const std::string backup = named ? m[1].str() : "";
  EXPECT_EQ(Listed(sysop, Timed(sysop, Directory, {"--pilots"})), (std::map<std::string, int>{}));
  gate.Open();
  if (named) Timed(sysop, Directory, {"--restore-season=" + backup});  // nobody played since: no --confirm
  for (std::thread& caller : callers) caller.join();
  ASSERT_TRUE(allThere) << "not every node reached the base menu";
  ASSERT_TRUE(named) << season.Out << season.Err;
  std::printf("maintenance: %d nodes, a new season and its undo on %d pilots, slowest %.2f s\n", NodeCount, RosterSize,
              sysop.SlowestSeconds);

  EXPECT_EQ(sysop.Faults, std::vector<std::string>{});
  ExpectEveryGameEnded(nodes, results);
  EXPECT_EQ(ReadFile(Directory / "NAMES.DAT") + ReadFile(Directory / "SCORES.DAT"), before);
  EXPECT_EQ(ReadFile(Directory / backup / "NAMES.DAT") + ReadFile(Directory / backup / "SCORES.DAT"), before);
  std::string fault;
  std::set<std::string> dropped;
  for (const LogRecord& record : ParseLog(ReadFile(Directory / "ASTROLUX.LOG"), fault)) {
    if (record.Event() == "save_dropped") dropped.insert(record.Field.at("caller"));
    if (record.Event() == "end") {
      EXPECT_EQ(record.Field.at("score_after"), record.Field.at("score_before")) << record.Field.at("caller");
    }
  }
  EXPECT_EQ(fault, "");
  std::set<std::string> players;
  for (const BoardNode& node : nodes) players.insert(node.Pilot);
  EXPECT_EQ(dropped, players) << "every save dropped is logged, with its pilot";
}

}  // namespace
