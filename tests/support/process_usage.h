#pragma once
// What a running process has used so far, as the kernel counts it in /proc: the benchmarks'
// measure of a door's processor time and memory.

#include <sys/types.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

// The processor time, in seconds: summed over its threads (the speaker has one of its own).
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

// The most memory it has held at once (VmHWM), in kB; -1 when it cannot be read.
inline long PeakResidentKb(pid_t process) {
  std::ifstream status("/proc/" + std::to_string(process) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  }
  return -1;
}
