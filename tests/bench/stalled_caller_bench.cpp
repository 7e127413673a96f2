// A caller who types but never reads, measured on the built program: once the door's output
// stands still on his full line, the processor time it uses per second while his keys keep
// coming ("cpu_percent" of one core). Every kind of line, through each serial driver.

#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>
#include <thread>

#include "tests/support/bench_door.h"
#include "tests/support/stalled_call.h"

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

void Stalled(benchmark::State& state, CallLine line, bool internal) {
  const BenchGame game("astrolux-stalled-bench", internal ? "INTERNAL" : "");
  StalledCall call;
  std::optional<Typist> caller;  // "I" (the instructions) every 5 ms; he never reads
  DoorLaunch launch;
  launch.Command = {ASTROLUX_BINARY};
  launch.Directory = game.Directory;
  if (game.Directory.empty() || !StartStalledCall(call, line, launch).empty()) {
    return state.SkipWithError("the door did not start");
  }
  caller.emplace(call.Keys, "I");
  if (!OutputStandsStill(call.Screen, 1s, 60s)) return state.SkipWithError("output never stood still");
  double share = 0;
  for (auto _ : state) {
    const double before = ProcessCpuSeconds(call.Door);
    const auto start = Clock::now();
    std::this_thread::sleep_for(5s);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    share = (ProcessCpuSeconds(call.Door) - before) / wall * 100;
    state.SetIterationTime(wall);
  }
  state.counters["cpu_percent"] = share;
}

BENCH_EVERY_LINE(Stalled, Stalled)

}  // namespace

BENCHMARK_MAIN();
