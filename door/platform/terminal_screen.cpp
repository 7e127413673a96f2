// The terminal back-end: the local screen drawn on the host terminal with ncursesw, and the
// terminal's keys turned into BIOS keystrokes.

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <langinfo.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>

#include "door/platform/backends.h"
#include "door/platform/clock.h"
#include "door/platform/cp437.h"
#include "door/platform/keyboard.h"
#include "door/platform/screen.h"
#include "door/platform/speaker.h"

namespace {

// PC colour numbers (blue is 1, red is 4) in curses' order (red is 1, blue is 4).
constexpr short CursesColour[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// The glyphs need a UTF-8 locale; a bare C locale would show them as escapes. Only the
// character type is taken, so number formats stay the program's own.
void UseUtf8Locale() {
  std::setlocale(LC_CTYPE, "");
  if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");
}

// A resize that lands outside the idle wait's poll does not cut the wait short, so the wait
// would count as quiet and the key poll that hands out curses' KEY_RESIZE would be skipped.
// Curses' own handler stays in charge; this one in front of it remembers the signal and
// ends the wait (which may just be about to begin).
volatile sig_atomic_t ResizeSeen = 0;
struct sigaction CursesResizeAction;

void NoteResize(int signal) {
  ResizeSeen = 1;
  WakeIdleWait();
  if (CursesResizeAction.sa_handler != SIG_DFL && CursesResizeAction.sa_handler != SIG_IGN &&
      CursesResizeAction.sa_handler != nullptr) {
    CursesResizeAction.sa_handler(signal);
  }
}

void WatchResizes() {
  PrepareIdleWake();
  struct sigaction ours {};
  ours.sa_handler = NoteResize;
  sigemptyset(&ours.sa_mask);
  sigaction(SIGWINCH, &ours, &CursesResizeAction);
}

struct TerminalScreen final : ScreenBackend {
  bool Active = false;
  int Foregrounds = 0;  // 16, 8 (bright shown bold) or 0 (no colour)
  bool WasTooSmall = false;
  bool QuietAfterWait = false;  // set by a quiet idle wait, spent by the next key poll

  // Gives false when the terminal type is unknown (initscr would end the program instead).
  bool Start() {
    UseUtf8Locale();
    if (newterm(nullptr, stdout, stdin) == nullptr) return false;
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    meta(stdscr, TRUE);
    set_escdelay(25);  // a lone ESC must not hold up the key wait
    WatchResizes();
    StartColours();
    Active = true;
    return true;
  }

  void StartColours() {
    if (!has_colors() || start_color() == ERR) return;
    Foregrounds = COLORS >= 16 && COLOR_PAIRS >= 8 * 16 ? 16 : 8;
    if (COLOR_PAIRS < 8 * Foregrounds) {
      Foregrounds = 0;
      return;
    }
    // Pair 0 cannot be changed, so light grey on black (the normal attribute) is pair 0.
    assume_default_colors(COLOR_WHITE, COLOR_BLACK);
    for (int background = 0; background < 8; ++background) {
      for (int foreground = 0; foreground < Foregrounds; ++foreground) {
        const short pair = Pair(foreground, background);
        if (pair == 0) continue;
        const short fg = static_cast<short>(CursesColour[foreground & 7] + (foreground & 8));
        init_pair(pair, fg, CursesColour[background]);
      }
    }
  }

  short Pair(int foreground, int background) const {
    return static_cast<short>(background * Foregrounds + (foreground ^ 7));
  }

  void Cell(cchar_t& cell, std::uint8_t character, std::uint8_t attribute) const {
    const wchar_t glyph[2] = {static_cast<wchar_t>(Cp437ToUnicode(character)), L'\0'};
    const int foreground = attribute & 0x0F, background = (attribute >> 4) & 7;
    attr_t attrs = (attribute & 0x80) != 0 ? A_BLINK : A_NORMAL;
    short pair = 0;
    if (Foregrounds == 16) {
      pair = Pair(foreground, background);
    } else {
      if ((foreground & 8) != 0) attrs |= A_BOLD;
      if (Foregrounds == 8) pair = Pair(foreground & 7, background);
      else if (background != 0) attrs |= A_REVERSE;
    }
    setcchar(&cell, glyph, attrs, pair, nullptr);
  }

  void DrawCells(const VideoAdapter& video) {
    cchar_t cell;
    for (int row = 0; row < video.Rows; ++row) {
      for (int column = 0; column < ScreenColumns; ++column) {
        const std::size_t at = static_cast<std::size_t>((row * ScreenColumns + column) * 2);
        Cell(cell, video.Memory[at], video.Memory[at + 1]);
        mvadd_wch(row, column, &cell);
      }
    }
    const bool hidden = (video.CursorStart & 0x20) != 0;
    curs_set(hidden ? 0 : 1);
    move(video.CursorRow, video.CursorColumn);
  }

  // Word-wrapped, so that even a narrow terminal shows all of it.
  static void DrawTooSmall(int rows) {
    erase();
    curs_set(0);
    const std::string message = "The local screen needs a terminal of at least 80 x " +
                                std::to_string(rows) + "; this one is " + std::to_string(COLS) +
                                " x " + std::to_string(LINES) +
                                ". Enlarge it and the screen comes back; the door goes on meanwhile.";
    const std::size_t width = static_cast<std::size_t>(COLS > 0 ? COLS : 1);
    std::size_t from = 0;
    for (int line = 0; line < LINES && from < message.size(); ++line) {
      std::size_t to = std::min(from + width, message.size());
      const std::size_t space = message.rfind(' ', to);
      if (to < message.size() && space != std::string::npos && space > from) to = space;
      mvaddnstr(line, 0, message.c_str() + from, static_cast<int>(to - from));
      from = to < message.size() && message[to] == ' ' ? to + 1 : to;
    }
  }

  void Present(const VideoAdapter& video) override {
    if (!Active) return;
    const bool tooSmall = COLS < ScreenColumns || LINES < video.Rows;
    if (tooSmall != WasTooSmall) erase();
    WasTooSmall = tooSmall;
    if (tooSmall) DrawTooSmall(video.Rows);
    else DrawCells(video);
    refresh();
  }

  static std::uint8_t ScanFor(int key) {
    switch (key) {
      case KEY_UP: return ScanUp;
      case KEY_DOWN: return ScanDown;
      case KEY_LEFT: return ScanLeft;
      case KEY_RIGHT: return ScanRight;
      case KEY_HOME: return ScanHome;
      case KEY_END: return ScanEnd;
      case KEY_PPAGE: return ScanPageUp;
      case KEY_NPAGE: return ScanPageDown;
      case KEY_IC: return ScanInsert;
      case KEY_DC: return ScanDelete;
      default: break;
    }
    if (key >= KEY_F(1) && key <= KEY_F(10)) return static_cast<std::uint8_t>(ScanF1 + key - KEY_F(1));
    return 0;
  }

  static void PushFunctionKey(wint_t key) {
    if (key == KEY_RESIZE) Video.Dirty = true;  // drawn afresh at the next idle pass
    else if (key == KEY_ENTER) KeyboardPush(Keystroke(13));
    else if (key == KEY_BACKSPACE) KeyboardPush(Keystroke(8));
    else if (const std::uint8_t scan = ScanFor(static_cast<int>(key)); scan != 0)
      KeyboardPush(ExtendedKey(scan));
  }

  static void PushCharacter(wint_t typed) {
    if (typed == 127) typed = 8;  // most terminals send DEL for Backspace
    if (typed == 0) {
      KeyboardPush(ExtendedKey(3));  // Ctrl-@, as the BIOS gives it
      return;
    }
    if (const auto byte = UnicodeToCp437(static_cast<char32_t>(typed))) KeyboardPush(Keystroke(*byte));
  }

  // ESC then a letter at once is Meta sent as a prefix: Alt plus that letter. An ESC that a
  // second ESC follows stood alone (ESC, then Alt-H typed quickly), and the second one may
  // lead an Alt-letter in its turn.
  static void PushAfterEscape() {
    wint_t next = 0;
    int got = wget_wch(stdscr, &next);
    while (got == OK && next == 27) {
      KeyboardPush(Keystroke(27));
      got = wget_wch(stdscr, &next);
    }
    if (got == OK && next < 128 && AltScanCode(static_cast<char>(next)) != 0) {
      KeyboardPush(ExtendedKey(AltScanCode(static_cast<char>(next))));
      return;
    }
    KeyboardPush(Keystroke(27));
    if (got == OK) PushCharacter(next);
    else if (got == KEY_CODE_YES) PushFunctionKey(next);
  }

  void PollKeys() override {
    if (!Active) return;
    if (QuietAfterWait && !ResizeSeen) {  // the wait found no key; asking costs a syscall
      QuietAfterWait = false;
      return;
    }
    QuietAfterWait = false;
    ResizeSeen = 0;
    wint_t key = 0;
    for (int got; (got = wget_wch(stdscr, &key)) != ERR;) {
      if (got == KEY_CODE_YES) PushFunctionKey(key);
      else if (key == 27 && EscapeStandsAlone()) KeyboardPush(Keystroke(27));
      else if (key == 27) PushAfterEscape();
      else PushCharacter(key);
    }
  }

  int KeyDescriptor() const override { return Active ? STDIN_FILENO : -1; }
  void AfterIdleWait(bool keysMayWait) override { QuietAfterWait = !keysMayWait; }
  bool Drawing() const override { return Active; }

  void Suspend() override {
    if (!Active) return;
    def_prog_mode();
    endwin();
  }

  void Resume() override {
    if (!Active) return;
    reset_prog_mode();
    clearok(curscr, TRUE);  // the child left the terminal in any state
    refresh();
    Video.Dirty = true;
  }

  void Shutdown() override {
    if (!Active) return;
    Active = false;
    endwin();
  }
};

TerminalScreen Terminal;

}  // namespace

bool StartTerminalScreen() {
  if (Terminal.Active) return true;
  if (Platform().Screen->Drawing()) return true;  // a screen that draws already (tests) stays
  if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) return false;
  if (!Terminal.Start()) return false;
  static const bool restoresAtExit =  // also for ends that bypass the program's end path
      std::atexit([] { Terminal.Shutdown(); }) == 0;
  static_cast<void>(restoresAtExit);
  auto backends = Platform();
  backends.Screen = &Terminal;
  UsePlatformBackends(backends);
  HostSpeakerOnTerminal();
  return true;
}
