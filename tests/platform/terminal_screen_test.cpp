// The terminal back-end on a real pseudo-terminal: a child process draws the local screen
// on it and reads keys from it; the parent plays the sysop's terminal.

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "door/platform/backends.h"
#include "door/platform/keyboard.h"
#include "door/platform/screen.h"

namespace {

constexpr int KeyBytes = 10;

// The child: draws a line of code page 437, then hands back the bytes of the keys it gets,
// with ESC standing alone (as while a chat runs) when asked.
[[noreturn]] void RunChild(int results, bool escapeStandsAlone) {
  SetEscapeStandsAlone(escapeStandsAlone);
  unsetenv("LC_ALL");  // a bare C locale: the back-end must still draw the glyphs
  unsetenv("LANG");
  unsetenv("LC_CTYPE");
  setenv("TERM", "xterm", 1);
  VideoReset();
  if (!StartTerminalScreen()) _exit(2);
  ConsoleWrite("\xC4\xDB\xB0 Hi");
  Video.Dirty = true;
  std::uint8_t keys[KeyBytes];
  for (std::uint8_t& key : keys) key = ConsoleReadKey();
  Platform().Screen->Shutdown();
  _exit(write(results, keys, sizeof keys) == static_cast<ssize_t>(sizeof keys) ? 0 : 3);
}

struct Pty {
  int Master = -1;
  std::string Output;

  // Reads the terminal's output until it holds the text; false if it never comes.
  bool WaitFor(const std::string& text) {
    while (Output.find(text) == std::string::npos) {
      if (!ReadSome()) return false;
    }
    return true;
  }
  bool ReadSome() {
    pollfd fd{Master, POLLIN, 0};
    if (poll(&fd, 1, 10'000) <= 0) return false;
    char buffer[4096];
    const ssize_t n = read(Master, buffer, sizeof buffer);
    if (n <= 0) return false;
    Output.append(buffer, static_cast<std::size_t>(n));
    return true;
  }
};

// The key bytes the child hands back, reading its terminal output meanwhile.
std::size_t ReadKeyBytes(Pty& pty, int results, std::uint8_t (&got)[KeyBytes]) {
  std::size_t have = 0;
  while (have < sizeof got) {
    pollfd fds[2] = {{results, POLLIN, 0}, {pty.Master, POLLIN, 0}};
    if (poll(fds, 2, 10'000) <= 0) break;
    if ((fds[1].revents & POLLIN) != 0) pty.ReadSome();  // keep the child's output flowing
    if ((fds[0].revents & POLLIN) == 0) continue;
    const ssize_t n = read(results, got + have, sizeof got - have);
    if (n <= 0) break;
    have += static_cast<std::size_t>(n);
  }
  return have;
}

// The child on a new pty of the given size; `results` is set to the pipe it hands its key
// bytes back on. The child's process id, or -1 when it could not start.
pid_t StartChild(Pty& pty, int& results, winsize size, bool escapeStandsAlone) {
  int ends[2];
  if (pipe(ends) != 0) return -1;
  const pid_t child = forkpty(&pty.Master, nullptr, nullptr, &size);
  if (child == 0) {
    close(ends[0]);
    RunChild(ends[1], escapeStandsAlone);
  }
  close(ends[1]);
  results = ends[0];
  return child;
}

// Types `keys` on the child's terminal: the child hands back the expected key bytes and
// ends with exit code 0 (killed first when it did not hand back every key).
void ExpectKeysThenEnd(Pty& pty, int results, pid_t child, const std::string& keys,
                       const std::uint8_t (&expected)[KeyBytes]) {
  ASSERT_EQ(write(pty.Master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  std::uint8_t got[KeyBytes] = {};
  const std::size_t have = ReadKeyBytes(pty, results, got);
  for (std::size_t i = 0; i < KeyBytes; ++i) EXPECT_EQ(got[i], expected[i]) << i;
  if (have != sizeof got) kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  close(results);
  close(pty.Master);
}

TEST(TerminalScreen, DrawsGlyphsAsksForRoomAndTurnsKeysIntoBiosKeystrokes) {
  Pty pty;
  int results = -1;
  const pid_t child = StartChild(pty, results, winsize{20, 60, 0, 0}, false);
  ASSERT_GE(child, 0);

  EXPECT_TRUE(pty.WaitFor("needs a terminal of at least 80 x 25;")) << pty.Output;
  EXPECT_TRUE(pty.WaitFor("one is 60 x 20.")) << pty.Output;
  winsize enough{25, 80, 0, 0};
  ioctl(pty.Master, TIOCSWINSZ, &enough);
  EXPECT_TRUE(pty.WaitFor("\u2500\u2588\u2591 Hi")) << pty.Output;

  // a, Up, Meta-q as ESC q, Enter, Backspace as DEL, then ESC and Meta-h typed at once.
  const std::uint8_t expected[KeyBytes] = {'a', 0, ScanUp, 0, AltScanCode('q'), 13, 8,
                                           27, 0, AltScanCode('h')};
  ExpectKeysThenEnd(pty, results, child, "a\x1bOA\x1bq\r\x7f\x1b\x1bh", expected);
}

// A chat ends on ESC: ESC and a letter typed at once are ESC and that letter, so the letter
// is text and no Alt key (a second chat, say). Keys that are no ESC pair stay as they are.
TEST(TerminalScreen, WhileEscapeStandsAloneEscapeAndALetterAreTwoKeys) {
  Pty pty;
  int results = -1;
  const pid_t child = StartChild(pty, results, winsize{25, 80, 0, 0}, true);
  ASSERT_GE(child, 0);
  ASSERT_TRUE(pty.WaitFor("\u2500\u2588\u2591 Hi")) << pty.Output;

  const std::uint8_t expected[KeyBytes] = {27, 'c', 0, ScanUp, 27, 27, 'h', 'x', 'y', 'z'};
  ExpectKeysThenEnd(pty, results, child, "\x1b" "c" "\x1bOA" "\x1b\x1bh" "xyz", expected);
}

}  // namespace
