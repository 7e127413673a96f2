/*
 * Interprets a stream of ANSI text and draws it into the cell memory of a private video adapter.
 * AnsiWrite takes each byte: form feed, tab and ESC act at once, bytes after an ESC are collected
 * into a sequence, and the rest go to the console writes. A final character hands the sequence to
 * AnsiExecute, which moves the cursor, clears, plays music or changes colours. The two halves
 * share Video, which holds the cursor, window and current attribute, and AnsiTerminal, which holds
 * the half-read sequence and the pen. Both last between calls, so a sequence may be split over two
 * writes.
 */
#pragma once
// The local screen as it was before it was reworked for speed: the ANSI interpreter of one
// state record, byte by byte, and the console's writes with a scroll that moves the rows.
// Kept, unchanged in what it does, as the reference that the reworked screen must match
// cell for cell, on a video adapter of its own (whose rows are never turned). Music and the
// bell go to the platform's speaker and clock, as they did.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "ansi/ansi_music.h"
#include "base/bounded_string.h"
#include "door/platform/clock.h"
#include "door/platform/screen.h"
#include "door/platform/speaker.h"

namespace reference {

// The window edges are 1-based and inclusive, while CursorColumn and CursorRow are 0-based screen
// coordinates. That is the reason for the - 1, - 2 and + 2 in the functions below.
inline VideoAdapter Video;

// ---------------------------------------------------------------------------------------
// The console's writes.

constexpr std::uint8_t Blank = ' ';

// A cell is two bytes, the character and then its attribute: column 5 of row 0 has its character
// at byte 10 and its attribute at byte 11.
inline std::size_t CellOffset(int column, int row) {  // 0-based screen coordinates
  return static_cast<std::size_t>((row * ScreenColumns + column) * 2);
}

inline void PutCell(int column, int row, std::uint8_t character, std::uint8_t attribute) {
  const std::size_t at = CellOffset(column, row);
  Video.Memory[at] = character;
  Video.Memory[at + 1] = attribute;
}

// Both ends are included, and nothing is written when last is below first.
inline void BlankRow(int row, int first, int last, std::uint8_t attribute) {
  for (int column = first; column <= last; ++column) PutCell(column, row, Blank, attribute);
}

inline void ScrollWindowUp() {
  const int left = Video.WindowLeft - 1, right = Video.WindowRight - 1;
  const std::size_t width = static_cast<std::size_t>((right - left + 1) * 2);
  const int top = Video.WindowTop - 1, bottom = Video.WindowBottom - 1;
  // Rows of a full-width window lie end to end in memory, so one move shifts them all. A narrower
  // window must go row by row, or the cells beside it would move too.
  if (width == ScreenColumns * 2) {
    std::memmove(Video.Memory.data() + CellOffset(0, top), Video.Memory.data() + CellOffset(0, top + 1),
                 width * static_cast<std::size_t>(bottom - top));
  } else {
    // Runs from the top down, so each row is copied before the next step overwrites it.
    for (int row = top; row < bottom; ++row) {
      const std::size_t to = CellOffset(left, row), from = CellOffset(left, row + 1);
      std::memmove(Video.Memory.data() + to, Video.Memory.data() + from, width);
    }
  }
  // The freed row takes the current attribute, so a coloured background spreads into it. A window
  // of one row moves nothing and is only blanked.
  BlankRow(bottom, left, right, Video.TextAttr);
}

// The column stays as it is, which is why a line end is written as CR and LF together.
inline void LineFeed() {
  if (Video.CursorRow < Video.WindowBottom - 1) {
    ++Video.CursorRow;
  } else {
    ScrollWindowUp();
  }
}

inline void Bell() {
  ToneOn(800);
  Delay(100);
  ToneOff();
}

inline void PutCharacter(std::uint8_t c) {
  switch (c) {
    case 7: Bell(); return;
    case 8:
      // A backspace stops at the window's left edge and erases nothing.
      if (Video.CursorColumn > Video.WindowLeft - 1) --Video.CursorColumn;
      return;
    case 10: LineFeed(); return;
    case 13: Video.CursorColumn = Video.WindowLeft - 1; return;
    default: break;
  }
  PutCell(Video.CursorColumn, Video.CursorRow, c, Video.TextAttr);
  // The wrap comes right after the last column is filled, not with the next character. A character
  // in the window's bottom right corner therefore scrolls at once.
  if (++Video.CursorColumn > Video.WindowRight - 1) {
    Video.CursorColumn = Video.WindowLeft - 1;
    LineFeed();
  }
}

inline void ConsoleWrite(std::string_view text) {
  for (const char c : text) PutCharacter(static_cast<std::uint8_t>(c));
  Video.Dirty = true;
}

inline void ConsoleWriteChar(char c) { ConsoleWrite(std::string_view(&c, 1)); }
inline void ConsoleWriteLineEnd() { ConsoleWrite("\r\n"); }

inline int WindowWidth() { return Video.WindowRight - Video.WindowLeft + 1; }
inline int WindowHeight() { return Video.WindowBottom - Video.WindowTop + 1; }

inline void ConsoleSetWindow(int left, int top, int right, int bottom) {
  Video.WindowLeft = left;
  Video.WindowTop = top;
  Video.WindowRight = right;
  Video.WindowBottom = bottom;
  Video.CursorColumn = left - 1;
  Video.CursorRow = top - 1;
}

inline void ConsoleClearWindow() {
  for (int row = Video.WindowTop - 1; row < Video.WindowBottom; ++row)
    BlankRow(row, Video.WindowLeft - 1, Video.WindowRight - 1, Video.TextAttr);
  Video.CursorColumn = Video.WindowLeft - 1;
  Video.CursorRow = Video.WindowTop - 1;
}

inline void ConsoleClearToEndOfLine() {
  BlankRow(Video.CursorRow, Video.CursorColumn, Video.WindowRight - 1, Video.TextAttr);
}

// Takes 1-based coordinates within the window. A position outside it is ignored, not clamped, and
// the cursor stays. With WindowLeft 10, column 3 gives CursorColumn 11.
inline void ConsoleGotoXY(int column, int row) {
  if (column < 1 || column > WindowWidth() || row < 1 || row > WindowHeight()) return;
  Video.CursorColumn = Video.WindowLeft - 2 + column;
  Video.CursorRow = Video.WindowTop - 2 + row;
}

inline int ConsoleWhereX() { return Video.CursorColumn - Video.WindowLeft + 2; }
inline int ConsoleWhereY() { return Video.CursorRow - Video.WindowTop + 2; }

// Replaces the foreground and the blink bit and keeps the background: 0x1F with colour 0x84
// becomes 0x94. A colour without 0x80 turns blinking off.
inline void ConsoleSetTextColour(int colour) {
  const int blink = (colour & 0x80) != 0 ? 0x80 : 0;
  Video.TextAttr = static_cast<std::uint8_t>((Video.TextAttr & 0x70) | (colour & 0x0F) | blink);
}

// Keeps the foreground and the blink bit. The mask limits the background to the eight dark
// colours.
inline void ConsoleSetBackground(int colour) {
  Video.TextAttr = static_cast<std::uint8_t>((Video.TextAttr & 0x8F) | ((colour & 0x07) << 4));
}

// ---------------------------------------------------------------------------------------
// The interpreter: one record for the collector and the pen.

struct AnsiTerminalState {
  bool InEscape = false;
  bool AfterEsc = false;
  // Holds the sequence without its ESC, so in "[12C" the number starts at index 1.
  Text255 SequenceText;
  // Bold and blink outlast a sequence and colour later ones, until a 0 turns them off.
  bool BoldOn = false;
  bool BlinkOn = false;
  // An ANSI colour index from 0 to 7, not a screen colour, so that it can be looked up again as
  // normal or bright when bold changes.
  std::int16_t CurrentForeground = 7;
  std::uint16_t SavedColumn = 1, SavedRow = 1;
  // These four flags describe one sequence only; FinishColourSequence clears them for the next.
  bool ResetSeen = false;
  bool AttributeGiven = false;
  bool ForegroundGiven = false;
  bool BackgroundGiven = false;
};
inline AnsiTerminalState AnsiTerminal;

// Indexed by ANSI colour, giving the adapter's colour, where red and blue trade places: ANSI 1
// (red) is 4 and ANSI 4 (blue) is 1. The bright table is the same plus 8.
constexpr std::array<std::uint8_t, 8> NormalColours = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr std::array<std::uint8_t, 8> BrightColours = {8, 12, 10, 14, 9, 13, 11, 15};
constexpr char MusicEnd = 14;
constexpr int Blink = 128;
// The literal is split because A to D are hex digits and would otherwise be read as part of the
// \x0e escape.
constexpr std::string_view FinalCharacters = "\x0e" "ABCDHJKfkmsu";

inline bool DigitAt(std::string_view sequence, std::size_t at) {
  return at < sequence.size() && sequence[at] >= '0' && sequence[at] <= '9';
}

// Reads at most two digits and leaves at on the last one used, so a caller steps past it with one
// increment. Without a digit at that place it gives the fallback and at does not move.
inline std::int16_t ReadNumber(std::string_view sequence, std::size_t& at, std::int16_t fallback) {
  if (!DigitAt(sequence, at)) return fallback;
  int number = sequence[at] - '0';
  if (DigitAt(sequence, at + 1)) {
    ++at;
    number = number * 10 + (sequence[at] - '0');
  }
  return static_cast<std::int16_t>(number);
}

inline std::int16_t MoveCount(std::string_view sequence) {
  std::size_t at = 1;
  return ReadNumber(sequence, at, 1);
}

inline void CursorForward(int n) {
  // A move that would pass the edge is dropped whole, not shortened: from column 78, 5 forward
  // does nothing. The other three directions do the same.
  if (ConsoleWhereX() + n <= 80) ConsoleGotoXY(ConsoleWhereX() + n, ConsoleWhereY());
}
inline void CursorBack(int n) {
  if (ConsoleWhereX() - n >= 1) ConsoleGotoXY(ConsoleWhereX() - n, ConsoleWhereY());
}
inline void CursorUp(int n) {
  if (ConsoleWhereY() - n >= 1) ConsoleGotoXY(ConsoleWhereX(), ConsoleWhereY() - n);
}
inline void CursorDown(int n) {
  if (ConsoleWhereY() + n <= 25) ConsoleGotoXY(ConsoleWhereX(), ConsoleWhereY() + n);
}

inline void CursorPosition(std::string_view sequence) {
  std::size_t at = 1;
  const bool rowWritten = DigitAt(sequence, at);
  const std::int16_t row = ReadNumber(sequence, at, 1);
  // Steps over the separator. In "[5;10H" at is still 1 after the row, so the column starts at 3;
  // in "[;10H" no row was read, index 1 is the separator itself and the column starts at 2.
  std::size_t columnAt = rowWritten ? at + 2 : at + 1;
  // With only the final character left, as in "[H", the column is 1.
  const std::int16_t column = columnAt + 1 < sequence.size() ? ReadNumber(sequence, columnAt, 1) : 1;
  ConsoleGotoXY(column, row);
}

inline int Bright(std::int16_t index) { return BrightColours[static_cast<std::size_t>(index)]; }
inline int Normal(std::int16_t index) { return NormalColours[static_cast<std::size_t>(index)]; }

inline void AnsiApplyAttribute(std::int16_t n) {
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
    // Bold counts only if it came earlier: "[1;31m" gives 12, while "[31;1m" gives 4 and brightens
    // later colours.
    const int colour = t.BoldOn ? Bright(t.CurrentForeground) : Normal(t.CurrentForeground);
    ConsoleSetTextColour(colour + (t.BlinkOn ? Blink : 0));
  } else if (n >= 40 && n <= 47) {
    t.AttributeGiven = true;
    t.BackgroundGiven = true;
    ConsoleSetBackground(Normal(static_cast<std::int16_t>(n - 40)));
  }
}

inline void FinishColourSequence() {
  AnsiTerminalState& t = AnsiTerminal;
  // After a reset, whatever the sequence did not name returns to grey on black: "[0;44m" ends as
  // attribute 0x17 and "[0;31m" as 0x04.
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
    if (t.BlinkOn && t.BoldOn && !t.ForegroundGiven) ConsoleSetTextColour(Bright(t.CurrentForeground) + Blink);
    if (t.ForegroundGiven && !t.BackgroundGiven) ConsoleSetBackground(0);
  }
  if (!t.AttributeGiven) ConsoleSetTextColour(Bright(t.CurrentForeground));
  if (t.BoldOn && !t.ForegroundGiven) ConsoleSetTextColour(Bright(t.CurrentForeground));
  t.ResetSeen = false;
  t.AttributeGiven = false;
  t.ForegroundGiven = false;
  t.BackgroundGiven = false;
}

inline void AnsiExecute(const Text255& sequence) {
  const std::string_view text = sequence.View();
  // The test for empty is needed because back() on an empty view is undefined.
  switch (text.empty() ? '\0' : text.back()) {
    case 'K': case 'k': ConsoleClearToEndOfLine(); return;
    case 's':
      AnsiTerminal.SavedColumn = static_cast<std::uint16_t>(ConsoleWhereX());
      AnsiTerminal.SavedRow = static_cast<std::uint16_t>(ConsoleWhereY());
      return;
    case 'u': ConsoleGotoXY(AnsiTerminal.SavedColumn, AnsiTerminal.SavedRow); return;
    case 'm': case 'J':
      for (std::size_t at = 1; at + 1 < text.size(); ++at) {
        // In "[1;37m" this applies 1, skips the separator, then applies 37. ReadNumber stops on
        // the 7, and the loop's increment moves on.
        if (DigitAt(text, at)) AnsiApplyAttribute(ReadNumber(text, at, 0));
      }
      FinishColourSequence();
      return;
    // Cuts off the two leading characters and the end mark: "[MFEG" plus the mark plays "FEG".
    case MusicEnd: AnsiPlayMusic(text.size() > 3 ? text.substr(2, text.size() - 3) : std::string_view()); return;
    case 'C': CursorForward(MoveCount(text)); return;
    case 'D': CursorBack(MoveCount(text)); return;
    case 'A': CursorUp(MoveCount(text)); return;
    case 'B': CursorDown(MoveCount(text)); return;
    case 'H': case 'f': CursorPosition(text); return;
    default:
      ConsoleWrite(text);
      ConsoleWriteLineEnd();
      return;
  }
}

inline void WriteTab() {
  bool wrapped = false;
  do {
    ConsoleWriteChar(' ');
    if (ConsoleWhereX() == 1) {
      // In a window narrower than 8 columns no column is a multiple of 8, so the second return to
      // column 1 ends a loop that would never stop.
      if (wrapped) return;
      wrapped = true;
    }
  } while (ConsoleWhereX() % 8 != 0);
}

inline void CollectSequenceCharacter(char c) {
  // An ESC without a '[' after it is shown as a cell of its own, and c is not written.
  if (AnsiTerminal.AfterEsc && c != '[') {
    AnsiTerminal.BlinkOn = false;
    AnsiTerminal.BoldOn = false;
    AnsiTerminal.InEscape = false;
    AnsiTerminal.SequenceText.Clear();
    ConsoleWriteChar(27);
    return;
  }
  AnsiTerminal.AfterEsc = false;
  AnsiTerminal.SequenceText.Append(c);
  if (c == 13) {
    AnsiTerminal.InEscape = false;
  } else if (FinalCharacters.find(c) != std::string_view::npos) {
    AnsiTerminal.InEscape = false;
    AnsiExecute(AnsiTerminal.SequenceText);
    AnsiTerminal.SequenceText.Clear();
  }
}

// Every byte in turn, as it was.
inline void AnsiWrite(std::string_view text) {
  for (const char c : text) {
    // Tested before InEscape, so a form feed or tab acts even in the middle of a sequence and is
    // not collected.
    switch (c) {
      case 12: ConsoleClearWindow(); continue;
      case 9: WriteTab(); continue;
      case 27:
        AnsiTerminal.InEscape = true;
        AnsiTerminal.AfterEsc = true;
        continue;
      default: break;
    }
    if (AnsiTerminal.InEscape) {
      CollectSequenceCharacter(c);
    } else {
      ConsoleWriteChar(c);
    }
  }
}

}  // namespace reference
