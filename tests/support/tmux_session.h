#pragma once
// A tmux server of the test's own: the sysop's terminal in end-to-end tests. Keys go in with
// send-keys (Alt-letters as tmux sends Meta) and the screen is read with capture-pane.

#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "tests/support/pty_terminal.h"

// The output of a command, or "" when it could not run.
inline std::string CommandOutput(const std::string& command) {
  std::string text;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    std::array<char, 4096> buffer{};
    for (std::size_t n; (n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) text.append(buffer.data(), n);
    pclose(pipe);
  }
  return text;
}

struct Tmux {
  std::string Socket = "astrolux-sysop-" + std::to_string(getpid());
  ~Tmux() { Run("kill-server"); }
  std::string Run(const std::string& arguments) const {
    return CommandOutput("tmux -L '" + Socket + "' " + arguments + " 2>/dev/null");
  }
  std::string Screen() const { return Run("capture-pane -p"); }
  void Keys(const std::string& keys) const { Run("send-keys " + keys); }
};

// Reads the caller's side until `seen` holds, or the deadline passes.
template <typename Seen>
bool Until(PtyTerminal& caller, Seen seen, std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < end) {
    caller.ReadAvailable();
    if (seen()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

inline bool Holds(const std::string& screen, const std::string& text) {
  return screen.find(text) != std::string::npos;
}
