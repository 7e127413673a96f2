#pragma once
// The benchmarks' node: a game directory of its own with the drop file of its one caller, a
// free port to listen on, and what the running door uses (process_usage.h).

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "tests/support/door_run.h"
#include "tests/support/loopback_port.h"
#include "tests/support/process_usage.h"

// The bench caller's DOOR.SYS: BENCH PILOT on COM1 at 38400 with ANSI and 60 minutes left.
inline std::string BenchDoorSys() { return DoorSys("38400", "Y", "BENCH PILOT"); }

// A new game directory for the bench caller (the configuration with one more line, "" for
// none), removed with it. Directory is empty when it could not be made.
struct BenchGame {
  std::filesystem::path Directory;

  BenchGame(std::string_view prefix, std::string_view configLine) : Directory(NewTempDirectory(prefix)) {
    if (!Directory.empty()) InstallGame(Directory, configLine, BenchDoorSys());
  }
  ~BenchGame() {
    std::error_code ignored;
    if (!Directory.empty()) std::filesystem::remove_all(Directory, ignored);
  }
  BenchGame(const BenchGame&) = delete;
  BenchGame& operator=(const BenchGame&) = delete;
};

// Registers run(state, line, internal) once for every kind of caller line (CallLine, in
// stalled_call.h) with each driver: BM_<name><line>Fossil and BM_<name><line>Internal, one
// iteration each, timed by hand, in seconds.
#define BENCH_LINE_DRIVERS_(name, run, line)                                                       \
  void BM_##name##line##Fossil(benchmark::State& state) { run(state, CallLine::line, false); }   \
  void BM_##name##line##Internal(benchmark::State& state) { run(state, CallLine::line, true); }  \
  BENCHMARK(BM_##name##line##Fossil)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);  \
  BENCHMARK(BM_##name##line##Internal)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
#define BENCH_EVERY_LINE(name, run)            \
  BENCH_LINE_DRIVERS_(name, run, StdioPty)     \
  BENCH_LINE_DRIVERS_(name, run, StdioPipes)   \
  BENCH_LINE_DRIVERS_(name, run, Socket)       \
  BENCH_LINE_DRIVERS_(name, run, Telnet)       \
  BENCH_LINE_DRIVERS_(name, run, Listen)       \
  BENCH_LINE_DRIVERS_(name, run, Tty)
