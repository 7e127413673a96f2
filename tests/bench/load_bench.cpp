// A busy board as a benchmark: 500 nodes (or ASTROLUX_LOAD_NODES) in one game directory at
// once, each the built program waiting for its own telnet caller on its own port, through
// the FOSSIL interface (or the internal driver with ASTROLUX_LOAD_INTERNAL=1). Every caller
// plays a whole game with fights and quits, and asks for the rankings at the end; at the
// first two base menus of his game he also types a key the menu does not know and times
// the door's answer. Reported: every pilot on file once with the score his game ended with
// (all_on_file), the processor time of all nodes, the slowest game, and the key-to-answer
// time beyond the door's 20 ms pause under that load (p50, p99).

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/door_process.h"
#include "tests/support/door_run.h"
#include "tests/support/load_board.h"
#include "tests/support/patrol_player.h"
#include "tests/support/telnet_caller.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

int NodeCount() {
  const char* set = std::getenv("ASTROLUX_LOAD_NODES");
  return set != nullptr ? std::atoi(set) : 500;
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

// Every pilot on file exactly once, with the score his game ended with.
bool AllOnFile(const fs::path& game, const std::vector<std::string>& pilots,
               const std::vector<NodeResult>& results) {
  const std::vector<std::string> count = Lines(ReadFile(game / "NUM_NAME.DAT"));
  const std::vector<std::string> names = Lines(ReadFile(game / "NAMES.DAT"));
  const std::vector<std::string> scores = Lines(ReadFile(game / "SCORES.DAT"));
  if (count != std::vector<std::string>{std::to_string(pilots.size())} || names.size() != pilots.size() ||
      scores.size() != pilots.size()) {
    std::fprintf(stderr, "roster: count %s, %zu names, %zu scores for %zu pilots\n",
                 count.empty() ? "none" : count[0].c_str(), names.size(), scores.size(), pilots.size());
    return false;
  }
  std::map<std::string, int> filed, ranked;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!filed.emplace(names[i], std::atoi(scores[i].c_str())).second) return false;
    ranked[pilots[i]] = results[i].RankedScore;
  }
  return filed == ranked;
}

void BM_TelnetNodesAtOnce(benchmark::State& state) {
  const int nodes = NodeCount();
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
    state.counters["all_on_file"] = AllOnFile(game, pilots, results) ? 1 : 0;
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
