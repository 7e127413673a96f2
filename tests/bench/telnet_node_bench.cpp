// A node serving a telnet caller, measured on the built program (--com1=listen:...): the
// processor time it uses while it waits at the base menu for the caller's key, and the time
// from a caller's key to the first byte of the door's answer, less the door's fixed 20 ms
// pause after every key. Once through each serial driver.

#include <benchmark/benchmark.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

#include "tests/support/bench_door.h"
#include "tests/support/door_process.h"

using Clock = std::chrono::steady_clock;

namespace {

// The door in a fresh game directory, its own screen on /dev/null, and a raw TCP caller.
struct Node {
  std::optional<BenchGame> Game;  // goes last, once the door has
  pid_t Pid = -1;
  int Caller = -1;
  std::string Seen;

  bool Start(bool internal) {
    // ASTROLUX_BENCH_CONFIG_LINE adds one line to the configuration ("SPEAKER alsa:null").
    const char* extra = std::getenv("ASTROLUX_BENCH_CONFIG_LINE");
    Game.emplace("astrolux-node-bench", std::string(internal ? "INTERNAL\r\n" : "") + (extra ? extra : ""));
    if (Game->Directory.empty()) return false;
    const int port = FreeLoopbackPort();
    DoorLaunch launch;
    launch.Command = {ASTROLUX_BINARY, "--com1=listen:127.0.0.1:" + std::to_string(port)};
    launch.Directory = Game->Directory;
    Pid = StartDoor(launch);
    if (Pid < 0) return false;
    Caller = ConnectToLoopback(port, std::chrono::seconds(5));
    return Caller >= 0;
  }
  ~Node() {
    if (Caller >= 0) close(Caller);
    KillDoor(Pid);
  }
  // Reads until the text has come (true) or the deadline passes.
  bool ReadUntil(const std::string& text, int deadlineMs = 10000) {
    const auto end = Clock::now() + std::chrono::milliseconds(deadlineMs);
    while (Seen.find(text) == std::string::npos) {
      const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
      pollfd p{Caller, POLLIN, 0};
      if (left <= 0 || poll(&p, 1, left) <= 0) return false;
      char buffer[65536];
      const ssize_t n = read(Caller, buffer, sizeof buffer);
      if (n <= 0) return false;
      Seen.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  }
  void Type(const std::string& keys) { send(Caller, keys.data(), keys.size(), MSG_NOSIGNAL); }
  bool AtBaseMenu() {
    if (!ReadUntil(" Press a Key ... ")) return false;
    Type(" ");
    return ReadUntil(" --> ");
  }
};

// Processor time per second of waiting, in percent of one core.
void IdleAtTheMenu(benchmark::State& state, bool internal) {
  Node node;
  if (!node.Start(internal) || !node.AtBaseMenu()) return state.SkipWithError("no base menu");
  double share = 0;
  for (auto _ : state) {
    const double before = ProcessCpuSeconds(node.Pid);
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    share = (ProcessCpuSeconds(node.Pid) - before) / wall * 100;
    state.SetIterationTime(wall);
  }
  state.counters["cpu_percent"] = share;
}

// A key the menu does not know: the door answers by showing the menu again.
void KeyToAnswer(benchmark::State& state, bool internal) {
  Node node;
  if (!node.Start(internal) || !node.AtBaseMenu()) return state.SkipWithError("no base menu");
  double total = 0;
  int samples = 0;
  for (auto _ : state) {
    node.Seen.clear();
    const auto start = Clock::now();
    node.Type("x");
    pollfd p{node.Caller, POLLIN, 0};
    if (poll(&p, 1, 5000) <= 0) return state.SkipWithError("no answer to the key");
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!node.ReadUntil(" --> ")) return state.SkipWithError("no menu after the key");
    state.SetIterationTime(seconds);
    total += seconds - 0.020;
    ++samples;
  }
  if (samples > 0) state.counters["ms_beyond_pause"] = total / samples * 1000;
}

void BM_IdleTelnetNodeFossil(benchmark::State& state) { IdleAtTheMenu(state, false); }
void BM_IdleTelnetNodeInternal(benchmark::State& state) { IdleAtTheMenu(state, true); }
void BM_KeyToAnswerFossil(benchmark::State& state) { KeyToAnswer(state, false); }
void BM_KeyToAnswerInternal(benchmark::State& state) { KeyToAnswer(state, true); }

BENCHMARK(BM_IdleTelnetNodeFossil)->UseManualTime()->Iterations(2)->Unit(benchmark::kSecond);
BENCHMARK(BM_IdleTelnetNodeInternal)->UseManualTime()->Iterations(2)->Unit(benchmark::kSecond);
BENCHMARK(BM_KeyToAnswerFossil)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeyToAnswerInternal)->UseManualTime()->Iterations(30)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
