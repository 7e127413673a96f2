#pragma once
// One of the sysop's commands run through the built program in a game directory, as from a
// shell with no terminal: its exit code and what it wrote on standard output and error. The
// arguments reach the program as they are (no shell between), control bytes and all.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/door_process.h"
#include "tests/support/other_user.h"

struct CommandRun {
  int ExitCode = -1;  // -1: killed, or never started
  std::string Out, Err;
};

// `inherited` is kept open across the start under its own number, as a BBS hands a node the
// caller's socket; `as`, when given, is the user it runs as.
inline CommandRun RunDoorCommand(const std::filesystem::path& directory, const std::vector<std::string>& arguments,
                                 int inherited = -1, const OtherUser* as = nullptr) {
  static int runs = 0;
  const std::filesystem::path stem = std::filesystem::temp_directory_path() /
                                     ("astrolux-command-" + std::to_string(::getpid()) + "-" + std::to_string(++runs));
  const std::filesystem::path out = stem.string() + ".out", err = stem.string() + ".err";
  DoorLaunch launch;
  std::vector<std::string> command = {ASTROLUX_BINARY};
  command.insert(command.end(), arguments.begin(), arguments.end());
  launch.Command = as != nullptr ? as->Running(command) : command;
  launch.Directory = directory;
  launch.ErrorFile = err;
  launch.InheritedDescriptor = inherited;
  const int output = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  launch.StdioDescriptors = {-1, output};
  const DoorEnd end = WaitForDoor(StartDoor(launch), std::chrono::seconds(120));
  ::close(output);
  const auto read = [](const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  CommandRun run;
  if (end.Ended && WIFEXITED(end.Status)) run.ExitCode = WEXITSTATUS(end.Status);
  run.Out = read(out);
  run.Err = read(err);
  std::error_code ignored;
  std::filesystem::remove(out, ignored);
  std::filesystem::remove(err, ignored);
  return run;
}
