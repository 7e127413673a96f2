#pragma once
// The local text screen: an emulated colour text adapter (video memory of 80 x rows cells,
// each a character byte and an attribute byte in video-memory order), with the console
// services the door takes from the PC: a window, a cursor, colours, writing and clearing.
// A screen back-end shows the cells on the host; the cells exist whether or not it draws.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "door/platform/machine/registers.h"

constexpr int ScreenColumns = 80;
constexpr int MaxScreenRows = 50;
constexpr int TextMode80x25 = 3;    // colour 80 x 25
constexpr int TextModeFont8 = 256;  // added to a mode: the 8-pixel font, 50 rows on a VGA
constexpr std::uint16_t ColourTextSegment = 0xB800;
constexpr std::uint16_t MonoTextSegment = 0xB000;

struct VideoAdapter {
  // Cell (column c, row r), both 0-based: byte 2*(r*80+c) is the character, the next the attribute.
  std::array<std::uint8_t, ScreenColumns * MaxScreenRows * 2> Memory{};
  int Rows = 25;
  int Mode = TextMode80x25;
  int StartupMode = TextMode80x25;
  int FontHeight = 16;  // scan lines per character cell
  // The window, 1-based and inclusive, in screen coordinates.
  int WindowLeft = 1, WindowTop = 1, WindowRight = ScreenColumns, WindowBottom = 25;
  // The cursor, 0-based screen coordinates.
  int CursorColumn = 0, CursorRow = 0;
  std::uint8_t TextAttr = 0x07;  // foreground 0-15 + 128 blink in bits 0-3 and 7, background in bits 4-6
  std::uint8_t CursorStart = 14, CursorEnd = 15;  // cursor scan lines; start bit 5 set: hidden
  bool Dirty = true;  // cells or cursor changed since the back-end last drew them
  // A window as wide as the screen scrolls by turning its rows round, whatever its height:
  // the TurnRows rows from screen row TurnTop (0-based) on stand Turn rows further on in
  // Memory, the last of them at the start of the band. The console's own reads and writes
  // follow the turn; whoever reads or writes Memory directly puts the rows in order first.
  int Turn = 0, TurnTop = 0, TurnRows = 0;
};

extern VideoAdapter Video;

// Resets the adapter to its power-on state (used at program start and by tests).
void VideoReset();
// Puts turned rows back in order, so that Memory holds the rows one after the other: for
// every reader and writer of the memory beside the console (the screen back-end, the screen
// save, the watcher, tests). Costs nothing where the rows are in order.
void VideoRowsInOrder(VideoAdapter& video);
// The cells of a screen row (0-based) where they stand in memory, turned or not: for a
// reader that leaves the adapter as it is (the monitor's frames).
const std::uint8_t* VideoRowCells(const VideoAdapter& video, int row);

std::uint8_t CellCharacter(int column, int row);  // 1-based screen coordinates
std::uint8_t CellAttribute(int column, int row);

// Console services. Coordinates are 1-based and relative to the window unless said otherwise.
void ConsoleWrite(std::string_view text);
// Writes as ConsoleWrite does, up to the first control byte (below 32) whose bit is set in
// stops, and gives the count of bytes taken: for an interpreter that acts on some control
// bytes itself and leaves the rest to the console.
std::size_t ConsoleWriteUntil(std::string_view text, std::uint32_t stops);
void ConsoleWriteChar(char c);
void ConsoleWriteLineEnd();
void ConsoleSetWindow(int left, int top, int right, int bottom);
void ConsoleClearWindow();
void ConsoleClearToEndOfLine();
void ConsoleGotoXY(int column, int row);
int ConsoleWhereX();
int ConsoleWhereY();
// Inline, as a screen file's every colour sequence sets them.
inline void ConsoleSetTextColour(int colour) {  // 0-15, plus 128 for blink
  const int blink = (colour & 0x80) != 0 ? 0x80 : 0;
  Video.TextAttr = static_cast<std::uint8_t>((Video.TextAttr & 0x70) | (colour & 0x0F) | blink);
  Video.Dirty = true;
}
inline void ConsoleSetBackground(int colour) {  // 0-7
  Video.TextAttr = static_cast<std::uint8_t>((Video.TextAttr & 0x8F) | ((colour & 0x07) << 4));
  Video.Dirty = true;
}
void ConsoleSetTextMode(int mode);      // clears the screen; the window becomes the whole screen
int ConsoleCurrentMode();
int ConsoleStartupMode();
int ConsoleRows();

// Video BIOS (interrupt 10h) as a VGA colour adapter with a 16-line font answers it:
// 01h set cursor shape, 03h read cursor, 11h/30h font information, 12h/BL=10h EGA information.
void VideoBios(Registers& regs);
// BIOS equipment word (interrupt 11h): bits 4-5 give the initial video mode (2 = 80 x 25 colour).
std::uint16_t BiosEquipmentWord();
// Text video memory at a real-mode segment, its rows in order, or nullptr where the adapter
// has none.
std::uint8_t* VideoMemory(std::uint16_t segment);
