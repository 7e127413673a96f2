// A caller who takes nothing (his network gone quiet, a stalled modem) must not keep a door
// from ending: once a hang-up or termination signal has come, every kind of line writes what
// the caller has room for and drops the rest instead of waiting for him.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

#include "door/platform/lines/host_line.h"
#include "door/platform/process.h"
#include "door/platform/lines/socket_line.h"
#include "door/platform/lines/stdio_line.h"
#include "door/platform/lines/tty_line.h"
#include "tests/support/line_io.h"

namespace {

constexpr int PatienceMs = 10000;  // only a guard against a test that would hang

// The line under test, the caller's end of it (read from to set a waiting door free) and
// what puts things back afterwards.
struct StalledCaller {
  HostLine* Line = nullptr;
  std::unique_ptr<HostLine> Owned;
  int CallerEnd = -1;
  std::function<void()> Done = [] {};
};

// Fills a descriptor that does not block until it takes no more.
void Fill(int fd) {
  const std::string block(4096, '#');
  while (write(fd, block.data(), block.size()) > 0) {
  }
}

// Reads everything from fd, in a thread of its own, until the door's side is closed: sets
// free a door that waits for its caller.
void StartReading(int fd) {
  std::thread([own = dup(fd)] {  // its own descriptor: the case may close and reuse fd
    char buffer[65536];
    while (read(own, buffer, sizeof buffer) > 0) {
    }
    close(own);
  }).detach();
}

StalledCaller SocketCaller() {
  const std::array<int, 2> ends = ConnectedPair(Pair::Unix, 4096);
  StalledCaller caller;
  caller.Owned = MakeSocketLine(ends[0]);
  caller.Line = caller.Owned.get();
  caller.CallerEnd = ends[1];
  caller.Done = [peer = ends[1]] { close(peer); };
  return caller;
}

// Standard output is a pipe nobody reads, for the duration of the case.
StalledCaller StdioCaller() {
  int pipeEnds[2];
  EXPECT_EQ(pipe(pipeEnds), 0);
  fcntl(pipeEnds[1], F_SETFL, O_NONBLOCK);
  Fill(pipeEnds[1]);
  fcntl(pipeEnds[1], F_SETFL, 0);  // the BBS's pipe blocks, as most do
  const int savedOut = dup(STDOUT_FILENO);
  dup2(pipeEnds[1], STDOUT_FILENO);
  close(pipeEnds[1]);
  StalledCaller caller;
  StdioLineReset();
  caller.Line = StdioLine();
  caller.CallerEnd = pipeEnds[0];
  caller.Done = [reader = pipeEnds[0], savedOut] {
    dup2(savedOut, STDOUT_FILENO);
    close(savedOut);
    close(reader);
    StdioLineReset();
  };
  return caller;
}

// A pty whose other side (the modem) reads nothing.
StalledCaller TtyCaller() {
  int master = -1, slave = -1;
  EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  std::string error;
  StalledCaller caller;
  caller.Owned = MakeTtyLine(ttyname(slave), error);
  caller.Line = caller.Owned.get();
  fcntl(slave, F_SETFL, O_NONBLOCK);
  Fill(slave);
  caller.CallerEnd = master;
  caller.Done = [master, slave] {
    close(slave);
    close(master);
  };
  return caller;
}

struct EndCase {
  const char* Name;
  StalledCaller (*Make)();
  int Signal;
};
void PrintTo(const EndCase& c, std::ostream* out) { *out << c.Name; }

std::function<void()> Piece;
void RunPiece() { Piece(); }

class LineEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(LineEnd, AFullLineIsNotWaitedForOnceTheDoorIsToEnd) {
  StalledCaller caller = GetParam().Make();
  if (caller.Line == nullptr) caller.Done();
  ASSERT_NE(caller.Line, nullptr);
  std::atomic<bool> flushed{false};
  std::atomic<bool> setFree{false};
  std::thread watchdog([&] {
    for (int waited = 0; waited < PatienceMs && !flushed; waited += 10) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!flushed) {
      setFree = true;
      StartReading(caller.CallerEnd);  // lets the test end; the case has failed
    }
  });
  const int signal = GetParam().Signal;
  Piece = [&] {
    std::raise(signal);  // noted for the next idle pass; the lines know at once
    const std::string picture(1 << 20, '=');
    caller.Line->Send(reinterpret_cast<const std::uint8_t*>(picture.data()), picture.size());
    caller.Line->Flush();
    flushed = true;
  };
  const int code = ProgramRun({}, RunPiece);
  watchdog.join();
  const bool stillSending = caller.Line->Sending();
  caller.Owned.reset();
  caller.Done();  // standard output is the test's own again before anything is reported
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(setFree) << "the line waited for a caller who takes nothing";
  EXPECT_FALSE(stillSending);
}

INSTANTIATE_TEST_SUITE_P(
    EveryLine, LineEnd,
    ::testing::Values(EndCase{"SocketTerminated", SocketCaller, SIGTERM},
                      EndCase{"SocketHungUp", SocketCaller, SIGHUP},
                      EndCase{"StdioTerminated", StdioCaller, SIGTERM},
                      EndCase{"StdioHungUp", StdioCaller, SIGHUP},
                      EndCase{"TtyTerminated", TtyCaller, SIGTERM}),
    [](const auto& p) { return std::string(p.param.Name); });

}  // namespace
