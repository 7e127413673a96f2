// The door log of the built program: a whole call with the shipped configuration's log, and
// twenty nodes playing at once in one game directory, all appending to one file. Every line
// is read back through the log's grammar; none may be torn or mixed with another.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/door_process.h"
#include "tests/support/door_run.h"
#include "tests/support/load_board.h"
#include "tests/support/log_lines.h"
#include "tests/support/patrol_player.h"
#include "tests/support/pty_terminal.h"
#include "tests/support/telnet_caller.h"

namespace fs = std::filesystem;

namespace {

// Parses the whole log and reports a grammar fault as a non-fatal failure of the calling test, so
// the records still come back for the checks that follow. Both tests read the log through here,
// after their doors have ended: one looks at a single call played on a pseudo-terminal, the other
// sorts the lines of twenty telnet nodes by node number and compares them with the score files.
std::vector<LogRecord> ReadLog(const fs::path& file) {
  std::string fault;
  std::vector<LogRecord> records = ParseLog(ReadFile(file), fault);
  EXPECT_EQ(fault, "");
  return records;
}

class LoggedCall : public TempDirectoryTest<> {
 protected:
  LoggedCall() : TempDirectoryTest("astrolux-log") {}
};

TEST_F(LoggedCall, AWholeCallLeavesItsStartAndEndLinesInTheShippedLog) {
  InstallGameWithConfig(Directory, ShippedConfigFor("DOORSYS"));
  const fs::path node = Directory / "node3";
  fs::create_directory(node);
  WriteFile(node / "DOOR.SYS", DoorSys("38400"));
  PtyTerminal caller(24, 80);
  // A fatal assertion inside a helper only returns from that helper; the wrapper makes it end this
  // test too.
  ASSERT_NO_FATAL_FAILURE(StartOnStandardIo(caller, {ASTROLUX_BINARY, "/P" + node.string(), "/N3"}, Directory));
  PatrolPlayer player(caller);
  ASSERT_NO_FATAL_FAILURE(FlyToTheEndAndExit(player, caller));

  const std::vector<LogRecord> log = ReadLog(Directory / "ASTROLUX.LOG");
  // Fatal, because log[0] and log[1] are indexed below.
  ASSERT_EQ(LogEvents(log), (std::vector<std::string>{"start", "end"}));
  for (const LogRecord& record : log) {
    EXPECT_EQ(record.Field.at("node"), "3");
    EXPECT_EQ(record.Field.at("caller"), "JOHN SMITH");
  }
  const LogRecord& start = log[0];
  EXPECT_EQ(start.Field.at("dropfile"), (node / "DOOR.SYS").string());
  EXPECT_EQ(start.Field.at("bbs"), "DOORSYS");
  EXPECT_EQ(start.Field.at("line"), "stdio");
  EXPECT_EQ(start.Field.count("peer"), 0u) << "a pty is at no network address";
  EXPECT_EQ(start.Field.at("speed"), "38400");
  EXPECT_EQ(start.Field.at("charset"), "cp437");
  EXPECT_EQ(start.Field.at("minutes"), "60");
  const LogRecord& end = log[1];
  EXPECT_EQ(end.Field.at("code"), "0");
  EXPECT_LE(std::stoi(end.Field.at("minutes_used")), 1);
  EXPECT_EQ(end.Field.at("score_before"), "0");
  // With one pilot on file, SCORES.DAT is a single line, so a logged "120" has to match a file of
  // "120" plus CR LF.
  EXPECT_EQ(end.Field.at("score_after") + "\r\n", ReadFile(Directory / "SCORES.DAT"));
  // A game can end without a won fight, and then a score of 0 is accepted.
  if (player.FightWon) {
    EXPECT_NE(end.Field.at("score_after"), "0");
  }
}

constexpr int NodeCount = 20;

struct NodeResult {
  bool Connected = false;
  DoorEnd End;
};

// Runs on a thread of its own and writes only to the result it was given. If the door does not
// start, the result keeps Connected false, which the test reports after joining.
void PlayNode(const fs::path& game, int number, int port, const std::string& pilot, NodeResult& result) {
  const pid_t door = StartDoor(NodeLaunch(game, number, port));
  if (door < 0) return;
  {
    TelnetCaller caller;
    result.Connected = caller.Connect(port, std::chrono::seconds(30), OwnLoopbackAddress());
    if (result.Connected) {
      PatrolPlayer player(caller.Screen());
      player.PilotName = pilot;
      // The bound keeps a game that never finishes from holding the thread, and so the join,
      // forever.
      for (int steps = 0; steps < 3000 && player.Step();) ++steps;
    }
  }
  result.End = WaitForDoor(door, std::chrono::seconds(60));
}

TEST_F(LoggedCall, TwentyNodesAtOnceLeaveWholeLinesOnlyEachNodesStartAndEnd) {
  InstallGameWithConfig(Directory, "BBSTYPE DOORSYS\r\nBBSNAME Test Board\r\nLOGFILE ASTROLUX.LOG\r\n");
  // Ten first names with two last names give twenty pilots, one for each node.
  const std::vector<std::string> pilots = FirstAndLastNames(
      {"ADA", "BEA", "CY", "DEE", "EVE", "FAY", "GUS", "HAL", "IVY", "JO"}, {"NORTH", "SOUTH"});
  const std::vector<int> ports = DistinctFreePorts(NodeCount);
  // Sized before any thread starts: the elements never move, and each thread has its own, so no
  // lock is needed.
  std::vector<NodeResult> results(NodeCount);
  std::vector<std::thread> callers;
  for (int n = 1; n <= NodeCount; ++n) {
    const std::string& pilot = pilots[static_cast<std::size_t>(n - 1)];
    MakeNodeDirectory(Directory, n, pilot);
    // std::thread copies its arguments; std::ref makes PlayNode write into results itself, while
    // the pilot's name is copied.
    callers.emplace_back(PlayNode, std::cref(Directory), n, ports[static_cast<std::size_t>(n - 1)], pilot,
                         std::ref(results[static_cast<std::size_t>(n - 1)]));
  }
  // Results, log and score files are read only after every thread has finished.
  for (std::thread& caller : callers) caller.join();
  for (int n = 1; n <= NodeCount; ++n) {
    const NodeResult& result = results[static_cast<std::size_t>(n - 1)];
    EXPECT_TRUE(result.Connected) << "node " << n;
    EXPECT_TRUE(result.End.ExitedWith(0)) << "node " << n << ": status " << result.End.Status;
  }

  std::map<std::string, int> filed;
  const std::vector<std::string> names = Lines(ReadFile(Directory / "NAMES.DAT"));
  const std::vector<std::string> scores = Lines(ReadFile(Directory / "SCORES.DAT"));
  // Line i of one file belongs to line i of the other, so the counts must agree before pairing.
  ASSERT_EQ(names.size(), scores.size());
  for (std::size_t i = 0; i < names.size(); ++i) filed[names[i]] = std::stoi(scores[i]);

  // Each node's lines, in the order the file holds them.
  std::map<std::string, std::vector<LogRecord>> byNode;
  for (const LogRecord& record : ReadLog(Directory / "ASTROLUX.LOG")) byNode[record.Field.at("node")].push_back(record);
  ASSERT_EQ(byNode.size(), static_cast<std::size_t>(NodeCount));
  for (int n = 1; n <= NodeCount; ++n) {
    const std::string& pilot = pilots[static_cast<std::size_t>(n - 1)];
    // A node without lines gets an empty list here, which the event check then rejects before
    // lines[0] is used.
    const std::vector<LogRecord>& lines = byNode[std::to_string(n)];
    SCOPED_TRACE("node " + std::to_string(n));
    ASSERT_EQ(LogEvents(lines), (std::vector<std::string>{"start", "end"}));
    for (const LogRecord& record : lines) EXPECT_EQ(record.Field.at("caller"), pilot);
    // Searching backwards from position 0 can match only at the start, so 0 means the prefix is
    // there.
    EXPECT_EQ(lines[0].Field.at("peer").rfind("127.0.0.1:", 0), 0u) << "where the telnet caller came from";
    EXPECT_EQ(lines[1].Field.at("code"), "0");
    // Checked first, since filed[pilot] would quietly add a missing pilot with score 0.
    ASSERT_EQ(filed.count(pilot), 1u);
    EXPECT_EQ(lines[1].Field.at("score_after"), std::to_string(filed[pilot]));
  }
}

}  // namespace
