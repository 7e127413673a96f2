// A BBS that hands the door the caller's connection as an inherited socket
// (--com1=socket:N): raw bytes, no telnet. The test holds the other end of a socketpair as
// the caller's terminal, and the door's own screen runs in a terminal of its own.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/door_run.h"
#include "tests/support/handed_socket.h"
#include "tests/support/patrol_player.h"
#include "tests/support/pty_terminal.h"

namespace fs = std::filesystem;

namespace {

class SocketSession : public DriverGameTest {
 protected:
  SocketSession() : DriverGameTest("astrolux-socket", "9600", "Y") {}
  // The door on the sysop's terminal, told the number of the socket it inherits; the
  // caller's terminal (code page 437) on the other end.
  void StartOnHandedSocket(PtyTerminal& local, PtyTerminal& caller) {
    HandedSocket line;
    ASSERT_GE(line.DoorEnd, 0);
    caller.SpeakCp437();
    const std::vector<std::string> command = {ASTROLUX_BINARY, "--com1=socket:" + std::to_string(line.DoorEnd)};
    ASSERT_TRUE(StartWithHandedSocket(line, local, command, Directory, caller));
  }
};

TEST_P(SocketSession, TheCallerOnAnInheritedSocketPlaysAFightQuitsAndTheScoreIsSaved) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    Install();
    PtyTerminal local(25, 80);
    PtyTerminal caller(24, 80);
    ASSERT_NO_FATAL_FAILURE(StartOnHandedSocket(local, caller));

    ASSERT_TRUE(caller.WaitForPrompt(" Press a Key ... ")) << caller.ScreenText();
    EXPECT_TRUE(local.WaitForPrompt(" Press a Key ... ")) << local.ScreenText();
    bool lost = false;
    ASSERT_NO_FATAL_FAILURE(FlyWatchedToTheEnd(caller, local, Directory, lost));
    if (!lost) return;
  }
  FAIL() << "the pilot was lost in every one of ten games";
}

INSTANTIATE_TEST_SUITE_P(BothDrivers, SocketSession,
                         BothDrivers(), DriverName);

}  // namespace
