// A caller who types but never reads, measured on the built program: once the door's output
// stands still on his full line, the processor time it uses per second while his keys keep
// coming ("cpu_percent" of one core). Every kind of line, through each serial driver.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/bench_door.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

enum class Line { StdioPty, StdioPipes, Socket, Telnet, Listen, Tty };

// The door in a fresh game directory with the caller's line of the case; the caller types
// "I" (the instructions) every 5 ms from a thread of his own and never reads.
struct StalledNode {
  pid_t Pid = -1;
  int Keys = -1, Screen = -1;
  std::vector<int> Others;  // descriptors the caller holds besides
  std::atomic<bool> Stop{false};
  std::thread Typist;

  bool Start(Line line, bool internal) {
    const fs::path dir = fs::temp_directory_path() / ("astrolux-stalled-bench-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::copy(fs::path(ASTROLUX_SOURCE_DIR) / "data", dir);
    std::ofstream(dir / "DOOR.CFG", std::ios::binary)
        << "BBSTYPE DOORSYS\r\n" << (internal ? "INTERNAL\r\n" : "") << "\r\n";
    std::ofstream(dir / "DOOR.SYS", std::ios::binary) << BenchDoorSys();
    int input = -1, output = -1;  // the door's standard input and output, when the line is stdio
    std::string argument;
    int port = 0;
    switch (line) {
      case Line::StdioPty: {
        int slave = -1;
        if (openpty(&Keys, &slave, nullptr, nullptr, nullptr) != 0) return false;
        Screen = Keys;
        input = output = slave;
        break;
      }
      case Line::StdioPipes: {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return false;
        Keys = in[1];
        Screen = out[0];
        input = in[0];
        output = out[1];
        break;
      }
      case Line::Socket:
      case Line::Telnet: {
        int ends[2];
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return false;
        Keys = Screen = ends[0];
        input = ends[1];  // only kept open for the door, under its own number
        argument = (line == Line::Socket ? "--com1=socket:" : "--com1=telnet:") + std::to_string(ends[1]);
        break;
      }
      case Line::Listen:
        port = FreeLoopbackPort();
        argument = "--com1=listen:127.0.0.1:" + std::to_string(port);
        break;
      case Line::Tty: {
        int slave = -1;
        if (openpty(&Keys, &slave, nullptr, nullptr, nullptr) != 0) return false;
        Screen = Keys;
        Others.push_back(slave);
        argument = std::string("--com1=tty:") + ttyname(slave);
        break;
      }
    }
    const bool stdio = line == Line::StdioPty || line == Line::StdioPipes;
    Pid = fork();
    if (Pid == 0) {
      if (chdir(dir.c_str()) != 0) _exit(126);
      const int nothing = open("/dev/null", O_RDWR);
      dup2(stdio ? input : nothing, STDIN_FILENO);
      dup2(stdio ? output : nothing, STDOUT_FILENO);
      dup2(nothing, STDERR_FILENO);
      if (argument.empty()) {
        execl(ASTROLUX_BINARY, ASTROLUX_BINARY, static_cast<char*>(nullptr));
      } else {
        execl(ASTROLUX_BINARY, ASTROLUX_BINARY, argument.c_str(), static_cast<char*>(nullptr));
      }
      _exit(127);
    }
    if (input >= 0) close(input);
    if (output >= 0 && output != input) close(output);
    if (line == Line::Listen) Keys = Screen = ConnectToLoopback(port, 5s, 4096);  // a small window: full within seconds
    if (Keys < 0) return false;
    fcntl(Keys, F_SETFL, fcntl(Keys, F_GETFL) | O_NONBLOCK);
    Typist = std::thread([this] {
      while (!Stop) {
        if (write(Keys, "I", 1) < 0 && errno != EAGAIN) break;
        std::this_thread::sleep_for(5ms);
      }
    });
    return true;
  }
  ~StalledNode() {
    Stop = true;
    if (Typist.joinable()) Typist.join();
    if (Pid > 0) {
      kill(Pid, SIGKILL);
      waitpid(Pid, nullptr, 0);
    }
    if (Keys >= 0) close(Keys);
    if (Screen >= 0 && Screen != Keys) close(Screen);
    for (const int fd : Others) close(fd);
  }
  // The bytes waiting for the caller have not changed for a second: the door waits for room.
  bool StandsStill() const {
    int last = -1;
    auto since = Clock::now();
    for (const auto until = since + 60s; Clock::now() < until;) {
      std::this_thread::sleep_for(50ms);
      int now = 0;
      ioctl(Screen, FIONREAD, &now);
      if (now != last || now <= 0) {
        last = now;
        since = Clock::now();
      } else if (Clock::now() - since > 1s) {
        return true;
      }
    }
    return false;
  }
  double CpuSeconds() const {
    std::ifstream stat("/proc/" + std::to_string(Pid) + "/schedstat");
    double nanoseconds = 0;
    stat >> nanoseconds;
    return nanoseconds / 1e9;
  }
};

void Stalled(benchmark::State& state, Line line, bool internal) {
  StalledNode node;
  if (!node.Start(line, internal) || !node.StandsStill()) return state.SkipWithError("output never stood still");
  double share = 0;
  for (auto _ : state) {
    const double before = node.CpuSeconds();
    const auto start = Clock::now();
    std::this_thread::sleep_for(5s);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    share = (node.CpuSeconds() - before) / wall * 100;
    state.SetIterationTime(wall);
  }
  state.counters["cpu_percent"] = share;
}

#define STALLED(line)                                                                        \
  void BM_Stalled##line##Fossil(benchmark::State& state) { Stalled(state, Line::line, false); } \
  void BM_Stalled##line##Internal(benchmark::State& state) { Stalled(state, Line::line, true); } \
  BENCHMARK(BM_Stalled##line##Fossil)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond); \
  BENCHMARK(BM_Stalled##line##Internal)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

STALLED(StdioPty)
STALLED(StdioPipes)
STALLED(Socket)
STALLED(Telnet)
STALLED(Listen)
STALLED(Tty)

}  // namespace

BENCHMARK_MAIN();
