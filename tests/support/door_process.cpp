#include "tests/support/door_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace {

double Seconds(const timeval& time) {
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

// In the child, between vfork and exec: system calls only, nothing that allocates, no return
// (the child runs on the parent's memory and stack until exec).
[[noreturn]] void RunChild(const char* directory, const char* errorFile, int errorDescriptor,
                           int inherited, std::array<int, 2> stdio, long long sizeLimit,
                           long long spaceLimit, char* const* argv) {
  const int nothing = open("/dev/null", O_RDWR | O_CLOEXEC);
  const int errors = errorDescriptor >= 0
                         ? errorDescriptor
                         : open(errorFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int input = stdio[0] >= 0 ? stdio[0] : nothing;
  const int output = stdio[1] >= 0 ? stdio[1] : nothing;
  if (nothing < 0 || errors < 0 || dup2(input, STDIN_FILENO) < 0 ||
      dup2(output, STDOUT_FILENO) < 0 || dup2(errors, STDERR_FILENO) < 0) {
    _exit(126);
  }
  if (inherited >= 0) fcntl(inherited, F_SETFD, 0);
  if (sizeLimit >= 0) {
    const rlimit limit{static_cast<rlim_t>(sizeLimit), static_cast<rlim_t>(sizeLimit)};
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0 || sigaction(SIGXFSZ, &ignore, nullptr) != 0) {
      _exit(126);
    }
  }
  if (spaceLimit >= 0) {
    const rlimit limit{static_cast<rlim_t>(spaceLimit), static_cast<rlim_t>(spaceLimit)};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
  }
  if (chdir(directory) != 0) _exit(126);
  execve(argv[0], argv, environ);
  _exit(127);
}

DoorEnd Collect(pid_t door, int options) {
  DoorEnd end;
  rusage usage{};
  pid_t got;
  do {
    got = wait4(door, &end.Status, options, &usage);
  } while (got < 0 && errno == EINTR);
  end.Ended = got == door;
  if (end.Ended) end.CpuSeconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  return end;
}

}  // namespace

bool DoorEnd::ExitedWith(int code) const {
  return Ended && WIFEXITED(Status) && WEXITSTATUS(Status) == code;
}

pid_t StartDoor(const DoorLaunch& launch) {
  // Everything the child needs is built before the vfork. A fork would copy the page tables
  // of a process that may run hundreds of callers' threads, and the flushes that follow stall
  // every core they run on: the load benchmark, starting 500 nodes, measured its own forks.
  if (launch.Command.empty()) return -1;
  std::vector<std::string> arguments = launch.Command;
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const std::string directory = launch.Directory.string();
  const std::string errorFile = launch.ErrorFile.empty() ? "/dev/null" : launch.ErrorFile.string();

  const pid_t child = vfork();
  if (child == 0) {
    RunChild(directory.c_str(), errorFile.c_str(), launch.ErrorDescriptor,
             launch.InheritedDescriptor, launch.StdioDescriptors, launch.FileSizeLimit,
             launch.AddressSpaceLimit, argv.data());
  }
  return child;
}

DoorEnd WaitForDoor(pid_t door, std::chrono::milliseconds deadline) {
  if (door <= 0) return {};  // never a process group, never every process
  const auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    DoorEnd result = Collect(door, WNOHANG);
    if (result.Ended) return result;
    if (std::chrono::steady_clock::now() > end) {
      KillDoor(door);
      return {};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

DoorEnd KillDoor(pid_t door) {
  if (door <= 0) return {};
  kill(door, SIGKILL);
  return Collect(door, 0);
}
