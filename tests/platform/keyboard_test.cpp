// The keyboard queue holds what the PC's buffer holds: keys that come while it is full are
// dropped, so no flood of keys (a paste, a monitor's) makes it grow, and it takes keys again
// as soon as the door has read some. Each key read tells where it came from.

#include "door/platform/keyboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/platform/backends.h"
#include "tests/support/test_backends.h"

namespace {

class Keyboard : public ::testing::Test {
 protected:
  void SetUp() override {
    UsePlatformBackends({&screen_, &clock_, Platform().Speaker, Platform().Random});
    KeyboardClear();
  }
  void TearDown() override {
    KeyboardClear();
    UseHostBackends();
  }
  TestClock clock_;
  TestScreen screen_;
};

TEST_F(Keyboard, KeysBeyondTheBufferAreDroppedAndTheRestComeInOrder) {
  std::vector<bool> taken;
  for (std::uint8_t key = 'a'; key < 'a' + 20; ++key) taken.push_back(KeyboardPush(key));
  std::vector<bool> expected(15, true);
  expected.resize(20, false);
  EXPECT_EQ(taken, expected);
  std::string read;
  while (ConsoleKeyPressed()) read += static_cast<char>(ConsoleReadKey());
  EXPECT_EQ(read, "abcdefghijklmno");

  // Read, the buffer takes keys again; a monitor's key says which monitor sent it.
  EXPECT_TRUE(KeyboardPush('p', KeySource::Monitor, 7));
  EXPECT_TRUE(KeyboardPush('q'));
  EXPECT_EQ(ConsoleReadKey(), 'p');
  EXPECT_EQ(LastKeySource(), KeySource::Monitor);
  EXPECT_EQ(LastKeyMonitor(), 7u);
  EXPECT_EQ(ConsoleReadKey(), 'q');
  EXPECT_EQ(LastKeySource(), KeySource::Console);
  EXPECT_EQ(LastKeyMonitor(), 0u);
}

}  // namespace
