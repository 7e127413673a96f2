#include "door/platform/screen.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "door/platform/backends.h"
#include "door/platform/clock.h"
#include "door/platform/video_cells.h"

namespace {

constexpr int BellFrequencyHz = 800;
constexpr int BellMilliseconds = 100;
// The bytes the console acts on instead of showing them, one bit each: BEL, BS, LF and CR.
constexpr std::uint32_t ConsoleControls = 1u << 7 | 1u << 8 | 1u << 10 | 1u << 13;

std::uint8_t* CellAt(int column, int row) {  // 0-based screen coordinates
  return Video.Memory.data() + VideoRowStart(Video, row) + static_cast<std::size_t>(column) * 2;
}

void BlankCells(std::uint8_t* at, int count, std::uint8_t attribute) {
  video_cells::BlankCells(at, count, BlankCharacter, attribute);
}

void BlankAllRows(std::uint8_t attribute) {
  BlankCells(Video.Memory.data(), ScreenColumns * MaxScreenRows, attribute);
}

// The window's rows are turned by one, so its first row becomes its last. A band other than
// the window's is put in order first.
void TurnWindowRows(int top, int rows) {
  if (Video.TurnTop != top || Video.TurnRows != rows) {
    VideoRowsInOrder(Video);
    Video.TurnTop = top;
    Video.TurnRows = rows;
  }
  if (++Video.Turn == rows) Video.Turn = 0;
}

// A window narrower than the screen moves each row's part up; the door opens none.
[[gnu::noinline]] void MoveWindowRowsUp(int left, int right, int top, int bottom) {
  const std::size_t width = static_cast<std::size_t>((right - left + 1) * 2);
  for (int row = top; row < bottom; ++row) std::memmove(CellAt(left, row), CellAt(left, row + 1), width);
}

// A window as wide as the screen turns its rows; a narrower one moves each row's part up.
[[gnu::noinline]] void ScrollAnyWindowUp() {
  const int left = Video.WindowLeft - 1, right = Video.WindowRight - 1;
  const int top = Video.WindowTop - 1, bottom = Video.WindowBottom - 1;
  if (left == 0 && right == ScreenColumns - 1) {
    TurnWindowRows(top, bottom - top + 1);
  } else {
    MoveWindowRowsUp(left, right, top, bottom);
  }
  BlankCells(CellAt(left, bottom), right - left + 1, Video.TextAttr);
}

// The common scroll first, calling nothing: the window whose rows are already turned turns
// them once more. Out of line: it comes once a row, and the display benchmark counts it by
// its name.
[[gnu::noinline]] void ScrollWindowUp() {
  const int top = Video.WindowTop - 1, rows = Video.WindowBottom - Video.WindowTop + 1;
  if (Video.WindowLeft != 1 || Video.WindowRight != ScreenColumns || Video.TurnTop != top || Video.TurnRows != rows) {
    return ScrollAnyWindowUp();
  }
  if (++Video.Turn == rows) Video.Turn = 0;
  BlankCells(CellAt(0, Video.WindowBottom - 1), ScreenColumns, Video.TextAttr);
}

// The column stays as it is; only a carriage return or a wrap takes the cursor back to the left
// edge.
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

void ActOnControl(std::uint8_t c) {
  switch (c) {
    case 7: Bell(); return;
    case 8:
      if (Video.CursorColumn > Video.WindowLeft - 1) --Video.CursorColumn;
      return;
    case 10: LineFeed(); return;
    case 13: Video.CursorColumn = Video.WindowLeft - 1; return;
    default: return;
  }
}

// Glyphs at the cursor, all in its row; at the window's right edge the cursor wraps.
inline void WriteGlyphs(const std::uint8_t* glyphs, std::size_t count) {
  if (count == 0) return;
  video_cells::PutGlyphs(CellAt(Video.CursorColumn, Video.CursorRow), glyphs, count, Video.TextAttr);
  Video.CursorColumn += static_cast<int>(count);
  if (Video.CursorColumn > Video.WindowRight - 1) {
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
  return OnScreen(column, row) ? *CellAt(column - 1, row - 1) : 0;
}

std::uint8_t CellAttribute(int column, int row) {
  return OnScreen(column, row) ? *(CellAt(column - 1, row - 1) + 1) : 0;
}

namespace {

// Glyphs go into the cursor's row in stretches that end at the window's right edge, where
// the cursor wraps and the window may scroll (a cursor right of the window still takes one);
// the bytes the console acts on go one at a time. The text began at start; the count is of
// the bytes taken from there.
[[gnu::noinline]] std::size_t WriteStretches(const std::uint8_t* const start, const std::uint8_t* at,
                                             const std::uint8_t* const end, std::uint32_t stops) {
  while (at < end) {
    if (const std::uint8_t c = *at; c < 32) {
      if (((stops >> c) & 1) != 0) break;
      if (((ConsoleControls >> c) & 1) != 0) {
        ActOnControl(c);
      } else {
        WriteGlyphs(at, 1);
      }
      ++at;
      continue;
    }
    const std::size_t room = static_cast<std::size_t>(std::max(1, Video.WindowRight - Video.CursorColumn));
    const std::size_t glyphs = video_cells::BytesBeforeControl(at, std::min(room, static_cast<std::size_t>(end - at)), end);
    WriteGlyphs(at, glyphs);
    at += glyphs;
  }
  if (at != start) Video.Dirty = true;
  return static_cast<std::size_t>(at - start);
}

// The cursor has reached the window's right edge: it wraps, and glyphs go on into the next
// rows as long as they fill them; the rest goes on in stretches.
[[gnu::noinline]] std::size_t WrapThenWrite(const std::uint8_t* const start, const std::uint8_t* at,
                                            const std::uint8_t* const end, std::uint32_t stops) {
  std::size_t room, glyphs;
  do {
    Video.CursorColumn = Video.WindowLeft - 1;
    LineFeed();
    room = static_cast<std::size_t>(Video.WindowRight - Video.CursorColumn);  // at least 1
    glyphs = video_cells::BytesBeforeControl(at, std::min(room, static_cast<std::size_t>(end - at)), end);
    if (glyphs > 0) video_cells::PutGlyphs(CellAt(Video.CursorColumn, Video.CursorRow), at, glyphs, Video.TextAttr);
    Video.CursorColumn += static_cast<int>(glyphs);
    at += glyphs;
  } while (glyphs == room);
  return WriteStretches(start, at, end, stops);
}

// Glyphs up to the window's right edge, the end of the text or a control byte, then the rest
// in stretches.
[[gnu::noinline]] std::size_t WriteRun(const std::uint8_t* const start, const std::uint8_t* const end, std::uint32_t stops) {
  const auto size = static_cast<std::size_t>(end - start);
  const int room = Video.WindowRight - Video.CursorColumn;
  if (room <= 0) return WriteStretches(start, start, end, stops);
  const std::size_t glyphs = video_cells::BytesBeforeControl(start, std::min(static_cast<std::size_t>(room), size), end);
  if (glyphs > 0) {
    video_cells::PutGlyphs(CellAt(Video.CursorColumn, Video.CursorRow), start, glyphs, Video.TextAttr);
    Video.CursorColumn += static_cast<int>(glyphs);
    Video.Dirty = true;
    if (glyphs == static_cast<std::size_t>(room)) return WrapThenWrite(start, start + glyphs, end, stops);
  }
  if (glyphs == size || ((stops >> start[glyphs]) & 1) != 0) return glyphs;
  return WriteStretches(start, start + glyphs, end, stops);
}

// Fewer than sixteen glyphs before a control byte, reaching the window's right edge: those up
// to the edge, the wrap, and the rest into the next row where they fit in it.
[[gnu::noinline]] std::size_t WriteRunOverEdge(const std::uint8_t* const start, const std::uint8_t* const end,
                                               std::size_t glyphs, std::uint32_t stops) {
  const auto room = static_cast<std::size_t>(Video.WindowRight - Video.CursorColumn);
  WriteGlyphs(start, room);
  Video.Dirty = true;
  const std::size_t rest = glyphs - room;
  if (rest >= static_cast<std::size_t>(Video.WindowRight - Video.CursorColumn)) return WriteStretches(start, start + room, end, stops);
  WriteGlyphs(start + room, rest);
  if (((stops >> start[glyphs]) & 1) != 0) return glyphs;
  return WriteStretches(start, start + glyphs, end, stops);
}

}  // namespace

// The common case first, calling nothing: fewer than sixteen glyphs, inside the window's row,
// up to a byte the caller stops at. Anything else goes the general way.
std::size_t ConsoleWriteUntil(std::string_view text, std::uint32_t stops) {
  const auto* const start = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto* const end = start + text.size();
  if (text.size() >= video_cells::ChunkBytes) {
    const std::size_t glyphs = video_cells::ControlInChunk(start);
    const int room = Video.WindowRight - Video.CursorColumn;
    if (glyphs < video_cells::ChunkBytes && static_cast<int>(glyphs) < room) {
      if (glyphs > 0) {
        video_cells::PutGlyphs(CellAt(Video.CursorColumn, Video.CursorRow), start, glyphs, Video.TextAttr);
        Video.CursorColumn += static_cast<int>(glyphs);
        Video.Dirty = true;
      }
      if (((stops >> start[glyphs]) & 1) != 0) return glyphs;
      return WriteStretches(start, start + glyphs, end, stops);
    }
    if (glyphs < video_cells::ChunkBytes && room > 0) return WriteRunOverEdge(start, end, glyphs, stops);
  }
  return WriteRun(start, end, stops);
}

void ConsoleWrite(std::string_view text) {
  ConsoleWriteUntil(text, 0);
  Video.Dirty = true;
}

void ConsoleWriteChar(char c) { ConsoleWrite(std::string_view(&c, 1)); }

void ConsoleWriteLineEnd() { ConsoleWrite("\r\n"); }

void ConsoleSetWindow(int left, int top, int right, int bottom) {
  // A bad rectangle changes nothing, which keeps the window on the screen and at least one cell
  // large, as the cell writes rely on.
  if (!OnScreen(left, top) || !OnScreen(right, bottom) || left > right || top > bottom) return;
  Video.WindowLeft = left;
  Video.WindowTop = top;
  Video.WindowRight = right;
  Video.WindowBottom = bottom;
  Video.CursorColumn = left - 1;
  Video.CursorRow = top - 1;
  Video.Dirty = true;
}

// Blank rows may stand in any order: a turned window that is cleared whole is in order again.
void ConsoleClearWindow() {
  const int left = Video.WindowLeft - 1, top = Video.WindowTop - 1;
  if (Video.TurnTop == top && Video.TurnRows == WindowHeight() && WindowWidth() == ScreenColumns) Video.Turn = 0;
  for (int row = top; row < Video.WindowBottom; ++row) BlankCells(CellAt(left, row), WindowWidth(), Video.TextAttr);
  Video.CursorColumn = left;
  Video.CursorRow = top;
  Video.Dirty = true;
}

void ConsoleClearToEndOfLine() {
  BlankCells(CellAt(Video.CursorColumn, Video.CursorRow), Video.WindowRight - Video.CursorColumn, Video.TextAttr);
  Video.Dirty = true;
}

void ConsoleGotoXY(int column, int row) {
  // A position outside the window is ignored and the cursor stays put.
  if (column < 1 || column > WindowWidth() || row < 1 || row > WindowHeight()) return;
  // Window-relative 1-based to screen 0-based: with the left edge at 10, column 1 becomes 10 - 2 +
  // 1 = 9. ConsoleWhereX reverses it: 9 - 10 + 2 = 1.
  Video.CursorColumn = Video.WindowLeft - 2 + column;
  Video.CursorRow = Video.WindowTop - 2 + row;
  Video.Dirty = true;
}

int ConsoleWhereX() { return Video.CursorColumn - Video.WindowLeft + 2; }

int ConsoleWhereY() { return Video.CursorRow - Video.WindowTop + 2; }

void ConsoleSetTextMode(int mode) {
  const bool tall = (mode & TextModeFont8) != 0;
  Video.Mode = mode;
  Video.Rows = tall ? MaxScreenRows : 25;
  Video.FontHeight = tall ? 8 : 16;
  // A mode set gives the underline cursor of the new font, as the BIOS does.
  Video.CursorStart = static_cast<std::uint8_t>(Video.FontHeight - 2);
  Video.CursorEnd = static_cast<std::uint8_t>(Video.FontHeight - 1);
  Video.TextAttr = NormalAttribute;
  Video.Turn = 0;
  BlankAllRows(NormalAttribute);
  WholeScreenWindow();
  Video.CursorColumn = 0;
  Video.CursorRow = 0;
  Video.Dirty = true;
}

int ConsoleCurrentMode() { return Video.Mode; }

int ConsoleStartupMode() { return Video.StartupMode; }

int ConsoleRows() { return Video.Rows; }

// Functions and subfunctions not handled here leave the registers as they came.
void VideoBios(Registers& regs) {
  switch (regs.AH()) {
    case 0x01:
      Video.CursorStart = regs.CH();
      Video.CursorEnd = regs.CL();
      Video.Dirty = true;
      break;
    case 0x03:
      // The position is 0-based on the whole screen, whatever window is set.
      regs.DX = Registers::Make(static_cast<std::uint8_t>(Video.CursorRow),
                                static_cast<std::uint8_t>(Video.CursorColumn));
      regs.CX = Registers::Make(Video.CursorStart, Video.CursorEnd);
      break;
    case 0x11:
      if (regs.AL() == 0x30) {
        regs.CX = static_cast<std::uint16_t>(Video.FontHeight);
        // The index of the last row, not the count: 24 or 49.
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
  if (segment != ColourTextSegment) return nullptr;
  VideoRowsInOrder(Video);
  return Video.Memory.data();
}
