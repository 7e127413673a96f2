#pragma once
// The built program started as a BBS starts a node that has no local terminal: standard
// input and output on /dev/null, standard error into a file, its game directory as the
// current one. The caller's line is whatever the arguments name (a TCP port to listen on,
// or an inherited descriptor).

#include <sys/types.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

struct DoorLaunch {
  std::vector<std::string> Command;  // the program's path, then its arguments
  std::filesystem::path Directory;
  std::filesystem::path ErrorFile;  // standard error; /dev/null when empty
  int ErrorDescriptor = -1;         // standard error goes here instead, when set (a pipe)
  int InheritedDescriptor = -1;     // kept open across exec, under its own number
  // Standard input and output go to these instead of /dev/null, when set: a caller on stdio
  // (a pty's slave twice, or the two pipes).
  std::array<int, 2> StdioDescriptors{-1, -1};
  // Largest file the program may write, in bytes (-1: no limit). SIGXFSZ is ignored, so a
  // write past it fails with EFBIG as on a full disk instead of killing the program.
  long long FileSizeLimit = -1;
  // Largest address space, in bytes (-1: no limit): a program that reads without a bound
  // runs out of memory under it instead of taking the machine's.
  long long AddressSpaceLimit = -1;
};

// The process id, or -1 when it could not be started.
pid_t StartDoor(const DoorLaunch& launch);

struct DoorEnd {
  bool Ended = false;  // false: still running at the deadline, and killed then
  int Status = 0;      // as waitpid gives it
  double CpuSeconds = 0;  // user and system time of the program
  bool ExitedWith(int code) const;
};

// Waits for the program to end; past the deadline it is killed, and Ended is false.
// A door that is no process (-1) gives a DoorEnd that did not end.
DoorEnd WaitForDoor(pid_t door, std::chrono::milliseconds deadline);
// Kills the program at once (SIGKILL) and collects it.
DoorEnd KillDoor(pid_t door);
