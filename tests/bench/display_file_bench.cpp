// How fast a screen file reaches a caller: a 5 MB ANSI file shown with the door's file
// display, once through each serial driver, to a caller on standard output (a pipe whose far
// end a thread empties) against `cat` of the same file into a pipe ("x_cat": the driver's
// time as a multiple of cat's), and to a telnet caller on a TCP socket against writing the
// same file to the same kind of socket ("x_socket").

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "comm/port.h"
#include "door/display_file.h"
#include "door/door_session.h"
#include "door/platform/lines/host_line.h"
#include "door/platform/machine/interrupts.h"
#include "door/platform/machine/serial_service.h"
#include "comm/uart_driver.h"
#include "door/platform/lines/telnet_line.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t FileBytes = 5 * 1024 * 1024;
double CatSeconds = 0;

// The file: lines of coloured blocks and text, CR LF, no Ctrl-Z, as ANSI art is made.
fs::path MakeFile() {
  const fs::path path = fs::temp_directory_path() / "astrolux-bench" / "BENCH.ANS";
  fs::create_directories(path.parent_path());
  std::string line;
  for (int i = 0; i < 8; ++i) line += "\x1b[1;3" + std::to_string(i) + "m\xdb\xdb\xb2\xb1\xb0 sector ";
  line += "\r\n";
  std::ofstream out(path, std::ios::binary);
  for (std::size_t written = 0; written < FileBytes; written += line.size()) out << line;
  return path;
}

// Empties a pipe until it closes; the count of bytes that came through.
struct Drain {
  int Read;
  std::atomic<std::size_t> Bytes{0};
  std::thread Thread;
  explicit Drain(int fd) : Read(fd), Thread([this] {
    char buffer[65536];
    for (ssize_t n; (n = read(Read, buffer, sizeof buffer)) > 0;) Bytes += static_cast<std::size_t>(n);
  }) {}
  ~Drain() {
    Thread.join();
    close(Read);
  }
};

void BM_CatIntoPipe(benchmark::State& state) {
  const fs::path file = MakeFile();
  for (auto _ : state) {
    int out[2];
    if (pipe(out) != 0) return state.SkipWithError("no pipe");
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      execlp("cat", "cat", file.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(out[1]);
    {
      Drain drain(out[0]);
    }
    waitpid(child, nullptr, 0);
    CatSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FileBytes));
}

// One display of the file to a remote caller on COM1, through one driver: on the given line,
// or on the line the program's parameters give (standard I/O) when none is given. The time
// runs until the last byte has left the door.
double TimedDisplay(bool fossil, HostLine* line) {
  MachineReset();
  UartDriverReset();
  SerialServiceReset();
  ResetHostLines();
  if (line != nullptr) UseHostLine(1, line);
  ComReset();
  Session = DoorSession{};
  Session.LocalMode = false;
  Session.GraphicsLevel = 3;
  Session.AnsiColour = true;
  if (fossil) ComUseFossil();
  else ComUseInternal();
  ComSelectPort(1);
  ComSetSpeed(38400);
  const auto start = std::chrono::steady_clock::now();
  DisplayFile("BENCH");
  ComFlushOutput();
  HostLinesFlush();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ComClosePort();
  return seconds;
}

// The door's standard output goes to a pipe for the time of one display; its standard input
// is a pipe that stays open and quiet, so the caller is there and types nothing.
void ShowThroughDriver(benchmark::State& state, bool fossil) {
  const fs::path file = MakeFile();
  fs::current_path(file.parent_path());
  int in[2];
  if (pipe(in) != 0) return state.SkipWithError("no pipe");
  const int savedIn = dup(STDIN_FILENO), savedOut = dup(STDOUT_FILENO);
  dup2(in[0], STDIN_FILENO);
  double seconds = 0;
  for (auto _ : state) {
    int out[2];
    if (pipe(out) != 0) return state.SkipWithError("no pipe");
    fflush(stdout);
    dup2(out[1], STDOUT_FILENO);
    close(out[1]);
    {
      Drain drain(out[0]);
      seconds = TimedDisplay(fossil, nullptr);
      dup2(savedOut, STDOUT_FILENO);  // the pipe's last writer goes: the drain ends
    }
    state.SetIterationTime(seconds);
  }
  dup2(savedIn, STDIN_FILENO);
  close(savedIn);
  close(savedOut);
  close(in[0]);
  close(in[1]);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FileBytes));
  if (CatSeconds > 0) state.counters["x_cat"] = seconds / CatSeconds;
}

// A connected TCP pair on the loopback: the door's end and the caller's end.
bool TcpPair(int& door, int& caller) {
  const int listener = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 1) != 0 ||
      getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    close(listener);
    return false;
  }
  caller = socket(AF_INET, SOCK_STREAM, 0);
  const bool connected =
      connect(caller, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  door = connected ? accept(listener, nullptr, nullptr) : -1;
  close(listener);
  return door >= 0;
}

double SocketSeconds = 0;

// The same file written to a TCP socket in large blocks, as fast as the kernel takes it.
void BM_SendOverTcp(benchmark::State& state) {
  const fs::path file = MakeFile();
  std::ifstream in(file, std::ios::binary);
  const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (auto _ : state) {
    int door = -1, caller = -1;
    if (!TcpPair(door, caller)) return state.SkipWithError("no TCP pair");
    const auto start = std::chrono::steady_clock::now();
    {
      Drain drain(caller);
      for (std::size_t at = 0; at < content.size();) {
        const ssize_t n = send(door, content.data() + at, std::min<std::size_t>(65536, content.size() - at), 0);
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
      }
      close(door);
    }
    SocketSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FileBytes));
}

// The door's file display to a telnet caller on a TCP socket, through one driver.
void ShowToTelnetCaller(benchmark::State& state, bool fossil) {
  const fs::path file = MakeFile();
  fs::current_path(file.parent_path());
  double seconds = 0;
  for (auto _ : state) {
    int door = -1, caller = -1;
    if (!TcpPair(door, caller)) return state.SkipWithError("no TCP pair");
    {
      Drain drain(caller);
      std::unique_ptr<HostLine> line = MakeTelnetLine(door);
      seconds = TimedDisplay(fossil, line.get());
      ResetHostLines();
      line.reset();  // closes the door's end: the drain ends
    }
    state.SetIterationTime(seconds);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * FileBytes));
  if (SocketSeconds > 0) state.counters["x_socket"] = seconds / SocketSeconds;
}

void BM_DisplayFileTelnetFossil(benchmark::State& state) { ShowToTelnetCaller(state, true); }
void BM_DisplayFileTelnetInternal(benchmark::State& state) { ShowToTelnetCaller(state, false); }

void BM_DisplayFileFossil(benchmark::State& state) { ShowThroughDriver(state, true); }
void BM_DisplayFileInternal(benchmark::State& state) { ShowThroughDriver(state, false); }

BENCHMARK(BM_CatIntoPipe)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DisplayFileFossil)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_DisplayFileInternal)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_SendOverTcp)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DisplayFileTelnetFossil)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_DisplayFileTelnetInternal)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
