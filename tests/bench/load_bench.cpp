// A busy board as benchmarks, every node the built program in one game directory.
//
// BM_NodesToTheBaseMenu: 1000 nodes (or ASTROLUX_LOAD_NODES) started at once, each handed
// its telnet caller's connection as a BBS hands it, with its drop file in the BBS's folder of
// the node (beside the game directory), their pilots already on file (on_file) or all new. Every caller presses a key at the title and waits for the base menu;
// once all stand there, each quits and the saves follow. Reported: the time until every node
// stood at its base menu (and the median node), the time until every save was done, the
// score lock's wait and hold times (p50, p99) while the nodes started and while they saved,
// by kind (shared: a reader; alone: a writer), and the sum of the writers' holds, which
// follow one another (the least time their queue can take), from the lines each node writes
// where ASTROLUX_LOCK_TIMES names; and every pilot on file once with his score (all_on_file).
//
// BM_FlushesPerRosterWrite: one call of a new pilot (his addition and his save, two roster
// writes) and one rename by the sysop (a roster change with ROSTER.GEN), each under strace:
// the flushes (fsync) each roster write asked of the disk, and what one flush took (p50,
// max), the floor of a writer's hold of the score lock.
//
// BM_TelnetNodesAtOnce: 500 nodes (or ASTROLUX_LOAD_NODES), each waiting for its own telnet
// caller on its own port, through the FOSSIL interface (or the internal driver with
// ASTROLUX_LOAD_INTERNAL=1). Every caller plays a whole game with fights and quits, and asks
// for the rankings at the end; at the first two base menus of his game he also types a key
// the menu does not know and times the door's answer. Reported: every pilot on file once
// with the score his game ended with (all_on_file), the processor time of all nodes, the
// slowest game, and the key-to-answer time beyond the door's 20 ms pause under that load
// (p50, p99).

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <latch>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/door_process.h"
#include "tests/support/door_run.h"
#include "tests/support/flush_trace.h"
#include "tests/support/load_board.h"
#include "tests/support/loopback_port.h"
#include "tests/support/patrol_player.h"
#include "tests/support/telnet_caller.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

int NodeCount(int otherwise) {
  const char* set = std::getenv("ASTROLUX_LOAD_NODES");
  return set != nullptr ? std::atoi(set) : otherwise;
}

// Different names as the drop file delivers them: upper case, first and last (1008 of them).
std::vector<std::string> PilotNames(int count) {
  const std::vector<std::string> first = {"ADA", "BEA", "CY",  "DEE", "EVE", "FAY", "GUS",
                                          "HAL", "IVY", "JO",  "KAI", "LEO", "MAE", "NED",
                                          "OLA", "PIA", "QUIN", "ROY", "SUE", "TED", "UMA", "VIC",
                                          "WES", "XAN", "YVO", "ZED", "ABE", "BO",  "CAL", "DOT",
                                          "ELI", "FLO", "GIL", "HUW", "INA", "JAN"};
  const std::vector<std::string> last = {"NORTH", "SOUTH", "EAST", "WEST", "MIDDLE", "HILL", "VALE",
                                         "FORD",  "BROOK", "MOOR", "DALE", "STONE", "WOOD", "FIELD",
                                         "MARSH", "CLIFF", "BAY",  "GLEN", "HOLT", "LEIGH", "REED",
                                         "SHAW", "TOFT", "WELL", "YARD", "ASH", "BECK", "CROFT"};
  std::vector<std::string> names = FirstAndLastNames(first, last);
  if (names.size() > static_cast<std::size_t>(count)) names.resize(static_cast<std::size_t>(count));
  return names;  // fewer than asked when the names run out
}

struct NodeResult {
  bool Connected = false;
  DoorEnd End;
  int RankedScore = -1;
  double GameSeconds = 0;
  std::vector<double> AnswerMs;  // key to the first byte of the answer, less the pause
};

constexpr int ProbesPerGame = 2;
constexpr double PauseMs = 20;

// A key the base menu does not know: the door answers by showing the menu again.
void TimeAnAnswer(PatrolPlayer& player, NodeResult& result) {
  PtyTerminal& screen = player.Terminal;
  const std::size_t before = screen.BytesSeen();
  const auto start = Clock::now();
  screen.SendKeys("x");
  if (!screen.WaitFor([&] { return screen.BytesSeen() != before; }, std::chrono::seconds(30))) return;
  result.AnswerMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count() - PauseMs);
  screen.WaitFor([&] { return player.WaitingAt(" --> "); }, std::chrono::seconds(30));
}

void PlayNode(const fs::path& game, int number, const std::string& pilot, int port, NodeResult& result) {
  const auto start = Clock::now();
  const pid_t door = StartDoor(NodeLaunch(game, number, port));
  if (door < 0) return;
  {
    TelnetCaller caller;
    result.Connected = caller.Connect(port, std::chrono::seconds(120), OwnLoopbackAddress());
    if (result.Connected) {
      PatrolPlayer player(caller.Screen());
      player.ListRankings = true;
      player.PilotName = pilot;
      int probes = 0;
      for (int steps = 0; steps < 3000; ++steps) {
        player.StopAt = probes < ProbesPerGame ? " --> " : "";
        if (player.Step()) continue;
        if (!player.Stopped) break;
        player.Stopped = false;
        player.StopAt.clear();
        if (!player.RowsAboveHold(" Option: ", 6)) {
          TimeAnAnswer(player, result);
          ++probes;
        }
        if (!player.Step()) break;
      }
      player.Note(caller.Screen().ScreenText());
      result.RankedScore = player.RankedScore;
    }
  }
  result.End = WaitForDoor(door, std::chrono::seconds(600));
  result.GameSeconds = std::chrono::duration<double>(Clock::now() - start).count();
}

double Percentile(std::vector<double> values, double share) {
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  const auto at = static_cast<std::size_t>(share * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(at, values.size() - 1)];
}

// Every pilot on file exactly once, with the score given (the files' fault told otherwise).
bool OnFileOnceWith(const fs::path& game, const std::map<std::string, int>& expected) {
  const FiledRoster filed = ReadFiledRoster(game);
  if (!filed.Fault.empty()) std::fprintf(stderr, "roster: %s", filed.Fault.c_str());
  return filed.Fault.empty() && filed.Pilots == expected;
}

// ---------------------------------------------------------------------------------------
// Nodes started at once, to the base menu and out again

// Scores of every size, the same in every run.
std::vector<int> SeededScores(std::size_t count) {
  std::mt19937 generator(26);
  std::uniform_int_distribution<int> score(0, 12000);
  std::vector<int> scores;
  for (std::size_t i = 0; i < count; ++i) scores.push_back(score(generator));
  return scores;
}

// The connections of callers a BBS has taken, one for each node: the door's end to hand
// over, the caller's to play on (both close-on-exec).
struct CallerConnection {
  int Door = -1, Caller = -1;
};

std::vector<CallerConnection> TakenCalls(int count) {
  std::vector<CallerConnection> calls;
  const WaitingPort board;
  for (int i = 0; i < count && board.Port > 0; ++i) {
    CallerConnection call;
    call.Caller = ConnectToLoopback(board.Port, std::chrono::seconds(10));
    call.Door = board.Accept(std::chrono::seconds(10));
    calls.push_back(call);
  }
  return calls;
}

// What each node's start and end were like, seen by its caller.
struct StartedNode {
  bool AtMenu = false, Saved = false;
  double StartedSeconds = 0;  // from the start of all nodes to this one's process
  double TitleSeconds = 0;    // to its title screen's key prompt
  double MenuSeconds = 0;     // to its base menu
  double SavedSeconds = 0;  // from the moment all quit to this one's save done
  DoorEnd End;
};

// Moments the nodes' threads share: all stand ready, all have reached the menu, all may quit.
struct StartLine {
  std::latch Ready, AtMenu, Quit{1};
  Clock::time_point Start, QuitAt;
  explicit StartLine(int nodes) : Ready(nodes + 1), AtMenu(nodes + 1) {}
};

double SecondsSince(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// The BBS's own folder of node `number`, with its drop file: beside the game directory, not
// in it, as a BBS keeps them.
void StartAndQuit(const fs::path& game, const fs::path& board, int number, CallerConnection call, StartLine& line,
                  StartedNode& result) {
  const fs::path directory = board / ("node" + std::to_string(number));
  DoorLaunch launch;
  launch.Command = {ASTROLUX_BINARY, "--com1=telnet:" + std::to_string(call.Door), "/P" + directory.string(),
                    "/N" + std::to_string(number)};
  launch.Directory = game;
  launch.ErrorFile = directory / "stderr.txt";
  launch.InheritedDescriptor = call.Door;
  TelnetCaller caller;
  caller.Attach(call.Caller);
  PtyTerminal& screen = caller.Screen();
  line.Ready.arrive_and_wait();
  const pid_t door = StartDoor(launch);
  result.StartedSeconds = SecondsSince(line.Start);
  ::close(call.Door);
  if (door > 0 && screen.WaitForPrompt(" Press a Key ... ", std::chrono::seconds(120))) {
    result.TitleSeconds = SecondsSince(line.Start);
    screen.SendKeys(" ");
    result.AtMenu = screen.WaitForPrompt(" --> ", std::chrono::seconds(120));
    result.MenuSeconds = SecondsSince(line.Start);
  }
  line.AtMenu.count_down();
  line.Quit.wait();
  if (result.AtMenu) {
    screen.SendKeys("q");
    if (screen.WaitForPrompt(" List Pilot Rankings <Y/n> ", std::chrono::seconds(120))) {
      screen.SendKeys("n");
      result.Saved = screen.WaitForText(" Thanks for Playing ... ", std::chrono::seconds(300));
      result.SavedSeconds = SecondsSince(line.QuitAt);
    }
  }
  result.End = WaitForDoor(door, std::chrono::seconds(120));
}

// The score lock's waits and holds as the nodes wrote them (ASTROLUX_LOCK_TIMES): a line
// "FILE shared|alone WAITED_US HELD_US" each time a node let go of it.
struct LockTimes {
  std::vector<double> WaitMs[2], HoldMs[2];  // [0] shared, [1] alone
};

LockTimes ReadLockTimes(const std::string& text) {
  LockTimes times;
  std::istringstream in(text);
  for (std::string file, kind; in >> file;) {
    double waited = 0, held = 0;
    in >> kind >> waited >> held;
    if (file != "SCORES.LCK") continue;
    const int alone = kind == "alone" ? 1 : 0;
    times.WaitMs[alone].push_back(waited / 1000);
    times.HoldMs[alone].push_back(held / 1000);
  }
  return times;
}

void ReportLockTimes(benchmark::State& state, const std::string& stage, const LockTimes& times) {
  const char* const kinds[] = {"shared", "alone"};
  for (int alone = 0; alone < 2; ++alone) {
    const std::string name = stage + "_" + kinds[alone];
    state.counters[name + "_locks"] = static_cast<double>(times.HoldMs[alone].size());
    state.counters[name + "_wait_p50_ms"] = Percentile(times.WaitMs[alone], 0.50);
    state.counters[name + "_wait_p99_ms"] = Percentile(times.WaitMs[alone], 0.99);
    state.counters[name + "_hold_p50_ms"] = Percentile(times.HoldMs[alone], 0.50);
    state.counters[name + "_hold_p99_ms"] = Percentile(times.HoldMs[alone], 0.99);
  }
  // Writers hold the lock one after another: the sum of their holds is the least time they
  // can all take, however the waits fall.
  double held = 0;
  for (const double ms : times.HoldMs[1]) held += ms;
  state.counters[stage + "_alone_hold_sum_s"] = held / 1000;
}

void BM_NodesToTheBaseMenu(benchmark::State& state) {
  const bool onFile = state.range(0) == 1;
  state.SetLabel(onFile ? "pilots on file" : "new pilots");
  const int nodes = NodeCount(1000);
  const std::vector<std::string> pilots = PilotNames(nodes);
  if (pilots.size() != static_cast<std::size_t>(nodes)) return state.SkipWithError("more nodes than pilot names");
  const std::vector<int> scores = onFile ? SeededScores(pilots.size()) : std::vector<int>(pilots.size(), 0);
  for (auto _ : state) {
    const fs::path game = NewTempDirectory("astrolux-start");
    const fs::path board = NewTempDirectory("astrolux-start-bbs");
    if (game.empty() || board.empty()) return state.SkipWithError("no directory");
    InstallGameWithConfig(game, "BBSTYPE DOORSYS\r\nBBSNAME Test Board\r\n");
    if (onFile) WriteRosterFiles(game, pilots, scores);
    for (int n = 1; n <= nodes; ++n) MakeNodeDirectory(board, n, pilots[static_cast<std::size_t>(n - 1)]);
    const fs::path lockTimes = board / "lock-times.txt";
    setenv("ASTROLUX_LOCK_TIMES", lockTimes.c_str(), 1);
    const std::vector<CallerConnection> calls = TakenCalls(nodes);
    if (calls.size() != static_cast<std::size_t>(nodes)) return state.SkipWithError("no connections");
    double load = -1;  // the machine's own, before the nodes add theirs
    getloadavg(&load, 1);

    StartLine line(nodes);
    std::vector<StartedNode> results(static_cast<std::size_t>(nodes));
    std::vector<std::thread> callers;
    for (int n = 1; n <= nodes; ++n) {
      const auto i = static_cast<std::size_t>(n - 1);
      callers.emplace_back(StartAndQuit, std::cref(game), std::cref(board), n, calls[i], std::ref(line),
                           std::ref(results[i]));
    }
    line.Start = Clock::now();
    line.Ready.arrive_and_wait();
    line.AtMenu.arrive_and_wait();
    const double allAtMenu = SecondsSince(line.Start);
    const std::string startTimes = ReadFile(lockTimes);
    line.QuitAt = Clock::now();
    line.Quit.count_down();
    for (std::thread& caller : callers) caller.join();
    state.SetIterationTime(allAtMenu);
    unsetenv("ASTROLUX_LOCK_TIMES");

    int atMenu = 0, saved = 0, ended = 0;
    std::vector<double> started, toTitle, titleToMenu;
    double lastSave = 0, lastStarted = 0, cpu = 0;
    for (const StartedNode& result : results) {
      cpu += result.End.CpuSeconds;
      atMenu += result.AtMenu ? 1 : 0;
      saved += result.Saved ? 1 : 0;
      ended += result.End.ExitedWith(0) ? 1 : 0;
      lastStarted = std::max(lastStarted, result.StartedSeconds);
      if (result.AtMenu) {
        toTitle.push_back(result.TitleSeconds - result.StartedSeconds);
        titleToMenu.push_back(result.MenuSeconds - result.TitleSeconds);
      }
      if (result.Saved) lastSave = std::max(lastSave, result.SavedSeconds);
    }
    state.counters["nodes"] = nodes;
    state.counters["at_menu"] = atMenu;
    state.counters["all_at_menu_s"] = allAtMenu;
    // The stages of a node's way there: its process started (the last of them), its start-up
    // to the title screen, and from the key there to the base menu (the score lock's part).
    state.counters["last_started_s"] = lastStarted;
    state.counters["to_title_p50_s"] = Percentile(toTitle, 0.5);
    state.counters["to_title_max_s"] = Percentile(toTitle, 1);
    state.counters["title_to_menu_p50_s"] = Percentile(titleToMenu, 0.5);
    state.counters["title_to_menu_max_s"] = Percentile(titleToMenu, 1);
    state.counters["saved"] = saved;
    state.counters["all_saved_s"] = lastSave;
    state.counters["ended_with_0"] = ended;
    std::map<std::string, int> expected;
    for (std::size_t i = 0; i < pilots.size(); ++i) expected[pilots[i]] = scores[i];
    state.counters["all_on_file"] = OnFileOnceWith(game, expected) ? 1 : 0;
    state.counters["cpu_s"] = cpu;  // all nodes, from their start to their end
    const std::string allTimes = ReadFile(lockTimes);
    ReportLockTimes(state, "start", ReadLockTimes(startTimes));
    ReportLockTimes(state, "save", ReadLockTimes(allTimes.substr(std::min(startTimes.size(), allTimes.size()))));
    state.counters["cores"] = static_cast<double>(std::thread::hardware_concurrency());
    state.counters["load_before_1min"] = load;
    std::error_code ignored;
    fs::remove_all(game, ignored);
    fs::remove_all(board, ignored);
  }
}

BENCHMARK(BM_NodesToTheBaseMenu)->Arg(1)->Arg(0)->ArgName("on_file")->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// ---------------------------------------------------------------------------------------
// The flushes of a roster write

void BM_FlushesPerRosterWrite(benchmark::State& state) {
  const std::string strace = StraceOnPath();
  if (strace.empty()) return state.SkipWithError("strace is not installed (scripts/install-deps installs it)");
  const std::vector<std::string> pilots = PilotNames(30);
  for (auto _ : state) {
    const fs::path game = NewTempDirectory("astrolux-flushes");
    if (game.empty()) return state.SkipWithError("no directory");
    InstallGameWithConfig(game, "BBSTYPE DOORSYS\r\nBBSNAME Test Board\r\n");
    WriteRosterFiles(game, pilots, SeededScores(pilots.size()));
    const fs::path node = MakeNodeDirectory(game, 1, "NEW PILOT");

    // A new pilot's call: his addition at the start, his save at the end.
    const std::vector<CallerConnection> calls = TakenCalls(1);
    if (calls.size() != 1) return state.SkipWithError("no connection");
    DoorLaunch launch;
    launch.Command = TracedCommand(strace, game / "call.trace",
                            {ASTROLUX_BINARY, "--com1=telnet:" + std::to_string(calls[0].Door), "/P" + node.string(), "/N1"});
    launch.Directory = game;
    launch.ErrorFile = node / "stderr.txt";
    launch.InheritedDescriptor = calls[0].Door;
    const auto start = Clock::now();
    const pid_t door = StartDoor(launch);
    ::close(calls[0].Door);
    bool saved = false;
    {
      TelnetCaller caller;
      caller.Attach(calls[0].Caller);
      PtyTerminal& screen = caller.Screen();
      if (screen.WaitForPrompt(" Press a Key ... ", std::chrono::seconds(60))) {
        screen.SendKeys(" ");
        if (screen.WaitForPrompt(" --> ", std::chrono::seconds(60))) screen.SendKeys("q");
        if (screen.WaitForPrompt(" List Pilot Rankings <Y/n> ", std::chrono::seconds(60))) screen.SendKeys("n");
        saved = screen.WaitForText(" Thanks for Playing ... ", std::chrono::seconds(60));
      }
    }
    const bool ended = WaitForDoor(door, std::chrono::seconds(60)).ExitedWith(0);

    // The sysop renames a pilot: one roster change, ROSTER.GEN with it.
    DoorLaunch rename;
    rename.Command = TracedCommand(strace, game / "rename.trace",
                            {ASTROLUX_BINARY, "--rename-pilot=" + pilots[3], "--to=RENAMED PILOT"});
    rename.Directory = game;
    const bool renamed = WaitForDoor(StartDoor(rename), std::chrono::seconds(60)).ExitedWith(0);
    state.SetIterationTime(SecondsSince(start));
    if (!saved || !ended || !renamed) return state.SkipWithError("the call or the rename did not end as it should");

    const FlushCount call = CountFlushes(DiskSteps(ReadFile(game / "call.trace")));
    const FlushCount change = CountFlushes(DiskSteps(ReadFile(game / "rename.trace")));
    state.counters["call_roster_writes"] = call.RosterWrites;
    state.counters["flushes_per_roster_write"] = call.RosterWrites > 0 ? double(call.RosterFlushes) / call.RosterWrites : -1;
    state.counters["call_other_flushes"] = call.OtherFlushes;  // LASTPLYR.DAT's
    state.counters["sysop_change_writes"] = change.RosterWrites;
    state.counters["flushes_per_sysop_change"] =
        change.RosterWrites > 0 ? double(change.RosterFlushes) / change.RosterWrites : -1;
    // What one flush costs on this disk (the system's time for the call, strace's own
    // slowing left out): a roster write's hold is bound by its five.
    std::vector<double> flushMs = FlushTimesMs(ReadFile(game / "call.trace"));
    const std::vector<double> changeMs = FlushTimesMs(ReadFile(game / "rename.trace"));
    flushMs.insert(flushMs.end(), changeMs.begin(), changeMs.end());
    state.counters["flushes_timed"] = static_cast<double>(flushMs.size());
    state.counters["flush_p50_ms"] = Percentile(flushMs, 0.50);
    state.counters["flush_max_ms"] = Percentile(flushMs, 1);
    std::error_code ignored;
    fs::remove_all(game, ignored);
  }
}

BENCHMARK(BM_FlushesPerRosterWrite)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------------------
// Whole games

void BM_TelnetNodesAtOnce(benchmark::State& state) {
  const int nodes = NodeCount(500);
  const bool internal = std::getenv("ASTROLUX_LOAD_INTERNAL") != nullptr;
  const std::vector<std::string> pilots = PilotNames(nodes);
  if (pilots.size() != static_cast<std::size_t>(nodes)) return state.SkipWithError("more nodes than pilot names");
  for (auto _ : state) {
    const fs::path game = NewTempDirectory("astrolux-load");
    if (game.empty()) return state.SkipWithError("no directory");
    InstallGameWithConfig(game, std::string("BBSTYPE DOORSYS\r\nBBSNAME Test Board\r\n") + (internal ? "INTERNAL\r\n" : ""));
    const std::vector<int> ports = DistinctFreePorts(nodes);
    for (int n = 1; n <= nodes; ++n) MakeNodeDirectory(game, n, pilots[static_cast<std::size_t>(n - 1)]);

    const auto start = Clock::now();
    std::vector<NodeResult> results(static_cast<std::size_t>(nodes));
    std::vector<std::thread> callers;
    for (int n = 1; n <= nodes; ++n) {
      const auto i = static_cast<std::size_t>(n - 1);
      callers.emplace_back(PlayNode, std::cref(game), n, std::cref(pilots[i]), ports[i], std::ref(results[i]));
    }
    for (std::thread& caller : callers) caller.join();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());

    double cpu = 0, slowest = 0;
    int connected = 0, ended = 0;
    std::vector<double> answers;
    for (const NodeResult& result : results) {
      cpu += result.End.CpuSeconds;
      slowest = std::max(slowest, result.GameSeconds);
      connected += result.Connected ? 1 : 0;
      ended += result.End.ExitedWith(0) ? 1 : 0;
      answers.insert(answers.end(), result.AnswerMs.begin(), result.AnswerMs.end());
    }
    state.counters["nodes"] = nodes;
    state.counters["connected"] = connected;
    state.counters["ended_with_0"] = ended;
    std::map<std::string, int> ranked;
    for (std::size_t i = 0; i < pilots.size(); ++i) ranked[pilots[i]] = results[i].RankedScore;
    state.counters["all_on_file"] = OnFileOnceWith(game, ranked) ? 1 : 0;
    state.counters["cpu_s"] = cpu;
    state.counters["slowest_game_s"] = slowest;
    state.counters["answers"] = static_cast<double>(answers.size());
    state.counters["p50_ms_beyond_pause"] = Percentile(answers, 0.50);
    state.counters["p99_ms_beyond_pause"] = Percentile(answers, 0.99);
    state.counters["cores"] = static_cast<double>(std::thread::hardware_concurrency());
    std::error_code ignored;
    fs::remove_all(game, ignored);
  }
}

BENCHMARK(BM_TelnetNodesAtOnce)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// Each node costs this process a socket and a few more descriptors: the soft limit is raised
// to the hard one, as far as the system lets it.
void RaiseDescriptorLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
}

}  // namespace

int main(int argc, char** argv) {
  RaiseDescriptorLimit();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
