#include "ansi/ansi_sequence.h"

#include <string_view>

#include "ansi/ansi_music.h"
#include "ansi/ansi_terminal.h"
#include "door/platform/screen.h"

namespace {

constexpr char MusicEnd = 14;  // Ctrl-N
constexpr int Blink = 128;
// Cursor moves are checked against an 80 x 25 screen; the console ignores the rest.
constexpr int LastColumn = 80;
constexpr int LastRow = 25;

bool DigitAt(std::string_view sequence, std::size_t at) {
  return at < sequence.size() && sequence[at] >= '0' && sequence[at] <= '9';
}

// A number of at most two digits at position at, which moves onto its last digit; a third
// digit starts the next number. Without a digit there: the fallback.
std::int16_t ReadNumber(std::string_view sequence, std::size_t& at, std::int16_t fallback) {
  if (!DigitAt(sequence, at)) return fallback;
  int number = sequence[at] - '0';
  if (DigitAt(sequence, at + 1)) {
    ++at;
    number = number * 10 + (sequence[at] - '0');
  }
  return static_cast<std::int16_t>(number);
}

// The count of a cursor move, right after the "[".
std::int16_t MoveCount(std::string_view sequence) {
  std::size_t at = 1;
  return ReadNumber(sequence, at, 1);
}

// Moves that would leave the screen are not made at all; nothing is clamped.
void CursorForward(int n) {
  if (ConsoleWhereX() + n <= LastColumn) ConsoleGotoXY(ConsoleWhereX() + n, ConsoleWhereY());
}
void CursorBack(int n) {
  if (ConsoleWhereX() - n >= 1) ConsoleGotoXY(ConsoleWhereX() - n, ConsoleWhereY());
}
void CursorUp(int n) {
  if (ConsoleWhereY() - n >= 1) ConsoleGotoXY(ConsoleWhereX(), ConsoleWhereY() - n);
}
void CursorDown(int n) {
  if (ConsoleWhereY() + n <= LastRow) ConsoleGotoXY(ConsoleWhereX(), ConsoleWhereY() + n);
}

// Row at the second character; column behind the row's digits and one separator, if that is
// still before the final character.
void CursorPosition(std::string_view sequence) {
  std::size_t at = 1;
  const bool rowWritten = DigitAt(sequence, at);
  const std::int16_t row = ReadNumber(sequence, at, 1);
  std::size_t columnAt = rowWritten ? at + 2 : at + 1;
  const std::int16_t column = columnAt + 1 < sequence.size() ? ReadNumber(sequence, columnAt, 1) : 1;
  ConsoleGotoXY(column, row);
}

void SaveCursor() {
  AnsiTerminal.SavedColumn = static_cast<std::uint16_t>(ConsoleWhereX());
  AnsiTerminal.SavedRow = static_cast<std::uint16_t>(ConsoleWhereY());
}

void RestoreCursor() { ConsoleGotoXY(AnsiTerminal.SavedColumn, AnsiTerminal.SavedRow); }

int Bright(std::int16_t index) { return BrightColours[static_cast<std::size_t>(index)]; }
int Normal(std::int16_t index) { return NormalColours[static_cast<std::size_t>(index)]; }

// Each step sets the colour in turn, so a later step wins over an earlier one.
void FinishColourSequence() {
  AnsiTerminalState& t = AnsiTerminal;
  if (t.ResetSeen) {
    if (!t.ForegroundGiven && !t.BackgroundGiven) {
      ConsoleSetTextColour(7);
      ConsoleSetBackground(0);
      t.CurrentForeground = 7;
    }
    if (t.BackgroundGiven && !t.ForegroundGiven) {
      ConsoleSetTextColour(7);
      t.CurrentForeground = 7;
    }
    if (t.BoldOn && !t.ForegroundGiven) ConsoleSetTextColour(Bright(t.CurrentForeground));
    if (t.BlinkOn && !t.ForegroundGiven) ConsoleSetTextColour(Normal(t.CurrentForeground) + Blink);
    if (t.BlinkOn && t.BoldOn && !t.ForegroundGiven) {
      ConsoleSetTextColour(Bright(t.CurrentForeground) + Blink);
    }
    if (t.ForegroundGiven && !t.BackgroundGiven) ConsoleSetBackground(0);
  }
  if (!t.AttributeGiven) ConsoleSetTextColour(Bright(t.CurrentForeground));
  if (t.BoldOn && !t.ForegroundGiven) ConsoleSetTextColour(Bright(t.CurrentForeground));
  t.ResetSeen = false;
  t.AttributeGiven = false;
  t.ForegroundGiven = false;
  t.BackgroundGiven = false;
}

// Every number up to the final character is one parameter; other characters are skipped.
void ColourSequence(std::string_view sequence) {
  for (std::size_t at = 1; at + 1 < sequence.size(); ++at) {
    if (DigitAt(sequence, at)) AnsiApplyAttribute(ReadNumber(sequence, at, 0));
  }
  FinishColourSequence();
}

// The "[", the byte after it and the closing Ctrl-N are not music.
void MusicSequence(std::string_view sequence) {
  AnsiPlayMusic(sequence.size() > 3 ? sequence.substr(2, sequence.size() - 3) : std::string_view());
}

// Only a sequence cut at 255 characters, its final character lost, comes here.
void ShowAsText(std::string_view sequence) {
  ConsoleWrite(sequence);
  ConsoleWriteLineEnd();
}

}  // namespace

void AnsiExecute(const Text255& sequence) {
  const std::string_view text = sequence.View();
  switch (text.empty() ? '\0' : text.back()) {
    case 'K': case 'k': ConsoleClearToEndOfLine(); return;
    case 's': SaveCursor(); return;
    case 'u': RestoreCursor(); return;
    case 'm': case 'J': ColourSequence(text); return;
    case MusicEnd: MusicSequence(text); return;
    case 'C': CursorForward(MoveCount(text)); return;
    case 'D': CursorBack(MoveCount(text)); return;
    case 'A': CursorUp(MoveCount(text)); return;
    case 'B': CursorDown(MoveCount(text)); return;
    case 'H': case 'f': CursorPosition(text); return;
    default: ShowAsText(text); return;
  }
}

void AnsiApplyAttribute(std::int16_t n) {
  AnsiTerminalState& t = AnsiTerminal;
  if (n == 0) {
    t.BlinkOn = false;
    t.BoldOn = false;
    t.ResetSeen = true;
    t.AttributeGiven = true;
  } else if (n == 1) {
    t.BoldOn = true;
  } else if (n == 2) {
    ConsoleClearWindow();
    t.AttributeGiven = true;
  } else if (n == 5) {
    t.BlinkOn = true;
    t.AttributeGiven = true;
  } else if (n >= 30 && n <= 37) {
    t.AttributeGiven = true;
    t.ForegroundGiven = true;
    t.CurrentForeground = static_cast<std::int16_t>(n - 30);
    const int colour = t.BoldOn ? Bright(t.CurrentForeground) : Normal(t.CurrentForeground);
    ConsoleSetTextColour(colour + (t.BlinkOn ? Blink : 0));
  } else if (n >= 40 && n <= 47) {
    t.AttributeGiven = true;
    t.BackgroundGiven = true;
    ConsoleSetBackground(Normal(static_cast<std::int16_t>(n - 40)));
  }
}
