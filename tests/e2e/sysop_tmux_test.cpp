// The sysop's keys as a sysop presses them: the built program runs in tmux, the sysop's
// terminal, while a remote caller plays over telnet (--com1=listen:...). Keys go in with
// tmux send-keys (Alt-letters as tmux sends Meta) and the sysop's screen is read with
// capture-pane.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "tests/support/door_run.h"
#include "tests/support/pty_terminal.h"
#include "tests/support/telnet_caller.h"
#include "tests/support/tmux_session.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

TEST(SysopInTmux, ChatsShellsAndReadsTheHelpWhileTheCallerWaits) {
  const fs::path game = NewTempDirectory("astrolux-tmux");
  ASSERT_FALSE(game.empty());
  InstallGame(game, "", DoorSys("38400"));
  const fs::path shell = game / "shell.sh", marker = game / "the-shell-ran";
  WriteFile(shell, "#!/bin/sh\necho ran > '" + marker.string() + "'\n");
  fs::permissions(shell, fs::perms::owner_all);

  const int port = TelnetCaller::FreePort();
  Tmux tmux;
  tmux.Run("new-session -d -x 80 -y 25 -c '" + game.string() + "' -e TERM=xterm-256color " +
           "-e LANG=C.UTF-8 -e COMSPEC='" + shell.string() + "' '" + ASTROLUX_BINARY +
           " --com1=listen:127.0.0.1:" + std::to_string(port) + "'");
  TelnetCaller telnet;
  ASSERT_TRUE(telnet.Connect(port)) << tmux.Screen();
  PtyTerminal& caller = telnet.Screen();
  ASSERT_TRUE(caller.WaitForPrompt(" Press a Key ... ")) << caller.ScreenText();
  caller.SendKeys(" ");
  ASSERT_TRUE(Until(caller, [&] { return Holds(tmux.Screen(), "[Q]uit Game") && caller.WaitForPrompt(" --> ", 0ms); }))
      << tmux.Screen();

  // Alt-C: both type, both screens show both words; ESC from the sysop ends the chat.
  tmux.Keys("M-c");
  ASSERT_TRUE(Until(caller, [&] { return Holds(caller.ScreenText(), "Chat mode enabled. ESC exits."); }));
  caller.SendKeys("hello");
  ASSERT_TRUE(Until(caller, [&] { return Holds(tmux.Screen(), "hello"); })) << tmux.Screen();
  tmux.Keys("' sysop'");
  ASSERT_TRUE(Until(caller, [&] {
    return Holds(caller.ScreenText(), "hello sysop") && Holds(tmux.Screen(), "hello sysop");
  })) << caller.ScreenText() << "\n" << tmux.Screen();
  tmux.Keys("Escape");
  // The chat echoes its ESC too (a left arrow in code page 437) as it ends.
  ASSERT_TRUE(Until(caller, [&] { return Holds(tmux.Screen(), "hello sysop\u2190"); })) << tmux.Screen();

  // Alt-H: the box on the sysop's screen only; a key brings the game screen back.
  const std::string beforeHelp = tmux.Screen();
  tmux.Keys("M-h");
  ASSERT_TRUE(Until(caller, [&] { return Holds(tmux.Screen(), " Lanternfox Hot-Key Help Info "); }))
      << tmux.Screen();
  EXPECT_TRUE(Holds(tmux.Screen(), "ALT-C:  Forced Chat"));
  EXPECT_TRUE(Until(caller, [&] { return Holds(caller.ScreenText(), "Sysop using system, please stand-by...."); }));
  EXPECT_FALSE(Holds(caller.ScreenText(), "Hot-Key Help"));
  tmux.Keys("x");
  ASSERT_TRUE(Until(caller, [&] { return !Holds(tmux.Screen(), "Hot-Key Help"); })) << tmux.Screen();
  EXPECT_TRUE(Holds(tmux.Screen(), "hello sysop")) << "the game screen came back:\n" << tmux.Screen()
                                                   << "\nbefore:\n" << beforeHelp;

  // Alt-D: the shell runs (it writes its marker), then the caller's line works again.
  tmux.Keys("M-d");
  ASSERT_TRUE(Until(caller, [&] { return fs::exists(marker); })) << tmux.Screen();
  EXPECT_TRUE(Until(caller, [&] { return Holds(caller.ScreenText(), "Sysop dropping to Dos, please stand-by...."); }));
  caller.SendKeys("L");
  EXPECT_TRUE(Until(caller, [&] { return Holds(caller.ScreenText(), " Pilot Rankings "); }))
      << caller.ScreenText();
  EXPECT_TRUE(Until(caller, [&] { return Holds(tmux.Screen(), " Pilot Rankings"); })) << tmux.Screen();

  std::error_code ignored;
  fs::remove_all(game, ignored);
}

}  // namespace
