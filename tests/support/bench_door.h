#pragma once
// The benchmarks' node: a game directory of its own with the drop file of its one caller, a
// free port to listen on, and the processor time the running door has used.

#include <sys/types.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include "tests/support/door_run.h"
#include "tests/support/loopback_port.h"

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

// The processor time a running process has used so far, in seconds: summed over its threads
// (the speaker has one of its own).
inline double ProcessCpuSeconds(pid_t process) {
  double nanoseconds = 0;
  std::error_code error;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(process) + "/task", error)) {
    std::ifstream stat(task.path() / "schedstat");
    double each = 0;
    stat >> each;
    nanoseconds += each;
  }
  return nanoseconds / 1e9;
}
