#pragma once
// Node 3 of a game directory of its own, as a BBS starts a headless node: the built program
// with its caller on a pty (standard I/O, so the node draws no local screen) and its
// standard error in a file, where the notes for the sysop go. The monitor tests' fixture.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "door/platform/node_monitor.h"
#include "tests/support/door_process.h"
#include "tests/support/door_run.h"
#include "tests/support/pty_terminal.h"

class HeadlessNode : public TempDirectoryTest<> {
 protected:
  explicit HeadlessNode(std::string_view prefix) : TempDirectoryTest(prefix) {}
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(TempDirectoryTest::SetUp());
    Game = Directory / "game";
    InstallGame(Game, "", DoorSys("38400"));
    Caller.SpeakCp437();
  }

  // The node, up to its title on the caller's screen.
  void StartNode() {
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    fcntl(master, F_SETFD, FD_CLOEXEC);  // the node holds only its own end: a hang-up reaches it
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    DoorLaunch launch;
    launch.Command = {ASTROLUX_BINARY, "/N3"};
    launch.Directory = Game;
    launch.ErrorFile = Directory / "errors.txt";
    launch.StdioDescriptors = {slave, slave};
    Node = StartDoor(launch);
    close(slave);
    ASSERT_GT(Node, 0);
    ASSERT_TRUE(Caller.Attach(master, Node));
    ASSERT_TRUE(Caller.WaitForPrompt(" Press a Key ... ")) << Caller.ScreenText() << Errors();
  }

  // The caller presses a key at the title: the base menu answers.
  void ExpectTheCallerAnswered(std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
    Caller.SendKeys(" ");
    EXPECT_TRUE(Caller.WaitForPrompt(" --> ", deadline)) << Caller.ScreenText() << Errors();
  }

  void ExpectTheNodeEndsWhenTheCallerHangsUp() {
    Caller.HangUp();
    const auto status = Caller.WaitForExit(std::chrono::seconds(10));
    ASSERT_TRUE(status.has_value()) << "the node still runs after its caller hung up\n" << Errors();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  }

  std::filesystem::path Socket() const { return Game / NodeSocketName(3); }
  std::string Errors() const { return ReadFile(Directory / "errors.txt"); }

  std::filesystem::path Game;
  PtyTerminal Caller{24, 80};
  pid_t Node = -1;
};
