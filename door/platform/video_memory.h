#pragma once
// The emulated colour text adapter's state: video memory of 80 x rows cells, each a character
// byte and an attribute byte in video-memory order, the mode, the window and the cursor. The
// console services (screen.h) write it; the screen back-ends, the node's monitors and the
// idle wait's present read it.

#include <array>
#include <cstddef>
#include <cstdint>

constexpr int ScreenColumns = 80;
constexpr int MaxScreenRows = 50;
constexpr int TextMode80x25 = 3;    // colour 80 x 25
constexpr int TextModeFont8 = 256;  // added to a mode: the 8-pixel font, 50 rows on a VGA
constexpr std::uint16_t ColourTextSegment = 0xB800;
constexpr std::uint16_t MonoTextSegment = 0xB000;

// A blank cell, as the adapter powers on and a mode set leaves it: a space, light grey on black.
constexpr std::uint8_t BlankCharacter = ' ';
constexpr std::uint8_t NormalAttribute = 0x07;
constexpr std::size_t VideoRowBytes = ScreenColumns * 2;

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
  std::uint8_t TextAttr = NormalAttribute;  // foreground 0-15 + 128 blink in bits 0-3 and 7, background in bits 4-6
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

// Where a screen row's cells (0-based row) stand in memory, after the turn of its band.
inline std::size_t VideoRowStart(const VideoAdapter& video, int row) {
  if (const unsigned inBand = static_cast<unsigned>(row - video.TurnTop); inBand < static_cast<unsigned>(video.TurnRows)) {
    const unsigned turned = inBand + static_cast<unsigned>(video.Turn);
    row = video.TurnTop + static_cast<int>(turned < static_cast<unsigned>(video.TurnRows) ? turned : turned - static_cast<unsigned>(video.TurnRows));
  }
  return static_cast<std::size_t>(row) * VideoRowBytes;
}
