// A node waiting at the base menu on every kind of line the built program takes, through
// each serial driver: its caller has read everything and types nothing. Counted over
// ASTROLUX_IDLE_SECONDS (65 by default, so that a headless node's look when the minutes left
// move falls inside): the processor time the door uses per second ("cpu_percent" of one core)
// and its wake-ups per second ("wakeups_per_second": the context switches of all its threads).

#include <benchmark/benchmark.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

#include "tests/support/bench_door.h"
#include "tests/support/stalled_call.h"

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// Voluntary and involuntary context switches of every thread of the process so far.
long ContextSwitches(pid_t process) {
  long switches = 0;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(process) + "/task", error)) {
    std::ifstream status(task.path() / "status");
    for (std::string line; std::getline(status, line);) {
      if (line.find("ctxt_switches:") != std::string::npos) switches += std::atol(line.c_str() + line.find(':') + 1);
    }
  }
  return switches;
}

// Reads what the door sends until the text has come (true) or the deadline passes.
bool ReadUntil(int fd, std::string& seen, const std::string& text) {
  const auto end = Clock::now() + 30s;
  while (seen.find(text) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    pollfd p{fd, POLLIN, 0};
    if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) return false;
    char buffer[65536];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) return false;
    seen.append(buffer, static_cast<std::size_t>(got));
  }
  return true;
}

int MeasuredSeconds() {
  const char* given = std::getenv("ASTROLUX_IDLE_SECONDS");
  return given != nullptr && std::atoi(given) > 0 ? std::atoi(given) : 65;
}

void IdleOnLine(benchmark::State& state, CallLine line, bool internal) {
  const BenchGame game("astrolux-idle-bench", internal ? "INTERNAL" : "");
  StalledCall call;
  DoorLaunch launch;
  launch.Command = {ASTROLUX_BINARY};
  launch.Directory = game.Directory;
  if (game.Directory.empty() || !StartStalledCall(call, line, launch).empty()) {
    return state.SkipWithError("the door did not start");
  }
  std::string seen;
  if (!ReadUntil(call.Screen, seen, " Press a Key ... ")) return state.SkipWithError("no title screen");
  if (write(call.Keys, " ", 1) != 1 || !ReadUntil(call.Screen, seen, " --> ")) {
    return state.SkipWithError("no base menu");
  }
  double share = 0, wakeups = 0;
  for (auto _ : state) {
    const double cpuBefore = ProcessCpuSeconds(call.Door);
    const long switchesBefore = ContextSwitches(call.Door);
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(MeasuredSeconds()));
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    share = (ProcessCpuSeconds(call.Door) - cpuBefore) / wall * 100;
    wakeups = static_cast<double>(ContextSwitches(call.Door) - switchesBefore) / wall;
    state.SetIterationTime(wall);
  }
  state.counters["cpu_percent"] = share;
  state.counters["wakeups_per_second"] = wakeups;
}

BENCH_EVERY_LINE(Idle, IdleOnLine)

}  // namespace

BENCHMARK_MAIN();
