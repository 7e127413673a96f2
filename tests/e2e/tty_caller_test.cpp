// The built program with its caller on a terminal device (--com1=tty:PATH), as a BBS with
// a modem on a serial port starts it. The test opens a pty: its slave is the device the door
// opens, its master the caller's modem, read through libvterm as the caller's screen. The
// door's own standard I/O is either nothing (/dev/null) or a second pty playing the sysop's
// console. Each game runs once through the FOSSIL interface and once through the internal
// UART driver.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/caller_line.h"
#include "tests/support/door_run.h"
#include "tests/support/patrol_player.h"
#include "tests/support/pty_terminal.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// Starts the door with no terminal of its own: standard input and output on /dev/null, the
// sysop's messages (standard error) in a log file.
pid_t StartHeadlessDoor(const std::vector<std::string>& argv, const fs::path& directory,
                        const fs::path& log) {
  std::vector<std::string> arguments = argv;
  std::vector<char*> args;
  for (auto& argument : arguments) args.push_back(argument.data());
  args.push_back(nullptr);
  const std::string where = directory.string(), logName = log.string();
  const pid_t child = fork();
  if (child != 0) return child;
  const int nothing = open("/dev/null", O_RDWR);
  const int messages = open(logName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (nothing < 0 || messages < 0 || chdir(where.c_str()) != 0) _exit(126);
  dup2(nothing, STDIN_FILENO);
  dup2(nothing, STDOUT_FILENO);
  dup2(messages, STDERR_FILENO);
  execve(args[0], args.data(), environ);
  _exit(127);
}

class TtyCaller : public DriverGameTest {
 protected:
  TtyCaller() : DriverGameTest("astrolux-tty", "2400", "10") {}
  std::vector<std::string> DoorCommand(const CallerLine& line) const {
    return {ASTROLUX_BINARY, "--com1=tty:" + line.Device};
  }
  std::string Log() const { return ReadFile(Directory / "door.log"); }
  // The door headless on the line's device and the caller's terminal (code page 437) on
  // the modem's side, up to the title's prompt.
  void Dial(const CallerLine& line, PtyTerminal& caller) {
    ASSERT_FALSE(line.Device.empty());
    caller.SpeakCp437();
    const pid_t door = StartHeadlessDoor(DoorCommand(line), Directory, Directory / "door.log");
    ASSERT_GT(door, 0);
    ASSERT_TRUE(caller.Attach(line.Master, door));
    ASSERT_TRUE(caller.WaitForPrompt(" Press a Key ... ")) << caller.ScreenText() << Log();
  }
};

TEST_P(TtyCaller, PlaysAPatrolAtTheDropFileSpeedQuitsAndTheScoreIsSaved) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (attempt > 0) Install();  // the pilot was lost: a new installation, a new game
    CallerLine line;
    PtyTerminal caller(24, 80);
    ASSERT_NO_FATAL_FAILURE(Dial(line, caller));
    EXPECT_EQ(line.OutputSpeed(), static_cast<speed_t>(B2400)) << "the device is not at the drop file's speed";
    // The title arrives in colour: the door's ANSI reached the caller unchanged.
    EXPECT_TRUE(TitleInColour(caller)) << caller.ScreenText();

    PatrolPlayer player{caller};
    ASSERT_NO_FATAL_FAILURE(FlyToTheEnd(player));
    const auto status = caller.WaitForExit();
    ASSERT_TRUE(status.has_value()) << caller.ScreenText() << Log();
    ASSERT_TRUE(WIFEXITED(*status)) << "status " << *status;
    EXPECT_EQ(WEXITSTATUS(*status), 0) << caller.ScreenText() << Log();
    if (player.Lost) continue;

    ExpectFightWonAndScoreSaved(player, Directory);
    return;
  }
  FAIL() << "the pilot was lost in every one of ten games";
}

// The FOSSIL speed codes stop at 19200: the resident driver is locked at the drop file's
// speed, so a fast modem line runs as fast through it as through the UART driver.
TEST_P(TtyCaller, AFastLineRunsAtTheDropFileSpeed) {
  const std::pair<const char*, speed_t> speeds[] = {{"38400", B38400}, {"57600", B57600}};
  for (const auto& [speed, code] : speeds) {
    SCOPED_TRACE(speed);
    InstallGame(Directory, GetParam().ConfigLine, DoorSys(speed, AccessLevel));
    CallerLine line;
    PtyTerminal caller(24, 80);
    ASSERT_NO_FATAL_FAILURE(Dial(line, caller));
    EXPECT_EQ(line.OutputSpeed(), code) << "the device is not at the drop file's speed";
    caller.HangUp();
    const auto status = caller.WaitForExit();
    ASSERT_TRUE(status.has_value()) << Log();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  }
}

INSTANTIATE_TEST_SUITE_P(BothDrivers, TtyCaller,
                         BothDrivers(), DriverName);

}  // namespace
