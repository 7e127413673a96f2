#include "ansi/ansi_sequence.h"

#include "ansi/ansi_music.h"
#include "door/platform/screen.h"

namespace {

AnsiPen Pen;

// What the parameters of one colour sequence gave; it lives for that sequence only.
struct ColourSequenceFlags {
  bool ResetSeen = false;
  bool AttributeGiven = false;
  bool ForegroundGiven = false;
  bool BackgroundGiven = false;
};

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
  Pen.SavedColumn = static_cast<std::uint16_t>(ConsoleWhereX());
  Pen.SavedRow = static_cast<std::uint16_t>(ConsoleWhereY());
}

void RestoreCursor() { ConsoleGotoXY(Pen.SavedColumn, Pen.SavedRow); }

int Bright(std::int16_t index) { return BrightColours[static_cast<std::size_t>(index)]; }
int Normal(std::int16_t index) { return NormalColours[static_cast<std::size_t>(index)]; }

// One parameter of a colour sequence. Without Clears, a 2 is left to the caller, so that
// nothing is called.
template <bool Clears = true>
[[gnu::always_inline]] inline void AnsiApplyAttribute(ColourSequenceFlags& g, int n) {
  AnsiPen& p = Pen;
  switch (n) {
    case 0:
      p.BlinkOn = false;
      p.BoldOn = false;
      g.ResetSeen = true;
      g.AttributeGiven = true;
      return;
    case 1: p.BoldOn = true; return;
    case 2:
      if constexpr (Clears) {
        ConsoleClearWindow();
        g.AttributeGiven = true;
      }
      return;
    case 5:
      p.BlinkOn = true;
      g.AttributeGiven = true;
      return;
    case 30: case 31: case 32: case 33: case 34: case 35: case 36: case 37: {
      g.AttributeGiven = true;
      g.ForegroundGiven = true;
      p.CurrentForeground = static_cast<std::int16_t>(n - 30);
      const int colour = p.BoldOn ? Bright(p.CurrentForeground) : Normal(p.CurrentForeground);
      ConsoleSetTextColour(colour + (p.BlinkOn ? Blink : 0));
      return;
    }
    case 40: case 41: case 42: case 43: case 44: case 45: case 46: case 47:
      g.AttributeGiven = true;
      g.BackgroundGiven = true;
      ConsoleSetBackground(Normal(static_cast<std::int16_t>(n - 40)));
      return;
    default: return;
  }
}

// Each step sets the colour in turn, so a later step wins over an earlier one.
[[gnu::always_inline]] inline void FinishColourSequence(const ColourSequenceFlags& g) {
  AnsiPen& p = Pen;
  // The common case, a foreground without a reset, sets nothing more.
  if (g.ForegroundGiven && !g.ResetSeen) return;
  if (g.ResetSeen) {
    if (!g.ForegroundGiven && !g.BackgroundGiven) {
      ConsoleSetTextColour(7);
      ConsoleSetBackground(0);
      p.CurrentForeground = 7;
    }
    if (g.BackgroundGiven && !g.ForegroundGiven) {
      ConsoleSetTextColour(7);
      p.CurrentForeground = 7;
    }
    if (p.BoldOn && !g.ForegroundGiven) ConsoleSetTextColour(Bright(p.CurrentForeground));
    if (p.BlinkOn && !g.ForegroundGiven) ConsoleSetTextColour(Normal(p.CurrentForeground) + Blink);
    if (p.BlinkOn && p.BoldOn && !g.ForegroundGiven) {
      ConsoleSetTextColour(Bright(p.CurrentForeground) + Blink);
    }
    if (g.ForegroundGiven && !g.BackgroundGiven) ConsoleSetBackground(0);
  }
  if (!g.AttributeGiven) ConsoleSetTextColour(Bright(p.CurrentForeground));
  if (p.BoldOn && !g.ForegroundGiven) ConsoleSetTextColour(Bright(p.CurrentForeground));
}

// The number of one or two digits at `at`, which moves onto its last digit; -1 where no
// digit stands there. The final character is no digit, so the character after a digit can
// always be looked at.
inline int ColourNumberAt(const char*& at) {
  int number = *at - '0';
  if (number < 0 || number > 9) return -1;
  if (const int next = at[1] - '0'; next >= 0 && next <= 9) {
    number = number * 10 + next;
    ++at;
  }
  return number;
}

// The rest of a colour sequence from `at`, as ColourSequence reads it, the clear among them.
[[gnu::noinline]] void ColourSequenceFrom(const char* at, const char* last, ColourSequenceFlags given) {
  for (; at < last; ++at) {
    if (const int number = ColourNumberAt(at); number >= 0) AnsiApplyAttribute(given, number);
  }
  FinishColourSequence(given);
}

// Every number up to the final character is one parameter; other characters are skipped.
// Read as ReadNumber reads, in one pass. A 2 (clear the window) hands the rest over to
// ColourSequenceFrom, so that this loop, which nearly every sequence of a screen file takes,
// calls nothing.
[[gnu::noinline]] void ColourSequence(std::string_view sequence) {
  ColourSequenceFlags given;
  const char* at = sequence.data() + 1;
  const char* const last = sequence.data() + sequence.size() - 1;
  for (; at < last; ++at) {
    const char* const from = at;
    const int number = ColourNumberAt(at);
    if (number < 0) continue;
    if (number == 2) return ColourSequenceFrom(from, last, given);
    AnsiApplyAttribute<false>(given, number);
  }
  FinishColourSequence(given);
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

// Colour sequences come first: a screen file is mostly colours and text.
void AnsiExecute(std::string_view text) {
  if (text.empty()) return ShowAsText(text);
  if (text.back() == 'm') return ColourSequence(text);
  switch (text.back()) {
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

void AnsiPenPlain() {
  Pen.BoldOn = false;
  Pen.BlinkOn = false;
}

void AnsiPenReset() { Pen = {}; }

const AnsiPen& AnsiPenNow() { return Pen; }
