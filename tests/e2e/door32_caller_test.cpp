// The built program under the BBS programs that write DOOR32.SYS, each as it starts a native
// door: Synchronet with Socket I/O (the caller's socket inherited, its number on line 2),
// Mystic and Synchronet with standard I/O (a handle of 0 or -1 although the caller is remote),
// and a BBS that names the drop file's full path with --dropfile= and has no BBSTYPE at all.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/door_run.h"
#include "tests/support/handed_socket.h"
#include "tests/support/patrol_player.h"
#include "tests/support/pty_terminal.h"

namespace fs = std::filesystem;

namespace {

class Door32Caller : public TempDirectoryTest<::testing::Test> {
 protected:
  Door32Caller() : TempDirectoryTest("astrolux-door32") {}
  // A new installation whose configuration has the given BBSTYPE line ("" for none), and
  // the drop file at `dropFile` below it.
  void Install(std::string_view bbsType, const fs::path& dropFile, std::string_view door32) {
    InstallGameWithConfig(Directory, std::string(bbsType) + "\r\nBBSNAME Test Board\r\n");
    fs::create_directories((Directory / dropFile).parent_path());
    WriteFile(Directory / dropFile, door32);
  }
};

// The caller on standard I/O plays a whole game; ten tries, for a pilot lost in action.
void PlayOnStandardIo(const std::function<void()>& install,
                      const std::vector<std::string>& command, const fs::path& directory) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    install();
    PtyTerminal caller(24, 80);
    ASSERT_NO_FATAL_FAILURE(StartOnStandardIo(caller, command, directory));
    PatrolPlayer player{caller};
    ASSERT_NO_FATAL_FAILURE(FlyToTheEndAndExit(player, caller));
    if (player.Lost) continue;
    ASSERT_NO_FATAL_FAILURE(ExpectFightWonAndScoreSaved(player, directory));
    return;
  }
  FAIL() << "the pilot was lost in every one of ten games";
}

TEST_F(Door32Caller, OnTheInheritedSocketOfLine2PlaysAFightQuitsAndTheScoreIsSaved) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    HandedSocket line;
    ASSERT_GE(line.DoorEnd, 0);
    Install("BBSTYPE DOOR32", "DOOR32.SYS", Door32Sys("2", std::to_string(line.DoorEnd), "60", "3", "\n"));
    PtyTerminal local(25, 80);
    PtyTerminal caller(24, 80);
    caller.SpeakCp437();
    ASSERT_TRUE(StartWithHandedSocket(line, local, {ASTROLUX_BINARY}, Directory, caller));
    ASSERT_TRUE(caller.WaitForPrompt(" Press a Key ... ")) << caller.ScreenText();
    EXPECT_TRUE(TitleInColour(caller)) << caller.ScreenText();
    // The sysop's terminal is the local screen, with the caller and node of the drop file.
    ASSERT_TRUE(local.WaitForText("Node 3")) << local.ScreenText();
    EXPECT_NE(local.ScreenText().find("JOHN SMITH"), std::string::npos) << local.ScreenText();
    bool lost = false;
    ASSERT_NO_FATAL_FAILURE(FlyWatchedToTheEnd(caller, local, Directory, lost));
    if (!lost) return;
  }
  FAIL() << "the pilot was lost in every one of ten games";
}

// Mystic on Unix writes telnet (2) with handle 0, its pty; Synchronet's Standard I/O writes
// local (0) with handle -1. Both callers are remote, on standard I/O.
TEST_F(Door32Caller, OnStandardIoInTheMysticForm) {
  PlayOnStandardIo(
      [&] { Install("BBSTYPE DOOR32", "DOOR32.SYS", Door32Sys("2", "0", "60", "3", "\r\n")); },
      {ASTROLUX_BINARY, "/N3"}, Directory);
}

TEST_F(Door32Caller, OnStandardIoInTheSynchronetForm) {
  PlayOnStandardIo(
      [&] { Install("BBSTYPE DOOR32", "node3/door32.sys", Door32Sys("0", "-1", "60", "3", "\n")); },
      {ASTROLUX_BINARY, "/P" + (Directory / "node3").string()}, Directory);
}

// No BBSTYPE line: the path's file name picks the reader, its directory (mixed case, not
// upper-cased) is where the file is read.
TEST_F(Door32Caller, ThroughTheDropFileParameterWithoutBbsType) {
  const fs::path dropFile = Directory / "Nodes" / "Node3" / "door32.sys";
  PlayOnStandardIo(
      [&] { Install("", "Nodes/Node3/door32.sys", Door32Sys("0", "-1", "60", "3", "\r\n")); },
      {ASTROLUX_BINARY, "--dropfile=" + dropFile.string()}, Directory);
}

}  // namespace
