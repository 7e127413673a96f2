/*
 * Runs a program on a pseudo-terminal, or takes over descriptors already open, and keeps what it
 * prints on a libvterm screen that can be read back as text and colours. Output takes one path:
 * Pump reads Master, Incoming may translate the bytes, and Feed records them and passes them to
 * the emulator. Nothing reads in the background, so the screen is only as new as the last Pump.
 * Keys go the other way, through Outgoing. Start or Attach comes first; a Master of -1 means there
 * is no more output to read.
 */
#include "tests/support/pty_terminal.h"

#include "door/platform/cp437.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

extern char** environ;

namespace {

// Cuts the code point into six-bit groups, each in a byte marked 80h, behind a lead byte that
// tells the length: 2551h becomes E2 95 91.
void AppendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

int PaletteIndex(const VTermColor& colour, bool foreground) {
  // Asked first, because a libvterm default colour also carries an indexed or RGB value and would
  // pass for an ordinary one below.
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) return -1;
  if (VTERM_COLOR_IS_INDEXED(&colour)) return colour.indexed.idx;
  return -2;  // direct RGB, which the programs under test do not send
}

// Variables that would override what the pty tells the program about itself.
bool Overridden(std::string_view entry) {
  for (std::string_view name : {"TERM=", "LANG=", "LC_ALL=", "LC_CTYPE=", "LINES=", "COLUMNS="}) {
    if (entry.starts_with(name)) return true;
  }
  return false;
}

using Clock = std::chrono::steady_clock;

int MillisecondsLeft(Clock::time_point end) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
  // Never negative, because poll takes a negative timeout as a wait without end; WaitForExit also
  // relies on exactly 0 meaning that time is up.
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

}  // namespace

// libvterm calls plain functions, so the terminal object travels along as the user pointer the
// constructor registers. The object must therefore stay at the same address as long as its
// emulator lives.
struct PtyTerminalCallbacks {
  // The emulated terminal's answers to queries go back to the program, as a real one's do.
  static void Reply(const char* bytes, std::size_t size, void* user) {
    auto* terminal = static_cast<PtyTerminal*>(user);
    const int keys = terminal->KeysDescriptor();
    if (keys >= 0) static_cast<void>(write(keys, bytes, size));
  }
  static int SetProperty(VTermProp property, VTermValue* value, void* user) {
    if (property == VTERM_PROP_ALTSCREEN) static_cast<PtyTerminal*>(user)->InAlternateScreen = value->boolean != 0;
    return 1;
  }
};

PtyTerminal::PtyTerminal(int rows, int columns) : RowCount(rows), ColumnCount(columns) {
  Term = vterm_new(rows, columns);
  vterm_set_utf8(Term, 1);
  vterm_output_set_callback(Term, &PtyTerminalCallbacks::Reply, this);
  Screen = vterm_obtain_screen(Term);
  // Static because libvterm keeps the pointer to this table, not a copy of it.
  static const VTermScreenCallbacks callbacks = {
      .damage = nullptr,
      .moverect = nullptr,
      .movecursor = nullptr,
      .settermprop = &PtyTerminalCallbacks::SetProperty,
      .bell = nullptr,
      .resize = nullptr,
      .sb_pushline = nullptr,
      .sb_popline = nullptr,
  };
  vterm_screen_set_callbacks(Screen, &callbacks, this);
  // libvterm keeps a second screen buffer only when asked to; a program's switch to the alternate
  // screen depends on it.
  vterm_screen_enable_altscreen(Screen, 1);
  vterm_screen_reset(Screen, 1);
}

PtyTerminal::~PtyTerminal() {
  // Once ExitStatus is set the child has been reaped and its number may belong to another process,
  // so it must not be signalled.
  if (Child > 0 && !ExitStatus) {
    kill(Child, SIGKILL);
    int status = 0;
    waitpid(Child, &status, 0);
  }
  if (Master >= 0) close(Master);
  if (Keys >= 0) close(Keys);
  vterm_free(Term);
}

bool PtyTerminal::Start(const std::vector<std::string>& argv, const std::filesystem::path& directory,
                        const std::vector<std::string>& extra) {
  // Child stays set after the program has ended, so one object starts one program only.
  if (argv.empty() || Child > 0) return false;
  // Everything the child needs is built before the fork.
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!Overridden(*entry)) environment.emplace_back(*entry);
  }
  environment.emplace_back("TERM=xterm-256color");
  environment.emplace_back("LANG=C.UTF-8");
  environment.insert(environment.end(), extra.begin(), extra.end());
  std::vector<char*> envp, args;
  // The pointers lead into the strings of `environment`, so they are gathered after the last
  // insertion: a growing vector would move the strings away from under them.
  for (auto& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::vector<std::string> argvCopy = argv;
  for (auto& argument : argvCopy) args.push_back(argument.data());
  args.push_back(nullptr);
  const std::string where = directory.string();

  winsize size{};
  size.ws_row = static_cast<unsigned short>(RowCount);
  size.ws_col = static_cast<unsigned short>(ColumnCount);
  // The size goes in with the fork, so the program finds the right window from its first query on.
  const pid_t child = forkpty(&Master, nullptr, nullptr, &size);
  if (child < 0) return false;
  if (child == 0) {
    // Start has already returned true in the parent by the time either call fails; the failure
    // shows only as exit code 126 (directory) or 127 (program). execve does not search PATH, and a
    // relative program path counts from the new directory. _exit keeps the child from flushing the
    // parent's copied stdio buffers.
    if (chdir(where.c_str()) != 0) _exit(126);
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  Child = child;
  // Otherwise a program started later would hold a copy, and closing Master here would not hang up
  // the line.
  fcntl(Master, F_SETFD, FD_CLOEXEC);
  return true;
}

bool PtyTerminal::Attach(int master, pid_t program) {
  // On false the descriptor remains the caller's; on true this object closes it.
  if (Master >= 0 || Child > 0 || master < 0) return false;
  Master = master;
  Child = program;
  fcntl(Master, F_SETFD, FD_CLOEXEC);
  return true;
}

bool PtyTerminal::Attach(int readFd, pid_t program, int writeFd) {
  // The checks on the writing side come before the inner Attach, so a refusal leaves both
  // descriptors with the caller.
  if (Keys >= 0 || writeFd < 0 || !Attach(readFd, program)) return false;
  Keys = writeFd;
  fcntl(Keys, F_SETFD, FD_CLOEXEC);
  return true;
}

void PtyTerminal::HangUp() {
  if (Master >= 0) close(Master);
  if (Keys >= 0) close(Keys);
  // Child is kept, so WaitForExit can still collect how the program took the hang-up.
  Master = Keys = -1;
}

void PtyTerminal::SendKeys(std::string_view keys) {
  const std::string encoded = Outgoing ? Outgoing(keys) : std::string(keys);
  std::string_view bytes = encoded;
  // A write may take only part of the keys, so the rest goes round again. An error other than an
  // interruption drops what is left without a word to the caller.
  while (!bytes.empty() && KeysDescriptor() >= 0) {
    const ssize_t n = write(KeysDescriptor(), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void PtyTerminal::Resize(int rows, int columns) {
  RowCount = rows;
  ColumnCount = columns;
  vterm_set_size(Term, rows, columns);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  // On a pty the kernel tells the foreground programs with SIGWINCH, by which time the emulator
  // has the new size for their redraw. On a socket or pipe the call fails, and that is ignored.
  if (Master >= 0) ioctl(Master, TIOCSWINSZ, &size);
}

void PtyTerminal::Feed(const char* bytes, std::size_t size) {
  // Both records take the bytes as they were before the CP437 conversion, but after Incoming.
  OutputBytes += size;
  Received.append(bytes, size);
  if (Cp437) {
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
      const auto byte = static_cast<std::uint8_t>(bytes[i]);
      if (byte < 0x80) {
        text += static_cast<char>(byte);
        continue;
      }
      // The emulator reads UTF-8, where a lone high byte would be malformed. Two bytes do below
      // 800h and three above: 81h is U+00FC and becomes C3 BC, B0h is U+2591 and becomes E2 96 91.
      const char32_t c = Cp437ToUnicode(byte);  // all of them above 7Fh lie below 10000h
      if (c < 0x800) {
        text += static_cast<char>(0xC0 | (c >> 6));
      } else {
        text += static_cast<char>(0xE0 | (c >> 12));
        text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      }
      text += static_cast<char>(0x80 | (c & 0x3F));
    }
    vterm_input_write(Term, text.data(), text.size());
    vterm_screen_flush_damage(Screen);
    return;
  }
  vterm_input_write(Term, bytes, size);
  vterm_screen_flush_damage(Screen);
}

void PtyTerminal::ReadAvailable() {
  // At most 64 reads of 8192 bytes, 512 KiB in all, so a program that prints without pause cannot
  // keep the caller here.
  for (int i = 0; i < 64 && Master >= 0; ++i) {
    pollfd descriptor{Master, POLLIN, 0};
    if (poll(&descriptor, 1, 0) <= 0 || !Pump(0)) return;
  }
}

// True means the output is still open, not that something came: a timeout and an interrupted call
// give true as well.
bool PtyTerminal::Pump(int timeoutMs) {
  if (Master < 0) return false;
  pollfd descriptor{Master, POLLIN, 0};
  const int ready = poll(&descriptor, 1, timeoutMs);
  if (ready < 0) return errno == EINTR;
  if (ready == 0) return true;
  char buffer[8192];
  const ssize_t n = read(Master, buffer, sizeof buffer);
  if (n > 0) {
    if (Incoming) {
      const std::string shown = Incoming(std::string_view(buffer, static_cast<std::size_t>(n)));
      Feed(shown.data(), shown.size());
    } else {
      Feed(buffer, static_cast<std::size_t>(n));
    }
    return true;
  }
  // Neither of these is the end of the output. A read of 0, as a socket or pipe gives once its far
  // end is closed, goes on to the close below.
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  // EIO: every process holding the program's side has closed it.
  close(Master);
  Master = -1;
  return false;
}

bool PtyTerminal::WaitForText(std::string_view text, std::chrono::milliseconds deadline) {
  // Rows are joined by line breaks, so a text that wraps from one row to the next is not found.
  return WaitUntil([&] { return ScreenText().find(text) != std::string::npos; }, deadline);
}

bool PtyTerminal::WaitForPrompt(std::string_view text, std::chrono::milliseconds deadline) {
  // Looks at the whole row of the cursor, so the text may also stand after the cursor.
  return WaitUntil([&] { return Row(CursorRow()).find(text) != std::string::npos; }, deadline);
}

int PtyTerminal::CursorColumn() const {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(Term), &position);
  return position.col;
}

int PtyTerminal::CursorRow() const {
  VTermPos position{};
  vterm_state_get_cursorpos(vterm_obtain_state(Term), &position);
  return position.row;
}

std::optional<int> PtyTerminal::WaitForExit(std::chrono::milliseconds deadline) {
  if (ExitStatus || Child <= 0) return ExitStatus;
  const auto end = Clock::now() + deadline;
  for (;;) {
    // Reading goes on during the wait, since a program blocked on a full terminal could never
    // exit. Slices of at most 50 ms let the exit be noticed even when another process keeps the
    // output open and silent.
    const bool open = Pump(std::min(MillisecondsLeft(end), 50));
    int status = 0;
    if (waitpid(Child, &status, WNOHANG) == Child) {
      // The raw waitpid status, not the exit code: a plain exit with 127 is kept as 7F00h. Later
      // calls give it again without waiting.
      ExitStatus = status;
      // The last output may still lie in the line after the exit. Pump also gives true when
      // nothing came, so it is the poll that ends this loop.
      while (Pump(0) && Master >= 0) {
        pollfd descriptor{Master, POLLIN, 0};
        if (poll(&descriptor, 1, 0) <= 0) break;
      }
      return ExitStatus;
    }
    if (MillisecondsLeft(end) == 0) return std::nullopt;
    if (!open) usleep(10'000);  // the output is closed; only the reaping is left
  }
}

TerminalCell PtyTerminal::Cell(int row, int column) const {
  TerminalCell result;
  VTermScreenCell cell{};
  // A position off the screen gives the default cell instead of an error.
  if (vterm_screen_get_cell(Screen, VTermPos{row, column}, &cell) == 0) return result;
  if (cell.chars[0] == 0) result.Text.push_back(' ');
  else if (cell.chars[0] != static_cast<std::uint32_t>(-1)) {  // -1: right half of a wide glyph
    // One cell may hold a base character and its combining marks; a zero ends the list.
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) AppendUtf8(result.Text, cell.chars[i]);
  }
  result.Foreground = PaletteIndex(cell.fg, true);
  result.Background = PaletteIndex(cell.bg, false);
  result.Bold = cell.attrs.bold != 0;
  result.Blink = cell.attrs.blink != 0;
  result.Reverse = cell.attrs.reverse != 0;
  return result;
}

std::string PtyTerminal::Row(int row) const {
  std::string text;
  // Blank cells count as spaces, so the row keeps its full width. The text is UTF-8: an offset in
  // it equals the column only while the cells before it are ASCII.
  for (int column = 0; column < ColumnCount; ++column) text += Cell(row, column).Text;
  return text;
}

std::string PtyTerminal::ScreenText() const {
  std::string text;
  for (int row = 0; row < RowCount; ++row) {
    if (row > 0) text += '\n';
    text += Row(row);
  }
  return text;
}
