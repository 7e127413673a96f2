// A caller who types but never reads, on every kind of line and through either serial
// driver: the door's output stands still on a full line while his keys keep coming. A
// termination or hang-up signal still ends the door within a second, and so does his time
// limit when it runs out; a caller who types a thousand keys and hangs up ends it within a
// second too, his unread keys dropped.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>

#include "tests/support/door_process.h"
#include "tests/support/door_run.h"
#include "tests/support/stalled_call.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

struct LineCase {
  const char* Name;
  CallLine Kind;
};
void PrintTo(const LineCase& line, std::ostream* out) { *out << line.Name; }

const LineCase EveryLine[] = {
    {"StdioPty", CallLine::StdioPty}, {"StdioPipes", CallLine::StdioPipes}, {"Socket", CallLine::Socket},
    {"Telnet", CallLine::Telnet},     {"Listen", CallLine::Listen},         {"Tty", CallLine::Tty},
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

using StalledCase = std::tuple<LineCase, DriverCase, int>;

std::string CaseName(const ::testing::TestParamInfo<StalledCase>& c) {
  const auto& [line, driver, signal] = c.param;
  return std::string(line.Name) + "_" + driver.Name + (signal == SIGTERM ? "_Terminated" : "_HungUp");
}

// A game directory of the test's own, for one caller through the driver of the case.
template <typename Case>
class CallerTest : public TempDirectoryTest<::testing::TestWithParam<Case>> {
 protected:
  CallerTest() : CallerTest::TempDirectoryTest("astrolux-stalled") {}
  void Install(const DriverCase& driver, std::string_view minutes = "60") {
    InstallGame(this->Directory, driver.ConfigLine, DoorSys("9600", "10", "JOHN SMITH", minutes));
  }
  fs::path Errors() const { return this->Directory / "stderr.txt"; }
  // The door for the line, with its standard error in Errors(); "" once it runs.
  std::string StartCall(StalledCall& call, CallLine line) const {
    return StartStalledCall(call, line, {{ASTROLUX_BINARY}, this->Directory, Errors()});
  }
  // The door ends within a second of `since`, the moment of the signal or hang-up `what`,
  // with exit code 0; the time it took is recorded.
  void ExpectEndsWithinASecond(StalledCall& call, std::chrono::steady_clock::time_point since,
                               const char* what) const {
    const DoorEnd end = WaitForDoor(call.Door, 1s);
    call.Door = -1;
    ASSERT_TRUE(end.Ended) << "still running 1 s after the " << what << ": " << ReadFile(Errors());
    ::testing::Test::RecordProperty(
        "EndedAfterMs", static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                             std::chrono::steady_clock::now() - since).count()));
    EXPECT_TRUE(end.ExitedWith(0)) << end.Status;
  }
};

class StalledCaller : public CallerTest<StalledCase> {};

TEST_P(StalledCaller, AnEndSignalEndsTheDoorWithinASecond) {
  const auto& [line, driver, signal] = GetParam();
  Install(driver);
  StalledCall call;
  ASSERT_EQ(StartCall(call, line.Kind), "");
  {
    const Typist caller(call.Keys, "I");  // the instructions, again and again
    ASSERT_TRUE(OutputStandsStill(call.Screen, 500ms, 30s)) << "the door's output never stood still";
    const auto signalled = std::chrono::steady_clock::now();
    ASSERT_EQ(kill(call.Door, signal), 0);
    ExpectEndsWithinASecond(call, signalled, "signal");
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
class StalledUntilTheTimeLimit : public CallerTest<DriverCase> {};

TEST_P(StalledUntilTheTimeLimit, TheLimitEndsTheDoor) {
  Install(GetParam(), "1");
  StalledCall call;
  ASSERT_EQ(StartCall(call, CallLine::Telnet), "");
  const Typist caller(call.Keys, std::string("\xFF\xFD\x01\xFF\xFE\x01", 6));  // IAC DO/DONT ECHO
  ASSERT_TRUE(OutputStandsStill(call.Screen, 500ms, 30s)) << "the door's output never stood still";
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

class KeysThenHangUp : public CallerTest<HangUpCase> {};

TEST_P(KeysThenHangUp, TheDoorEndsWithinASecond) {
  const auto& [line, driver] = GetParam();
  Install(driver);
  StalledCall call;
  ASSERT_EQ(StartCall(call, line.Kind), "");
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
  ExpectEndsWithinASecond(call, hungUp, "hang-up");
}

INSTANTIATE_TEST_SUITE_P(EveryLineBothDrivers, KeysThenHangUp,
                         ::testing::Combine(::testing::ValuesIn(EveryLine), BothDrivers()),
                         [](const ::testing::TestParamInfo<HangUpCase>& c) {
                           return std::string(std::get<0>(c.param).Name) + "_" +
                                  std::get<1>(c.param).Name;
                         });

}  // namespace
