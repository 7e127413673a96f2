#include "door/platform/screen.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "door/platform/backends.h"
#include "door/platform/clock.h"

namespace {

constexpr int BellFrequencyHz = 800;
constexpr int BellMilliseconds = 100;

std::size_t CellOffset(int column, int row) {  // 0-based screen coordinates
  return static_cast<std::size_t>((row * ScreenColumns + column) * 2);
}

void PutCell(int column, int row, std::uint8_t character, std::uint8_t attribute) {
  const std::size_t at = CellOffset(column, row);
  Video.Memory[at] = character;
  Video.Memory[at + 1] = attribute;
}

// Blanks part of one row, 0-based screen coordinates, columns first to last inclusive.
void BlankRow(int row, int first, int last, std::uint8_t attribute) {
  for (int column = first; column <= last; ++column) PutCell(column, row, BlankCharacter, attribute);
}

void BlankAllRows(std::uint8_t attribute) {
  for (int row = 0; row < MaxScreenRows; ++row) BlankRow(row, 0, ScreenColumns - 1, attribute);
}

// A window as wide as the screen has its rows one after the other in video memory: they
// move up in one piece.
void ScrollWindowUp() {
  const int left = Video.WindowLeft - 1, right = Video.WindowRight - 1;
  const std::size_t width = static_cast<std::size_t>((right - left + 1) * 2);
  const int top = Video.WindowTop - 1, bottom = Video.WindowBottom - 1;
  if (width == ScreenColumns * 2) {
    std::memmove(Video.Memory.data() + CellOffset(0, top), Video.Memory.data() + CellOffset(0, top + 1),
                 width * static_cast<std::size_t>(bottom - top));
  } else {
    for (int row = top; row < bottom; ++row) {
      const std::size_t to = CellOffset(left, row), from = CellOffset(left, row + 1);
      std::memmove(Video.Memory.data() + to, Video.Memory.data() + from, width);
    }
  }
  BlankRow(bottom, left, right, Video.TextAttr);
}

void LineFeed() {
  if (Video.CursorRow < Video.WindowBottom - 1) {
    ++Video.CursorRow;
  } else {
    ScrollWindowUp();
  }
}

// BEL sounds on the speaker's back-end itself: the console lies below speaker.h, whose
// choice of sound device reports through the process, which writes on the console.
void Bell() {
  Platform().Speaker->ToneOn(BellFrequencyHz);
  Delay(BellMilliseconds);
  Platform().Speaker->ToneOff();
}

void PutCharacter(std::uint8_t c) {
  switch (c) {
    case 7: Bell(); return;
    case 8:
      if (Video.CursorColumn > Video.WindowLeft - 1) --Video.CursorColumn;
      return;
    case 10: LineFeed(); return;
    case 13: Video.CursorColumn = Video.WindowLeft - 1; return;
    default: break;
  }
  PutCell(Video.CursorColumn, Video.CursorRow, c, Video.TextAttr);
  if (++Video.CursorColumn > Video.WindowRight - 1) {
    Video.CursorColumn = Video.WindowLeft - 1;
    LineFeed();
  }
}

void WholeScreenWindow() {
  Video.WindowLeft = 1;
  Video.WindowTop = 1;
  Video.WindowRight = ScreenColumns;
  Video.WindowBottom = Video.Rows;
}

int WindowWidth() { return Video.WindowRight - Video.WindowLeft + 1; }
int WindowHeight() { return Video.WindowBottom - Video.WindowTop + 1; }

bool OnScreen(int column, int row) {  // 1-based screen coordinates
  return column >= 1 && column <= ScreenColumns && row >= 1 && row <= Video.Rows;
}

}  // namespace

std::uint8_t CellCharacter(int column, int row) {
  return OnScreen(column, row) ? Video.Memory[CellOffset(column - 1, row - 1)] : 0;
}

std::uint8_t CellAttribute(int column, int row) {
  return OnScreen(column, row) ? Video.Memory[CellOffset(column - 1, row - 1) + 1] : 0;
}

// The bytes the console acts on instead of showing them: BEL, BS, LF and CR.
constexpr std::array<bool, 256> ActedOnByConsole = [] {
  std::array<bool, 256> table{};
  for (const int c : {7, 8, 10, 13}) table[static_cast<std::size_t>(c)] = true;
  return table;
}();

// Glyphs go into the cursor's row in stretches that end at the window's right edge, where the
// cursor wraps as it does after one glyph; the bytes acted on go one at a time.
void ConsoleWrite(std::string_view text) {
  const auto* at = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto* const end = at + text.size();
  while (at < end) {
    std::uint8_t* cell = Video.Memory.data() + CellOffset(Video.CursorColumn, Video.CursorRow);
    const std::uint8_t attribute = Video.TextAttr;
    const std::uint8_t* const rowEnd = at + std::min<std::ptrdiff_t>(end - at, Video.WindowRight - Video.CursorColumn);
    const std::uint8_t* const start = at;
    for (; at < rowEnd && !ActedOnByConsole[*at]; ++at, cell += 2) {
      cell[0] = *at;
      cell[1] = attribute;
    }
    if (at == start) {
      PutCharacter(*at++);
      continue;
    }
    Video.CursorColumn += static_cast<int>(at - start);
    if (Video.CursorColumn > Video.WindowRight - 1) {
      Video.CursorColumn = Video.WindowLeft - 1;
      LineFeed();
    }
  }
  Video.Dirty = true;
}

void ConsoleWriteChar(char c) { ConsoleWrite(std::string_view(&c, 1)); }

void ConsoleWriteLineEnd() { ConsoleWrite("\r\n"); }

void ConsoleSetWindow(int left, int top, int right, int bottom) {
  if (!OnScreen(left, top) || !OnScreen(right, bottom) || left > right || top > bottom) return;
  Video.WindowLeft = left;
  Video.WindowTop = top;
  Video.WindowRight = right;
  Video.WindowBottom = bottom;
  Video.CursorColumn = left - 1;
  Video.CursorRow = top - 1;
  Video.Dirty = true;
}

void ConsoleClearWindow() {
  for (int row = Video.WindowTop - 1; row < Video.WindowBottom; ++row)
    BlankRow(row, Video.WindowLeft - 1, Video.WindowRight - 1, Video.TextAttr);
  Video.CursorColumn = Video.WindowLeft - 1;
  Video.CursorRow = Video.WindowTop - 1;
  Video.Dirty = true;
}

void ConsoleClearToEndOfLine() {
  BlankRow(Video.CursorRow, Video.CursorColumn, Video.WindowRight - 1, Video.TextAttr);
  Video.Dirty = true;
}

void ConsoleGotoXY(int column, int row) {
  if (column < 1 || column > WindowWidth() || row < 1 || row > WindowHeight()) return;
  Video.CursorColumn = Video.WindowLeft - 2 + column;
  Video.CursorRow = Video.WindowTop - 2 + row;
  Video.Dirty = true;
}

int ConsoleWhereX() { return Video.CursorColumn - Video.WindowLeft + 2; }

int ConsoleWhereY() { return Video.CursorRow - Video.WindowTop + 2; }

void ConsoleSetTextColour(int colour) {
  const int blink = (colour & 0x80) != 0 ? 0x80 : 0;
  Video.TextAttr = static_cast<std::uint8_t>((Video.TextAttr & 0x70) | (colour & 0x0F) | blink);
  Video.Dirty = true;
}

void ConsoleSetBackground(int colour) {
  Video.TextAttr = static_cast<std::uint8_t>((Video.TextAttr & 0x8F) | ((colour & 0x07) << 4));
  Video.Dirty = true;
}

void ConsoleSetTextMode(int mode) {
  const bool tall = (mode & TextModeFont8) != 0;
  Video.Mode = mode;
  Video.Rows = tall ? MaxScreenRows : 25;
  Video.FontHeight = tall ? 8 : 16;
  // A mode set gives the underline cursor of the new font, as the BIOS does.
  Video.CursorStart = static_cast<std::uint8_t>(Video.FontHeight - 2);
  Video.CursorEnd = static_cast<std::uint8_t>(Video.FontHeight - 1);
  Video.TextAttr = NormalAttribute;
  BlankAllRows(NormalAttribute);
  WholeScreenWindow();
  Video.CursorColumn = 0;
  Video.CursorRow = 0;
  Video.Dirty = true;
}

int ConsoleCurrentMode() { return Video.Mode; }

int ConsoleStartupMode() { return Video.StartupMode; }

int ConsoleRows() { return Video.Rows; }

void VideoBios(Registers& regs) {
  switch (regs.AH()) {
    case 0x01:
      Video.CursorStart = regs.CH();
      Video.CursorEnd = regs.CL();
      Video.Dirty = true;
      break;
    case 0x03:
      regs.DX = Registers::Make(static_cast<std::uint8_t>(Video.CursorRow),
                                static_cast<std::uint8_t>(Video.CursorColumn));
      regs.CX = Registers::Make(Video.CursorStart, Video.CursorEnd);
      break;
    case 0x11:
      if (regs.AL() == 0x30) {
        regs.CX = static_cast<std::uint16_t>(Video.FontHeight);
        regs.SetDL(static_cast<std::uint8_t>(Video.Rows - 1));
      }
      break;
    case 0x12:
      if (regs.BL() == 0x10) {
        regs.SetBH(0x00);  // colour display
        regs.SetBL(0x03);  // 256K of video memory
      }
      break;
    default: break;
  }
}

std::uint16_t BiosEquipmentWord() { return 2 << 4; }

std::uint8_t* VideoMemory(std::uint16_t segment) {
  return segment == ColourTextSegment ? Video.Memory.data() : nullptr;
}
