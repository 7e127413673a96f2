// A caller who types but never reads, on every kind of line and through either serial
// driver: the door's output stands still on a full line while his keys keep coming. A
// termination or hang-up signal still ends the door within a second, and so does his time
// limit when it runs out; a caller who types a thousand keys and hangs up ends it within a
// second too, his unread keys dropped.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "tests/support/caller_line.h"
#include "tests/support/door_process.h"
#include "tests/support/door_run.h"
#include "tests/support/loopback_port.h"
#include "tests/support/telnet_caller.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

enum class Line { StdioPty, StdioPipes, Socket, Telnet, Listen, Tty };

struct LineCase {
  const char* Name;
  Line Kind;
};
void PrintTo(const LineCase& line, std::ostream* out) { *out << line.Name; }

const LineCase EveryLine[] = {
    {"StdioPty", Line::StdioPty}, {"StdioPipes", Line::StdioPipes}, {"Socket", Line::Socket},
    {"Telnet", Line::Telnet},     {"Listen", Line::Listen},         {"Tty", Line::Tty},
};

// The smallest buffers a socket takes: a few screens fill the connection.
constexpr int SmallBuffer = 4096;

void Shrink(int fd, int option) { setsockopt(fd, SOL_SOCKET, option, &SmallBuffer, sizeof SmallBuffer); }

// One call: the door as a bare process and the caller's ends of his line. He writes to
// Keys and could read from Screen, but never does.
struct Call {
  pid_t Door = -1;
  int Keys = -1;
  int Screen = -1;
  std::unique_ptr<CallerLine> Modem;
  ~Call() {
    KillDoor(Door);
    if (Keys >= 0) close(Keys);
    if (Screen >= 0 && Screen != Keys) close(Screen);
  }
  // On two pipes the end of his input is the hang-up; the door's output pipe stays open, as
  // a relay that closes its writer first leaves it.
  void HangUp() {
    close(Keys);
    if (Screen == Keys) Screen = -1;
    Keys = -1;
    Modem.reset();  // the test's own hold on a modem line's device
  }
};

// Starts the door for the line, with its standard error in the file.
void StartCall(Call& call, Line line, const fs::path& directory, const fs::path& errors) {
  DoorLaunch launch{{ASTROLUX_BINARY}, directory, errors};
  std::vector<int> doorEnds;  // the door's ends of the caller's line, closed once it has copies
  switch (line) {
    case Line::StdioPty: {
      int master = -1, slave = -1;
      ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
      fcntl(master, F_SETFD, FD_CLOEXEC);
      fcntl(slave, F_SETFD, FD_CLOEXEC);
      launch.StdioDescriptors = {slave, slave};
      doorEnds = {slave};
      call.Keys = call.Screen = master;
      break;
    }
    case Line::StdioPipes: {
      int input[2], output[2];
      ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
      ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
      launch.StdioDescriptors = {input[0], output[1]};
      doorEnds = {input[0], output[1]};
      call.Keys = input[1];
      call.Screen = output[0];
      break;
    }
    case Line::Socket:
    case Line::Telnet: {
      int ends[2];
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
      Shrink(ends[1], SO_SNDBUF);
      launch.InheritedDescriptor = ends[1];
      launch.Command.push_back((line == Line::Socket ? "--com1=socket:" : "--com1=telnet:") +
                               std::to_string(ends[1]));
      doorEnds = {ends[1]};
      call.Keys = call.Screen = ends[0];
      break;
    }
    case Line::Listen: {
      const int port = TelnetCaller::FreePort();
      ASSERT_GT(port, 0);
      launch.Command.push_back("--com1=listen:127.0.0.1:" + std::to_string(port));
      call.Door = StartDoor(launch);
      ASSERT_GT(call.Door, 0);
      call.Keys = call.Screen = ConnectToLoopback(port, 10s, SmallBuffer);
      ASSERT_GE(call.Keys, 0) << "the door never listened";
      return;
    }
    case Line::Tty:
      call.Modem = std::make_unique<CallerLine>();
      ASSERT_FALSE(call.Modem->Device.empty());
      {  // no echo from the line itself: what the caller could read is the door's alone
        termios raw{};
        tcgetattr(call.Modem->Slave, &raw);
        cfmakeraw(&raw);
        tcsetattr(call.Modem->Slave, TCSANOW, &raw);
      }
      launch.Command.push_back("--com1=tty:" + call.Modem->Device);
      call.Keys = call.Screen = call.Modem->Master;  // the call closes it
      break;
  }
  call.Door = StartDoor(launch);
  for (const int end : doorEnds) close(end);
  ASSERT_GT(call.Door, 0);
}

// The caller's keys, typed one every few milliseconds from a thread of his own until the
// call ends; a key that finds his line full waits for the next turn.
class Typist {
 public:
  Typist(int fd, std::string key) : Fd(fd), Key(std::move(key)) {
    signal(SIGPIPE, SIG_IGN);  // his keys after the door has gone fail, nothing more
    fcntl(Fd, F_SETFL, fcntl(Fd, F_GETFL) | O_NONBLOCK);
    Thread = std::thread([this] {
      while (!Stop) {
        if (write(Fd, Key.data(), Key.size()) < 0 && errno != EAGAIN) break;
        std::this_thread::sleep_for(5ms);
      }
    });
  }
  ~Typist() {
    Stop = true;
    Thread.join();
  }
  Typist(const Typist&) = delete;
  Typist& operator=(const Typist&) = delete;

 private:
  int Fd;
  std::string Key;
  std::atomic<bool> Stop{false};
  std::thread Thread;
};

// A caller who does read: what the door sends him is taken as it comes, from a thread of his
// own, until he stops.
class Reader {
 public:
  explicit Reader(int fd) : Fd(fd) {
    Thread = std::thread([this] {
      char buffer[65536];
      while (!Stop) {
        pollfd p{Fd, POLLIN, 0};
        if (poll(&p, 1, 10) > 0 && read(Fd, buffer, sizeof buffer) > 0) Got = true;
      }
    });
  }
  ~Reader() { Finish(); }
  void Finish() {
    Stop = true;
    if (Thread.joinable()) Thread.join();
  }
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
  std::atomic<bool> Got{false};  // the door has answered

 private:
  int Fd;
  std::atomic<bool> Stop{false};
  std::thread Thread;
};

// Bytes that wait for the caller to read them.
int Unread(int fd) {
  int count = 0;
  return ioctl(fd, FIONREAD, &count) == 0 ? count : -1;
}

// The door's output has stood still for half a second with something unread: it waits for
// room. False when that never happens within the deadline.
bool OutputStandsStill(const Call& call, std::chrono::seconds deadline = 30s) {
  int last = -1;
  auto since = std::chrono::steady_clock::now();
  for (const auto until = since + deadline; std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(50ms);
    const int now = Unread(call.Screen);
    if (now != last || now <= 0) {
      last = now;
      since = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - since > 500ms) {
      return true;
    }
  }
  return false;
}

using StalledCase = std::tuple<LineCase, DriverCase, int>;

std::string CaseName(const ::testing::TestParamInfo<StalledCase>& c) {
  const auto& [line, driver, signal] = c.param;
  return std::string(line.Name) + "_" + driver.Name + (signal == SIGTERM ? "_Terminated" : "_HungUp");
}

class CallerTest {
 protected:
  void MakeDirectory(const DriverCase& driver, std::string_view minutes = "60") {
    Directory = NewTempDirectory("astrolux-stalled");
    ASSERT_FALSE(Directory.empty());
    InstallGame(Directory, driver.ConfigLine, DoorSys("9600", "10", "JOHN SMITH", minutes));
  }
  void RemoveDirectory() {
    std::error_code ignored;
    fs::remove_all(Directory, ignored);
  }
  fs::path Errors() const { return Directory / "stderr.txt"; }
  fs::path Directory;
};

class StalledCaller : public CallerTest, public ::testing::TestWithParam<StalledCase> {
 protected:
  void TearDown() override { RemoveDirectory(); }
};

TEST_P(StalledCaller, AnEndSignalEndsTheDoorWithinASecond) {
  const auto& [line, driver, signal] = GetParam();
  ASSERT_NO_FATAL_FAILURE(MakeDirectory(driver));
  Call call;
  ASSERT_NO_FATAL_FAILURE(StartCall(call, line.Kind, Directory, Errors()));
  {
    const Typist caller(call.Keys, "I");  // the instructions, again and again
    ASSERT_TRUE(OutputStandsStill(call)) << "the door's output never stood still";
    const auto signalled = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(call.Door, signal), 0);
    const DoorEnd end = WaitForDoor(call.Door, 1s);
    call.Door = -1;
    ASSERT_TRUE(end.Ended) << "still running 1 s after the signal: " << ReadFile(Errors());
    RecordProperty("EndedAfterMs", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now() - signalled).count()));
    EXPECT_TRUE(end.ExitedWith(0)) << end.Status;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryLineBothDrivers, StalledCaller,
                         ::testing::Combine(::testing::ValuesIn(EveryLine), BothDrivers(),
                                            ::testing::Values(SIGTERM, SIGHUP)),
                         CaseName);

// The caller's time runs out while the door waits for room: the door ends as at a key wait,
// its message sent as far as the line takes it. A telnet caller who keeps asking the door
// to echo and not to echo gets an answer to each, so the door's output grows while it still
// waits at the title for his first key; his limit is one minute.
class StalledUntilTheTimeLimit : public CallerTest, public ::testing::TestWithParam<DriverCase> {
 protected:
  void TearDown() override { RemoveDirectory(); }
};

TEST_P(StalledUntilTheTimeLimit, TheLimitEndsTheDoor) {
  ASSERT_NO_FATAL_FAILURE(MakeDirectory(GetParam(), "1"));
  Call call;
  ASSERT_NO_FATAL_FAILURE(StartCall(call, Line::Telnet, Directory, Errors()));
  const Typist caller(call.Keys, std::string("\xFF\xFD\x01\xFF\xFE\x01", 6));  // IAC DO/DONT ECHO
  ASSERT_TRUE(OutputStandsStill(call)) << "the door's output never stood still";
  const DoorEnd end = WaitForDoor(call.Door, 90s);
  call.Door = -1;
  ASSERT_TRUE(end.Ended) << "still running 90 s into a 1-minute call";
  EXPECT_TRUE(end.ExitedWith(0)) << end.Status;
  EXPECT_NE(ReadFile(Errors()).find("(*** Time limit exceeded ***)"), std::string::npos)
      << ReadFile(Errors());
}

INSTANTIATE_TEST_SUITE_P(BothDrivers, StalledUntilTheTimeLimit, BothDrivers(), DriverName);

// A thousand keys, then the caller hangs up: the door ends within a second, his unread keys
// dropped, as a modem's carrier drops at once. He reads what the door sends meanwhile, so it
// is his keys, not a full line, that would hold the door.
using HangUpCase = std::tuple<LineCase, DriverCase>;

class KeysThenHangUp : public CallerTest, public ::testing::TestWithParam<HangUpCase> {
 protected:
  void TearDown() override { RemoveDirectory(); }
};

TEST_P(KeysThenHangUp, TheDoorEndsWithinASecond) {
  const auto& [line, driver] = GetParam();
  ASSERT_NO_FATAL_FAILURE(MakeDirectory(driver));
  Call call;
  ASSERT_NO_FATAL_FAILURE(StartCall(call, line.Kind, Directory, Errors()));
  signal(SIGPIPE, SIG_IGN);
  Reader screen(call.Screen);
  const std::string keys(1000, 'x');  // the base menu again for each
  fcntl(call.Keys, F_SETFL, fcntl(call.Keys, F_GETFL) | O_NONBLOCK);
  std::size_t typed = 0;
  for (const auto until = std::chrono::steady_clock::now() + 10s;
       typed < keys.size() && std::chrono::steady_clock::now() < until;) {
    const ssize_t put = write(call.Keys, keys.data() + typed, keys.size() - typed);
    if (put > 0) typed += static_cast<std::size_t>(put);
    else std::this_thread::sleep_for(1ms);
  }
  ASSERT_EQ(typed, keys.size());
  for (const auto until = std::chrono::steady_clock::now() + 10s;  // the door has begun on them
       !screen.Got && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(screen.Got) << "the door never answered";
  std::this_thread::sleep_for(100ms);
  screen.Finish();
  const auto hungUp = std::chrono::steady_clock::now();
  call.HangUp();
  const DoorEnd end = WaitForDoor(call.Door, 1s);
  call.Door = -1;
  ASSERT_TRUE(end.Ended) << "still running 1 s after the hang-up: " << ReadFile(Errors());
  RecordProperty("EndedAfterMs", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - hungUp).count()));
  EXPECT_TRUE(end.ExitedWith(0)) << end.Status;
}

INSTANTIATE_TEST_SUITE_P(EveryLineBothDrivers, KeysThenHangUp,
                         ::testing::Combine(::testing::ValuesIn(EveryLine), BothDrivers()),
                         [](const ::testing::TestParamInfo<HangUpCase>& c) {
                           return std::string(std::get<0>(c.param).Name) + "_" +
                                  std::get<1>(c.param).Name;
                         });

}  // namespace
