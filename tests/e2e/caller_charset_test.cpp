// Callers of the door's own listening line on today's terminals: a plain telnet client in a
// UTF-8 terminal names itself (xterm-256color) and gets the local screen's glyphs in UTF-8
// and real clear screens; a BBS terminal program (ANSI) gets the door's bytes as they are.
// Once with each driver.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/door_run.h"
#include "tests/support/loopback_port.h"
#include "tests/support/patrol_player.h"
#include "tests/support/pty_terminal.h"
#include "tests/support/screen_compare.h"
#include "tests/support/telnet_caller.h"

namespace {

const std::string TitlePrompt = " Press a Key ... ";
const std::string SectorPrompt = " Which Sector (0-Base) 1-100 > ";

class CallerCharset : public DriverGameTest {
 protected:
  CallerCharset() : DriverGameTest("astrolux-charset", "19200", "Y") {}

  // The door waiting on a port of its own, on the sysop's terminal.
  bool StartListening(PtyTerminal& local, int port, const std::vector<std::string>& more = {}) {
    std::vector<std::string> argv = {ASTROLUX_BINARY, "--com1=listen:127.0.0.1:" + std::to_string(port)};
    argv.insert(argv.end(), more.begin(), more.end());
    return local.Start(argv, Directory);
  }

  // A client of no telnet of its own, connected to the door listening on the sysop's
  // terminal; -1 when either fails.
  int ConnectRawClient(PtyTerminal& local) {
    const int port = TelnetCaller::FreePort();
    if (!StartListening(local, port)) return -1;
    return ConnectToLoopback(port, std::chrono::seconds(10));
  }

  // The caller's bytes up to the base menu, as the terminal got them past telnet: the
  // title, then the menu's clear screen and picture.
  std::string MenuBytes(const std::string& terminalType, const std::vector<std::string>& more) {
    Install();
    const int port = TelnetCaller::FreePort();
    PtyTerminal local(25, 80);
    if (!StartListening(local, port, more)) return "the door did not start";
    TelnetCaller telnet(terminalType, true);
    if (!telnet.Connect(port)) return "no connection";
    PtyTerminal& caller = telnet.Screen();
    if (!caller.WaitForPrompt(TitlePrompt)) return caller.ScreenText();
    caller.SendKeys(" ");
    if (!caller.WaitForPrompt(" --> ")) return caller.ScreenText();
    return caller.BytesReceived();
  }
};

bool ComparedScreens(const PtyTerminal& caller, PtyTerminal& local, const std::string& prompt,
                     const std::string& when) {
  EXPECT_TRUE(local.WaitForPrompt(prompt)) << when << "\n" << local.ScreenText();
  const std::string difference = Difference(caller, local, 24);
  EXPECT_EQ(difference, "") << when << "\ncaller:\n" << caller.ScreenText() << "\nlocal:\n" << local.ScreenText();
  return difference.empty();
}

TEST_P(CallerCharset, AUtf8TerminalShowsTheSysopsScreenCellForCell) {
  const int port = TelnetCaller::FreePort();
  ASSERT_GT(port, 0);
  PtyTerminal local(25, 80);
  ASSERT_TRUE(StartListening(local, port));
  TelnetCaller telnet("xterm-256color", false);
  ASSERT_TRUE(telnet.Connect(port)) << local.ScreenText();
  PtyTerminal& caller = telnet.Screen();

  ASSERT_TRUE(caller.WaitForPrompt(TitlePrompt)) << caller.ScreenText();
  ComparedScreens(caller, local, TitlePrompt, "the title");
  EXPECT_TRUE(TitleInColour(caller));
  EXPECT_NE(caller.ScreenText().find("▄████▓▓▓▓▓▓▓██"), std::string::npos) << caller.ScreenText();

  // After the title each screen begins with a clear screen: nothing of the title stays.
  PatrolPlayer player(caller);
  player.Watching = &local;
  player.StopAt = SectorPrompt;
  while (player.Step()) {
  }
  ASSERT_TRUE(player.Stopped) << caller.ScreenText();
  ComparedScreens(caller, local, SectorPrompt, "the launch");
  const std::string& bytes = caller.BytesReceived();
  EXPECT_NE(bytes.find("\x1b[2J\x1b[H"), std::string::npos);
  EXPECT_EQ(bytes.find('\x0c'), std::string::npos) << "a form feed reached the caller";

  // Backspace as most clients send it: DEL. What follows the move may clear the screen at
  // once (an encounter), so the answer is read in the bytes.
  const std::size_t before = bytes.size();
  caller.SendKeys("45");
  caller.SendKeys("\x7f");
  caller.SendKeys("2\r");
  const auto answered = [&] { return caller.BytesReceived().find(" Turns left: 49", before) != std::string::npos; };
  ASSERT_TRUE(caller.WaitFor(answered)) << caller.ScreenText();
  EXPECT_NE(caller.BytesReceived().find("45\b \b2\r\n", before), std::string::npos);
}

// A BBS terminal program speaks code page 437 itself: what it gets is what the door sends
// when told the caller's terminal does (the door's form feed, its bytes above 7Fh).
TEST_P(CallerCharset, ABbsTerminalGetsTheDoorsOwnBytes) {
  const std::string named = MenuBytes("ANSI", {});
  const std::string cp437 = MenuBytes("", {"--caller-charset=cp437"});
  EXPECT_EQ(named, cp437);
  EXPECT_NE(named.find('\x0c'), std::string::npos);
  EXPECT_NE(named.find("\xdb\xdb\xdb"), std::string::npos);
  EXPECT_EQ(named.find("\x1b[2J\x1b[H"), std::string::npos);
}

// A client that speaks no telnet at all never answers the question: after a second the door
// goes on in code page 437.
TEST_P(CallerCharset, AClientThatNeverAnswersGetsCodePage437) {
  PtyTerminal local(25, 80);
  const int fd = ConnectRawClient(local);
  ASSERT_GE(fd, 0) << local.ScreenText();
  std::string seen;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (seen.find(TitlePrompt) == std::string::npos && std::chrono::steady_clock::now() < end) {
    local.ReadAvailable();
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, 100) <= 0) continue;
    char buffer[4096];
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    seen.append(buffer, static_cast<std::size_t>(n));
  }
  close(fd);
  EXPECT_NE(seen.find(TitlePrompt), std::string::npos) << seen;
  EXPECT_NE(seen.find("\xFF\xFD\x18"), std::string::npos) << "the door did not ask";
  EXPECT_NE(seen.find("\xdb\xdb\xdb"), std::string::npos) << "not the door's own bytes";
}

// A client that answers the terminal type with a megabyte of it: far more than the telnet
// parser keeps, and none of it is keys. The title waits for the caller's own key.
TEST_P(CallerCharset, AMegabyteTerminalTypeIsNeverKeys) {
  PtyTerminal local(25, 80);
  const int fd = ConnectRawClient(local);
  ASSERT_GE(fd, 0) << local.ScreenText();
  std::string seen;
  std::string unsent;
  bool asked = false, answered = false;
  // Reads what the door sends and sends the client's bytes as the door takes them, until
  // done() or the deadline.
  const auto talk = [&](const auto& done, std::chrono::seconds patience) {
    const auto end = std::chrono::steady_clock::now() + patience;
    while (!done() && std::chrono::steady_clock::now() < end) {
      local.ReadAvailable();
      pollfd ready{fd, static_cast<short>(POLLIN | (unsent.empty() ? 0 : POLLOUT)), 0};
      if (poll(&ready, 1, 50) <= 0) continue;
      if ((ready.revents & POLLOUT) != 0) {
        const ssize_t n = send(fd, unsent.data(), unsent.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) unsent.erase(0, static_cast<std::size_t>(n));
      }
      if ((ready.revents & (POLLIN | POLLHUP)) == 0) continue;
      char buffer[4096];
      const ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n <= 0) return;
      seen.append(buffer, static_cast<std::size_t>(n));
      if (!asked && seen.find("\xFF\xFD\x18") != std::string::npos) {
        asked = true;
        unsent += "\xFF\xFB\x18";  // IAC WILL TERMINAL-TYPE
      }
      if (!answered && seen.find("\xFF\xFA\x18\x01\xFF\xF0") != std::string::npos) {
        answered = true;  // IAC SB TERMINAL-TYPE IS, a megabyte of name, IAC SE
        unsent += std::string("\xFF\xFA\x18\x00", 4) + std::string(1 << 20, 'A') + "\xFF\xF0";
      }
    }
  };
  talk([&] { return seen.find(TitlePrompt) != std::string::npos && unsent.empty(); }, std::chrono::seconds(60));
  ASSERT_TRUE(answered) << "the door did not ask for the terminal type";
  ASSERT_TRUE(unsent.empty()) << "the door did not read the answer";
  ASSERT_NE(seen.find(TitlePrompt), std::string::npos) << local.ScreenText();
  const std::size_t title = seen.size();
  talk([] { return false; }, std::chrono::seconds(2));
  EXPECT_EQ(seen.find(" --> ", title), std::string::npos) << "the name was taken for keys";
  unsent = " ";
  talk([&] { return seen.find(" --> ", title) != std::string::npos; }, std::chrono::seconds(20));
  EXPECT_NE(seen.find(" --> ", title), std::string::npos) << "the caller's own key went unanswered";
  close(fd);
}

INSTANTIATE_TEST_SUITE_P(BothDrivers, CallerCharset, BothDrivers(), DriverName);

}  // namespace
