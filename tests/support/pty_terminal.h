#pragma once
// A program run on a pseudo-terminal, its output shown on an emulated terminal (libvterm)
// that plays the user's screen: end-to-end tests type keys and read what a person would see.

#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

// One cell of the emulated screen. Colours are palette indexes, -1 for the default colour.
struct TerminalCell {
  std::string Text;  // UTF-8, a space for an empty cell
  int Foreground = -1;
  int Background = -1;
  bool Bold = false;
  bool Blink = false;
  bool Reverse = false;
};

class PtyTerminal {
 public:
  PtyTerminal(int rows, int columns);
  ~PtyTerminal();  // kills a program still running
  PtyTerminal(const PtyTerminal&) = delete;
  PtyTerminal& operator=(const PtyTerminal&) = delete;

  // The environment: this process's, with TERM=xterm-256color and LANG=C.UTF-8 (LC_ALL
  // removed so that LANG counts), then `extra` entries ("NAME=value") on top.
  bool Start(const std::vector<std::string>& argv, const std::filesystem::path& directory,
             const std::vector<std::string>& extra = {});
  // Plays the far end of a pty the test opened itself (openpty) instead of starting a program:
  // the terminal takes the master descriptor over and closes it in the end. A program
  // started elsewhere on the other side may be named, so that WaitForExit waits for it and
  // the destructor ends it. False when the terminal already has a pty.
  bool Attach(int master, pid_t program = -1);
  // Plays the far end of two pipes instead: the program's output is read from `readFd`, the
  // keys go to `writeFd`. The terminal takes both over and closes both in the end.
  bool Attach(int readFd, pid_t program, int writeFd);
  // Closes this side of the line (the pty, or both pipes), as a caller hanging up: the
  // other side sees the hang-up.
  void HangUp();

  void SendKeys(std::string_view bytes);
  // For a caller who speaks a protocol on the line (telnet): what arrives passes `incoming`
  // before the terminal shows it, and typed keys pass `outgoing` before they go out.
  using Filter = std::function<std::string(std::string_view)>;
  void UseFilters(Filter incoming, Filter outgoing) {
    Incoming = std::move(incoming);
    Outgoing = std::move(outgoing);
  }
  // The terminal of a BBS caller: bytes above 7Fh are code page 437 characters, not UTF-8.
  void SpeakCp437() { Cp437 = true; }
  // Sets the pty's size (the program gets SIGWINCH) and the emulated screen's.
  void Resize(int rows, int columns);

  // Reads whatever output is there now, without waiting.
  void ReadAvailable();
  // Reads the program's output until the text is on the screen; false once the deadline
  // passes or the program ends without showing it.
  bool WaitForText(std::string_view text,
                   std::chrono::milliseconds deadline = std::chrono::seconds(10));
  // The same for the line the cursor stands on: a prompt that is waiting now, not one
  // still on the screen from before.
  bool WaitForPrompt(std::string_view text,
                     std::chrono::milliseconds deadline = std::chrono::seconds(10));
  // Reads the output to the end; the waitpid status, or nothing if the deadline passed.
  std::optional<int> WaitForExit(std::chrono::milliseconds deadline = std::chrono::seconds(10));

  int Rows() const { return RowCount; }
  int Columns() const { return ColumnCount; }
  std::string Row(int row) const;  // 0-based, full width, UTF-8
  std::string ScreenText() const;  // the rows joined with '\n'
  int CursorRow() const;
  int CursorColumn() const;
  // Every byte of output read so far: a test that answered a prompt waits for more than
  // this before it reads the next one, so an answer is never given twice.
  std::size_t BytesSeen() const { return OutputBytes; }
  // Those bytes themselves (past the incoming filter), for tests of the exact output.
  const std::string& BytesReceived() const { return Received; }
  // Reads output until the program ends, the deadline passes, or `seen` holds.
  template <typename Seen>
  bool WaitFor(Seen seen, std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
    return WaitUntil(seen, deadline);
  }
  TerminalCell Cell(int row, int column) const;
  bool AlternateScreen() const { return InAlternateScreen; }
  int MasterDescriptor() const { return Master; }
  pid_t ProcessId() const { return Child; }

 private:
  bool Pump(int timeoutMs);  // false when the program's side is closed
  template <typename Seen>
  bool WaitUntil(Seen seen, std::chrono::milliseconds deadline);
  void Feed(const char* bytes, std::size_t size);
  int KeysDescriptor() const { return Keys >= 0 ? Keys : Master; }
  friend struct PtyTerminalCallbacks;

  int RowCount, ColumnCount;
  VTerm* Term = nullptr;
  VTermScreen* Screen = nullptr;
  int Master = -1;
  int Keys = -1;  // where typed keys go when the line is two pipes; else the pty's master
  pid_t Child = -1;
  std::optional<int> ExitStatus;
  bool InAlternateScreen = false;
  std::size_t OutputBytes = 0;
  std::string Received;
  bool Cp437 = false;
  Filter Incoming, Outgoing;
};

template <typename Seen>
bool PtyTerminal::WaitUntil(Seen seen, std::chrono::milliseconds deadline) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    if (seen()) return true;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !Pump(static_cast<int>(std::min<long long>(left.count(), 100)))) {
      return seen();
    }
  }
}
