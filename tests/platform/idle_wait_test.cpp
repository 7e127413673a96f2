// What the waits of the key loop ask the host for: which descriptors they watch and for how
// long. A wait that watches a descriptor nobody reads ends at once, every time: the node spins.

#include "door/platform/clock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "door/platform/backends.h"
#include "door/platform/lines/port_lines.h"
#include "door/platform/keyboard.h"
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
    EXPECT_EQ(wait.Ms, IdleBunchMs);
    EXPECT_EQ(std::count(wait.Fds.begin(), wait.Fds.end(), line.Descriptor()), 0);
  }
}

}  // namespace
