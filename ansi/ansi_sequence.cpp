#include "ansi/ansi_sequence.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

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

// What a colour sequence does, gathered before it is done: the pen it leaves, and the last
// text colour and the last background it sets (-1: none). The two set different bits of the
// attribute, so setting only the last of each leaves the attribute as setting each in turn.
struct ColourEffect {
  bool BoldOn = false;
  bool BlinkOn = false;
  std::int16_t Foreground = 7;
  std::int16_t TextColour = -1;
  std::int16_t Background = -1;
};

// The pen's colours (bold, blink and a foreground of 0-7, the first four bytes of the pen)
// as one word, for the table's key.
static_assert(offsetof(AnsiPen, BlinkOn) == 1 && offsetof(AnsiPen, CurrentForeground) == 2 &&
              offsetof(AnsiPen, SavedColumn) == 4);
std::uint32_t PenColours() {
  std::uint32_t word;
  std::memcpy(&word, &Pen, sizeof word);
  return word;
}

ColourEffect EffectOnPen() { return {Pen.BoldOn, Pen.BlinkOn, Pen.CurrentForeground}; }

[[gnu::always_inline]] inline void SetColours(const ColourEffect& e) {
  if (e.TextColour >= 0) ConsoleSetTextColour(e.TextColour);
  if (e.Background >= 0) ConsoleSetBackground(e.Background);
}

[[gnu::always_inline]] inline void ApplyEffect(const ColourEffect& e) {
  Pen.BoldOn = e.BoldOn;
  Pen.BlinkOn = e.BlinkOn;
  Pen.CurrentForeground = e.Foreground;
  SetColours(e);
}

// One parameter of a colour sequence. Without Clears, a 2 is left to the caller, so that
// nothing is called; with it, the colours set so far go to the console before the clear,
// which blanks in them.
template <bool Clears = true>
[[gnu::always_inline]] inline void AnsiApplyAttribute(ColourSequenceFlags& g, ColourEffect& e, int n) {
  switch (n) {
    case 0:
      e.BlinkOn = false;
      e.BoldOn = false;
      g.ResetSeen = true;
      g.AttributeGiven = true;
      return;
    case 1: e.BoldOn = true; return;
    case 2:
      if constexpr (Clears) {
        SetColours(e);
        e.TextColour = e.Background = -1;
        ConsoleClearWindow();
        g.AttributeGiven = true;
      }
      return;
    case 5:
      e.BlinkOn = true;
      g.AttributeGiven = true;
      return;
    case 30: case 31: case 32: case 33: case 34: case 35: case 36: case 37:
      g.AttributeGiven = true;
      g.ForegroundGiven = true;
      e.Foreground = static_cast<std::int16_t>(n - 30);
      e.TextColour = static_cast<std::int16_t>((e.BoldOn ? Bright(e.Foreground) : Normal(e.Foreground)) + (e.BlinkOn ? Blink : 0));
      return;
    case 40: case 41: case 42: case 43: case 44: case 45: case 46: case 47:
      g.AttributeGiven = true;
      g.BackgroundGiven = true;
      e.Background = static_cast<std::int16_t>(Normal(static_cast<std::int16_t>(n - 40)));
      return;
    default: return;
  }
}

// Each step sets the colour in turn, so a later step wins over an earlier one: with bold on
// and no foreground given, the last step's bright colour wins over any set before it.
[[gnu::always_inline]] inline void FinishColourSequence(const ColourSequenceFlags& g, ColourEffect& e) {
  // The common case, a foreground without a reset, sets nothing more.
  if (g.ForegroundGiven && !g.ResetSeen) return;
  const auto text = [&e](int colour) { e.TextColour = static_cast<std::int16_t>(colour); };
  if (g.ResetSeen) {
    if (!g.ForegroundGiven && !g.BackgroundGiven) {
      text(7);
      e.Background = 0;
      e.Foreground = 7;
    }
    if (g.BackgroundGiven && !g.ForegroundGiven) {
      text(7);
      e.Foreground = 7;
    }
    if (e.BlinkOn && !g.ForegroundGiven) text(Normal(e.Foreground) + Blink);
    if (g.ForegroundGiven && !g.BackgroundGiven) e.Background = 0;
  }
  if (!g.AttributeGiven) text(Bright(e.Foreground));
  if (e.BoldOn && !g.ForegroundGiven) text(Bright(e.Foreground));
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
[[gnu::noinline]] void ColourSequenceFrom(const char* at, const char* last, ColourSequenceFlags given, ColourEffect e) {
  for (; at < last; ++at) {
    if (const int number = ColourNumberAt(at); number >= 0) AnsiApplyAttribute(given, e, number);
  }
  FinishColourSequence(given, e);
  ApplyEffect(e);
}

// A colour sequence without a clear does what its text and the pen before it say, nothing
// else, and a screen file repeats a few of them over and over: what each did is kept, by
// both, in a small table. Sequences longer than two words are not kept.
struct ColourMemo {
  std::uint64_t Head = 0, Tail = 0;  // the text, in at most two overlapping words
  std::uint32_t Key = 0;             // the pen's colours and, in the top byte, the length; 0: nothing kept
  ColourEffect Effect;
};
constexpr std::size_t ColourMemoWords = 2;
// Places in pairs: a text goes into the first place of its pair, what stood there into the
// second, so that two texts meeting in one pair both stay.
constexpr int ColourMemoPairBits = 7;
std::array<ColourMemo, 2u << ColourMemoPairBits> ColourMemos;

// The memo's words for a text of up to 16 characters, read within the text: the same words
// and length are the same text.
[[gnu::always_inline]] inline ColourMemo MemoKey(std::string_view sequence) {
  const char* const text = sequence.data();
  const std::size_t size = sequence.size();
  ColourMemo key;
  if (size >= 8) {
    std::memcpy(&key.Head, text, 8);
    std::memcpy(&key.Tail, text + size - 8, 8);
  } else if (size >= 4) {
    std::uint32_t head, tail;
    std::memcpy(&head, text, 4);
    std::memcpy(&tail, text + size - 4, 4);
    key.Head = head | static_cast<std::uint64_t>(tail) << 32;
  } else {
    key.Head = static_cast<unsigned char>(text[0]) | static_cast<unsigned char>(text[size / 2]) << 8 |
               static_cast<unsigned char>(text[size - 1]) << 16;
  }
  key.Key = PenColours() | static_cast<std::uint32_t>(size) << 24;
  return key;
}

// The first place of the key's pair.
[[gnu::always_inline]] inline ColourMemo* MemoPair(const ColourMemo& key) {
  const std::uint64_t mixed = (key.Head ^ key.Tail * 0xC2B2AE3D27D4EB4Full ^ key.Key) * 0x9E3779B97F4A7C15ull;
  return &ColourMemos[2 * (mixed >> (64 - ColourMemoPairBits))];
}

bool SameKey(const ColourMemo& memo, const ColourMemo& key) {
  return memo.Key == key.Key && memo.Head == key.Head && memo.Tail == key.Tail;
}

// The pen's foreground is always 0-7 (only a 30-37 or a reset sets it), so it never reaches
// the length byte of the key.
bool MayKeep(std::string_view sequence) { return sequence.size() <= ColourMemoWords * 8; }

// Every number up to the final character is one parameter; other characters are skipped.
// Read as ReadNumber reads, in one pass. A 2 (clear the window) hands the rest over to
// ColourSequenceFrom, so that this loop calls nothing. What the sequence did is kept under
// `key` in `pair` (none: not kept); the pen is as the key was made from it until the end.
[[gnu::noinline]] void ReadColourSequence(std::string_view sequence, ColourMemo key, ColourMemo* const pair) {
  ColourSequenceFlags given;
  ColourEffect effect = EffectOnPen();
  const char* at = sequence.data() + 1;
  const char* const last = sequence.data() + sequence.size() - 1;
  for (; at < last; ++at) {
    const char* const from = at;
    const int number = ColourNumberAt(at);
    if (number < 0) continue;
    if (number == 2) return ColourSequenceFrom(from, last, given, effect);
    AnsiApplyAttribute<false>(given, effect, number);
  }
  FinishColourSequence(given, effect);
  if (pair != nullptr) {
    key.Effect = effect;
    pair[1] = pair[0];
    pair[0] = key;
  }
  ApplyEffect(effect);
}

// A sequence kept is done as it was, calling nothing; any other is read, and kept under the
// key it was looked for by.
[[gnu::noinline]] void ColourSequence(std::string_view sequence) {
  if (!MayKeep(sequence)) return ReadColourSequence(sequence, {}, nullptr);
  const ColourMemo key = MemoKey(sequence);
  ColourMemo* const pair = MemoPair(key);
  if (SameKey(pair[0], key)) return ApplyEffect(pair[0].Effect);
  if (SameKey(pair[1], key)) return ApplyEffect(pair[1].Effect);
  ReadColourSequence(sequence, key, pair);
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

namespace {

[[gnu::noinline]] void OtherSequence(std::string_view text) {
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

}  // namespace

// Colour sequences come first: a screen file is mostly colours and text.
void AnsiExecute(std::string_view text) {
  if (!text.empty() && text.back() == 'm') return ColourSequence(text);
  OtherSequence(text);
}

void AnsiPenPlain() {
  Pen.BoldOn = false;
  Pen.BlinkOn = false;
}

void AnsiPenReset() { Pen = {}; }

const AnsiPen& AnsiPenNow() { return Pen; }
