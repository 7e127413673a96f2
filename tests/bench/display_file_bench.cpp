// How fast a screen file reaches a caller: an ANSI file (5 MB, or ASTROLUX_BENCH_BYTES) shown
// with the door's file display through each serial driver, to a caller on a pipe (standard
// output), a raw TCP socket and a telnet TCP socket, each against `cat` of the same file into
// the same kind of pipe or socket, emptied by the same reader, in the same iteration.
// "of_cat" is cat's time divided by the door's: 1 is as fast as cat. The aggregates give the
// minimum and the median over the repetitions.
//
// `display_file_bench --peak-rss=BYTES` instead shows a file of that size once (FOSSIL driver,
// pipe line) and prints the process's peak resident memory before and after.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "comm/port.h"
#include "comm/uart_driver.h"
#include "door/display_file.h"
#include "session/door_session.h"
#include "door/platform/lines/port_lines.h"
#include "door/platform/lines/socket_line.h"
#include "door/platform/lines/telnet_line.h"
#include "door/platform/machine/interrupts.h"
#include "door/platform/machine/serial_service.h"
#include "tests/support/ansi_corpus.h"
#include "tests/support/loopback_port.h"
#include "tests/support/process_usage.h"

namespace fs = std::filesystem;

namespace {

std::size_t FileBytes() {
  const char* bytes = std::getenv("ASTROLUX_BENCH_BYTES");
  return bytes != nullptr ? std::strtoull(bytes, nullptr, 10) : 5 * 1024 * 1024;
}

// The ANSI corpus's files in name order, each up to its Ctrl-Z (the display stops there, and
// the SAUCE record follows it), as one text; empty when there is no corpus.
std::string CorpusArt() {
  const fs::path folder = AnsiCorpusFolder();
  if (folder.empty()) return {};
  std::vector<fs::path> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string ext = entry.path().extension().string();
    if (ext == ".ans" || ext == ".ANS") names.push_back(entry.path());
  }
  std::sort(names.begin(), names.end());
  std::string art;
  for (const fs::path& name : names) {
    const std::string text = ReadAnsiCorpusFile(name.filename().string());
    art.append(text, 0, text.find('\x1a'));
  }
  return art;
}

// The file: lines of coloured blocks and text, CR LF, no Ctrl-Z, as ANSI art is made; or,
// with ASTROLUX_BENCH_ART=corpus, the corpus's real art over and over.
fs::path MakeFile(std::size_t size) {
  const fs::path path = fs::temp_directory_path() / ("astrolux-bench-" + std::to_string(getpid())) / "BENCH.ANS";
  fs::create_directories(path.parent_path());
  std::string line;
  if (const char* art = std::getenv("ASTROLUX_BENCH_ART"); art != nullptr && std::strcmp(art, "corpus") == 0) {
    line = CorpusArt();
    if (line.empty()) {
      std::fprintf(stderr, "ASTROLUX_BENCH_ART=corpus: no ANSI corpus (set ASTROLUX_ANSI_CORPUS)\n");
      std::exit(2);
    }
  } else {
    for (int i = 0; i < 8; ++i) line += "\x1b[1;3" + std::to_string(i) + "m\xdb\xdb\xb2\xb1\xb0 sector ";
    line += "\r\n";
  }
  std::ofstream out(path, std::ios::binary);
  for (std::size_t written = 0; written < size; written += line.size()) out << line;
  return path;
}

// Empties a pipe or socket until it closes; the count of bytes that came through.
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

// A connected TCP pair on the loopback: the writer's end and the reader's end.
bool TcpPair(int& writer, int& reader) {
  const WaitingPort listener;
  if (listener.Port == 0) return false;
  reader = ConnectToLoopback(listener.Port, std::chrono::seconds(1));
  writer = reader >= 0 ? listener.Accept(std::chrono::seconds(1)) : -1;
  return writer >= 0;
}

enum class LineKind { Pipe, Socket, Telnet };

// A writer's end and a reader's end of the kind of line.
bool MakeEnds(LineKind kind, int& writer, int& reader) {
  if (kind != LineKind::Pipe) return TcpPair(writer, reader);
  int ends[2];
  if (pipe(ends) != 0) return false;
  reader = ends[0];
  writer = ends[1];
  return true;
}

using Clock = std::chrono::steady_clock;
double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// cat of the file into the writer's end, until the reader has had everything.
double CatSeconds(LineKind kind, const fs::path& file) {
  int writer = -1, reader = -1;
  if (!MakeEnds(kind, writer, reader)) return 0;
  const auto start = Clock::now();
  {
    Drain drain(reader);
    const pid_t child = fork();
    if (child == 0) {
      dup2(writer, STDOUT_FILENO);
      close(writer);
      execlp("cat", "cat", file.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(writer);
    waitpid(child, nullptr, 0);
  }
  return Since(start);
}

// One display of the file to a remote caller on COM1 through one driver, on the given line,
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
  const auto start = Clock::now();
  DisplayFile("BENCH");
  ComFlushOutput();
  HostLinesFlush();
  const double seconds = Since(start);
  ComClosePort();
  ResetHostLines();
  return seconds;
}

// The door's display into the writer's end: standard output for a pipe (its standard input a
// quiet pipe that stays open, so the caller is there and types nothing), a socket or telnet
// line on the socket.
double DoorSeconds(LineKind kind, bool fossil) {
  int writer = -1, reader = -1;
  if (!MakeEnds(kind, writer, reader)) return 0;
  double seconds = 0;
  Drain drain(reader);
  if (kind == LineKind::Pipe) {
    int in[2];
    if (pipe(in) != 0) return 0;
    const int savedIn = dup(STDIN_FILENO), savedOut = dup(STDOUT_FILENO);
    fflush(stdout);
    dup2(in[0], STDIN_FILENO);
    dup2(writer, STDOUT_FILENO);
    close(writer);
    seconds = TimedDisplay(fossil, nullptr);
    dup2(savedOut, STDOUT_FILENO);  // the pipe's last writer goes: the drain ends
    dup2(savedIn, STDIN_FILENO);
    for (int fd : {savedIn, savedOut, in[0], in[1]}) close(fd);
  } else {
    std::unique_ptr<HostLine> line = kind == LineKind::Telnet ? MakeTelnetLine(writer) : MakeSocketLine(writer);
    seconds = TimedDisplay(fossil, line.get());
    line.reset();  // closes the door's end: the drain ends
  }
  return seconds;
}

void Show(benchmark::State& state, LineKind kind, bool fossil) {
  const std::size_t bytes = FileBytes();
  const fs::path file = MakeFile(bytes);
  fs::current_path(file.parent_path());
  double ofCat = 0;
  for (auto _ : state) {
    const double cat = CatSeconds(kind, file);
    const double door = DoorSeconds(kind, fossil);
    if (cat <= 0 || door <= 0) return state.SkipWithError("no pipe or socket");
    state.SetIterationTime(door);
    ofCat += cat / door;
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["of_cat"] = benchmark::Counter(ofCat, benchmark::Counter::kAvgIterations);
  fs::remove_all(file.parent_path());
}

void BM_PipeFossil(benchmark::State& state) { Show(state, LineKind::Pipe, true); }
void BM_PipeInternal(benchmark::State& state) { Show(state, LineKind::Pipe, false); }
void BM_SocketFossil(benchmark::State& state) { Show(state, LineKind::Socket, true); }
void BM_SocketInternal(benchmark::State& state) { Show(state, LineKind::Socket, false); }
void BM_TelnetFossil(benchmark::State& state) { Show(state, LineKind::Telnet, true); }
void BM_TelnetInternal(benchmark::State& state) { Show(state, LineKind::Telnet, false); }

double Minimum(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
double Maximum(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

// Five repetitions, or ASTROLUX_BENCH_REPETITIONS (one for a run under callgrind). The
// fastest display is the "min" time and the best ratio the "max" of_cat.
void Shape(benchmark::internal::Benchmark* b) {
  const char* set = std::getenv("ASTROLUX_BENCH_REPETITIONS");
  const int repetitions = set != nullptr ? std::atoi(set) : 5;
  b->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1)->Repetitions(repetitions);
  b->ComputeStatistics("min", Minimum)->ComputeStatistics("max", Maximum)->ReportAggregatesOnly(true);
}
BENCHMARK(BM_PipeFossil)->Apply(Shape);
BENCHMARK(BM_PipeInternal)->Apply(Shape);
BENCHMARK(BM_SocketFossil)->Apply(Shape);
BENCHMARK(BM_SocketInternal)->Apply(Shape);
BENCHMARK(BM_TelnetFossil)->Apply(Shape);
BENCHMARK(BM_TelnetInternal)->Apply(Shape);

// One display of a file of that size in a fresh process, its peak memory before and after.
int PeakRss(std::size_t bytes) {
  const fs::path file = MakeFile(bytes);
  fs::current_path(file.parent_path());
  const long before = PeakResidentKb(getpid());
  const double seconds = DoorSeconds(LineKind::Pipe, true);
  const long after = PeakResidentKb(getpid());
  fs::remove_all(file.parent_path());
  std::fprintf(stderr, "peak RSS showing %zu bytes (FOSSIL, pipe, %.2f s): %ld kB before, %ld kB after\n",
               bytes, seconds, before, after);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strncmp(argv[1], "--peak-rss=", 11) == 0) {
    return PeakRss(std::strtoull(argv[1] + 11, nullptr, 10));
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
