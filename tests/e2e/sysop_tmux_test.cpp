// The sysop's keys as a sysop presses them: the built program runs in tmux, the sysop's
// terminal, while a remote caller plays over telnet (--com1=listen:...). Keys go in with
// tmux send-keys (Alt-letters as tmux sends Meta) and the sysop's screen is read with
// capture-pane.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/door_run.h"
#include "tests/support/pty_terminal.h"
#include "tests/support/telnet_caller.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The output of a command, or "" when it could not run.
std::string Output(const std::string& command) {
  std::string text;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    std::array<char, 4096> buffer{};
    for (std::size_t n; (n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) text.append(buffer.data(), n);
    pclose(pipe);
  }
  return text;
}

// One tmux server of its own, with one 80 x 25 window running the door.
struct Tmux {
  std::string Socket = "astrolux-sysop-" + std::to_string(getpid());
  ~Tmux() { Run("kill-server"); }
  std::string Run(const std::string& arguments) const {
    return Output("tmux -L '" + Socket + "' " + arguments + " 2>/dev/null");
  }
  std::string Screen() const { return Run("capture-pane -p"); }
  void Keys(const std::string& keys) const { Run("send-keys " + keys); }
};

// Reads the caller's side until both screens satisfy the test, or 20 s pass.
template <typename Seen>
bool Until(PtyTerminal& caller, Seen seen) {
  const auto end = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < end) {
    caller.ReadAvailable();
    if (seen()) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

bool Holds(const std::string& screen, const std::string& text) {
  return screen.find(text) != std::string::npos;
}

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
