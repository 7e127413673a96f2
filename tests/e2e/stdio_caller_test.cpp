// The built program as a native door on standard input and output: the BBS hands it the
// caller's line as descriptors 0 and 1 and a DOOR.SYS drop file. The caller's terminal
// (libvterm on the pty) is all that shows the game; the door's own screen stays headless.
// Each game runs once through the FOSSIL interface and once through the internal UART
// driver, both over the emulated serial hardware.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/door_run.h"
#include "tests/support/patrol_player.h"
#include "tests/support/pty_terminal.h"

namespace fs = std::filesystem;

namespace {

class StdioCaller : public DriverGameTest {
 protected:
  StdioCaller() : DriverGameTest("astrolux-stdio", "2400", "10") {}
};

TEST_P(StdioCaller, PlaysAPatrolWithAFightRepairsQuitsAndTheScoreIsSaved) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (attempt > 0) Install();  // the pilot was lost: a new installation, a new game
    PtyTerminal caller(24, 80);
    // The title arrives in colour: the door's ANSI reached the caller unchanged.
    ASSERT_NO_FATAL_FAILURE(StartOnStandardIo(caller, {ASTROLUX_BINARY}, Directory));

    PatrolPlayer player{caller};
    ASSERT_NO_FATAL_FAILURE(FlyToTheEndAndExit(player, caller));
    if (player.Lost) continue;

    ASSERT_NO_FATAL_FAILURE(ExpectFightWonAndScoreSaved(player, Directory));
    EXPECT_GE(player.SectorsFlown, 3);
    return;
  }
  FAIL() << "the pilot was lost in every one of ten games";
}

INSTANTIATE_TEST_SUITE_P(BothDrivers, StdioCaller,
                         BothDrivers(), DriverName);

}  // namespace
