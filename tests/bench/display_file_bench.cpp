// How fast a screen file reaches a caller on a pipe: a 5 MB ANSI file shown with the door's
// file display to a caller on standard output (a pipe whose far end a thread empties), once
// through each serial driver, against `cat` of the same file into a pipe in the same run.
// Each driver's time is also reported as a multiple of cat's ("x_cat").

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "comm/port.h"
#include "door/display_file.h"
#include "door/door_session.h"
#include "door/platform/host_line.h"
#include "door/platform/interrupts.h"
#include "door/platform/serial_service.h"
#include "comm/uart_driver.h"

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
      MachineReset();
      UartDriverReset();
      SerialServiceReset();
      ResetHostLines();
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
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      ComClosePort();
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

void BM_DisplayFileFossil(benchmark::State& state) { ShowThroughDriver(state, true); }
void BM_DisplayFileInternal(benchmark::State& state) { ShowThroughDriver(state, false); }

BENCHMARK(BM_CatIntoPipe)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DisplayFileFossil)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_DisplayFileInternal)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
