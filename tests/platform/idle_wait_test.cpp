// What the waits of the key loop ask the host for: which descriptors they watch and for how
// long. A wait that watches a descriptor nobody reads ends at once, every time: the node
// spins; one that blocks past what falls due is late; one that cannot see an end signal
// that came just before it sleeps through it.

#include "door/platform/clock.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "door/platform/backends.h"
#include "door/platform/keyboard.h"
#include "door/platform/lines/port_lines.h"
#include "door/platform/machine/board.h"
#include "door/platform/machine/interrupts.h"
#include "door/platform/machine/io_ports.h"
#include "door/platform/machine/serial_service.h"
#include "door/platform/process.h"
#include "tests/support/scripted_line.h"
#include "tests/support/test_backends.h"

namespace {

// Records every wait; the sysop presses a key at the third.
struct RecordingClock final : ClockBackend {
  struct Wait {
    int Ms;
    std::vector<int> Fds;
  };
  std::vector<Wait> Waits;
  TimeOfDay Now() override { return {12, 0, 0, 0}; }
  void Sleep(int) override {}
  InputWait WaitForInput(int milliseconds, const int* fds, int count) override {
    Waits.push_back({milliseconds, std::vector<int>(fds, fds + count)});
    if (Waits.size() == 3) KeyboardPush('x');
    return {false, false, milliseconds};
  }
};

// A caller's line with bytes waiting that nobody takes (the FOSSIL is not asked while the
// sysop reads his help box): its descriptor is readable for good.
struct UnreadLine final : HostLine {
  int Ends[2] = {-1, -1};
  UnreadLine() {
    EXPECT_EQ(pipe(Ends), 0);
    EXPECT_EQ(write(Ends[1], "z", 1), 1);
  }
  ~UnreadLine() override {
    close(Ends[0]);
    close(Ends[1]);
  }
  int Descriptor() const override { return Ends[0]; }
  std::size_t Receive(std::uint8_t*, std::size_t) override { return 0; }
  void Send(const std::uint8_t*, std::size_t) override {}
  bool Carrier() override { return true; }
  bool HoldsInput() const override { return true; }
};

TEST(IdleWait, AWaitForALocalKeyWatchesTheKeyboardAloneAndSleepsAWholeBunch) {
  const PlatformBackends saved = Platform();
  RecordingClock clock;
  TestScreen screen;
  PlatformBackends backends = saved;
  backends.Clock = &clock;
  backends.Screen = &screen;
  UsePlatformBackends(backends);
  KeyboardClear();
  UnreadLine line;
  UseHostLine(1, &line);

  EXPECT_EQ(ConsoleReadKey(), 'x');

  ResetHostLines();
  UsePlatformBackends(saved);
  ASSERT_EQ(clock.Waits.size(), 3u);
  for (const RecordingClock::Wait& wait : clock.Waits) {
    EXPECT_EQ(wait.Ms, LongestIdleWaitMs);
    EXPECT_EQ(std::count(wait.Fds.begin(), wait.Fds.end(), line.Descriptor()), 0);
  }
}

// Records the length of every wait, and whether one of its descriptors was readable as it
// began (such a wait ends at once); ends each as the test says.
struct TimingClock final : ClockBackend {
  std::vector<int> Waits;
  bool Readable = false;
  bool WokenByInput = false;
  TimeOfDay Now() override { return {12, 0, 0, 0}; }
  void Sleep(int) override {}
  InputWait WaitForInput(int milliseconds, const int* fds, int count) override {
    Waits.push_back(milliseconds);
    std::vector<pollfd> set;
    for (int i = 0; i < count; ++i) set.push_back({fds[i], POLLIN, 0});
    Readable = poll(set.data(), set.size(), 0) > 0;
    return {false, WokenByInput, WokenByInput ? 0 : milliseconds};
  }
};

// The platform's clock replaced by the test's for as long as the test runs, the screen by
// a test screen that has no keys.
class IdleWaitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = Platform();
    PlatformBackends backends = saved_;
    backends.Clock = &clock;
    backends.Screen = &screen_;
    UsePlatformBackends(backends);
    Delay(0);  // no quiet passes left of an earlier wait
  }
  void TearDown() override {
    ResetHostLines();
    MachineReset();
    UsePlatformBackends(saved_);
  }
  TimingClock clock;

 private:
  PlatformBackends saved_{};
  TestScreen screen_;
};

// A service with a deadline of the test's choosing (-1: none).
int ServiceDueMs = -1;
constexpr IdleService ServiceWithADeadline{.MsUntilDue = [] { return ServiceDueMs; }};

// A quiet wait lasts until the first of: the key wait's next due pass, a service's deadline,
// the longest wait; the passes it stood for (one a millisecond) then return without a wait.
TEST_F(IdleWaitTest, AQuietWaitLastsUntilTheFirstThingDueAndStandsForAPassAMillisecond) {
  ServeInIdleWaits(ServiceWithADeadline);
  const struct {
    int PassesUntilDue, ServiceDue, Ms;
  } cases[] = {
      {500, -1, 500},
      {500, 120, 120},
      {500, 0, 0},  // due at once: the wait only looks
      {1, -1, 1},
      {3 * LongestIdleWaitMs, -1, LongestIdleWaitMs},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.PassesUntilDue);
    ServiceDueMs = c.ServiceDue;
    clock.Waits.clear();
    IdleWait(c.PassesUntilDue);
    for (int pass = 1; pass < c.Ms; ++pass) IdleWait(c.PassesUntilDue);
    EXPECT_EQ(clock.Waits, std::vector<int>{c.Ms});
    clock.WokenByInput = true;  // the next wait is one pass: the case leaves none behind
    IdleWait(c.PassesUntilDue);
    clock.WokenByInput = false;
    EXPECT_EQ(clock.Waits.size(), 2u);
  }
  ServiceDueMs = -1;
}

// The emulated machine is due again at once after a pass that moved bytes (a pass's rounds
// are bounded), and as often as a wait for room looks while a chip holds a byte its line
// has no room for; otherwise it lets the wait sleep.
TEST_F(IdleWaitTest, TheMachineIsDueAgainWhileItHasBytesToMove) {
  struct FullLine final : HostLine {
    bool Room = false;
    std::string Sent;
    int Descriptor() const override { return -1; }
    std::size_t Receive(std::uint8_t*, std::size_t) override { return 0; }
    void Send(const std::uint8_t* bytes, std::size_t size) override { Sent.append(bytes, bytes + size); }
    bool ReadyToSend() override { return Room; }
    bool Carrier() override { return true; }
  } line;
  MachineReset();
  UseHostLine(1, &line);
  PortWrite(UartSlots[0].Base + 4, 0x09);  // MCR: DTR and OUT2
  PortWrite(UartSlots[0].Base, 'x');       // THR: held, the line has no room
  IdleWaitForKeys();
  line.Room = true;
  IdleWaitForKeys();  // this wait's pass hands the byte on
  IdleWaitForKeys();
  IdleWaitForKeys();
  EXPECT_EQ(clock.Waits, (std::vector<int>{RoomWaitMs, RoomWaitMs, 0, LongestIdleWaitMs}));
  EXPECT_EQ(line.Sent, "x");
}

// A byte the serial service took from its line for a status call (the carrier check of a
// pass that then took a local key) is input no descriptor shows: the next wait only looks,
// so that the key wait asks for it again; once it is read, the wait may sleep.
TEST_F(IdleWaitTest, AByteTheSerialServiceHoldsKeepsTheWaitFromSleeping) {
  ScriptedLine line;
  line.Type("x");
  UseHostLine(1, &line);
  Registers status;
  status.AX = Registers::Make(static_cast<std::uint8_t>(FossilFunction::RequestStatus), 0);
  SerialService(status);
  IdleWait(500);
  Registers receive;
  receive.AX = Registers::Make(static_cast<std::uint8_t>(FossilFunction::ReceiveWithWait), 0);
  SerialService(receive);
  IdleWait(500);
  SerialServiceReset();
  EXPECT_EQ(receive.AL(), 'x');
  EXPECT_EQ(clock.Waits, (std::vector<int>{0, 500}));
}

// A hang-up or termination signal that comes before a wait (after its last look at what is
// pending) leaves a descriptor of the wait readable: the wait ends at once instead of
// sleeping to its deadline. Game files being written (a deferral) keep the door going; it
// ends once they are done.
TEST_F(IdleWaitTest, AnEndSignalThatCameJustBeforeAWaitEndsItAtOnce) {
  static void (*wait)();
  const struct {
    const char* Name;
    void (*Wait)();
  } cases[] = {
      {"key wait", [] { IdleWait(LongestIdleWaitMs); }},
      {"wait for local keys", [] { IdleWaitForKeys(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    wait = c.Wait;
    clock.Readable = false;
    const int code = ProgramRun({}, [] {
      {
        const SignalDeferral writing;
        std::raise(SIGTERM);
        wait();
      }
      ActOnPendingSignals();
      ADD_FAILURE() << "the signal did not end the program";
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(clock.Readable);
    clock.WokenByInput = true;  // the quiet passes of the key wait's wait end here
    Delay(0);
    clock.WokenByInput = false;
  }
}

}  // namespace
