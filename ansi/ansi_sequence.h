#pragma once
// The sequence layer of the local ANSI terminal: carries out one whole escape sequence on
// the local screen (colours and attributes, cursor moves, cursor save and restore, clearing
// the screen and the line, music). It owns the pen, which lasts from sequence to sequence;
// the byte layer (ansi_terminal) finds the sequences and knows nothing of the pen.

#include <array>
#include <cstdint>
#include <string_view>

// PC text colour of each ANSI colour index (black, red, green, yellow, blue, magenta, cyan,
// white); backgrounds always take the normal ones.
inline constexpr std::array<std::uint8_t, 8> NormalColours = {0, 4, 2, 6, 1, 5, 3, 7};
inline constexpr std::array<std::uint8_t, 8> BrightColours = {8, 12, 10, 14, 9, 13, 11, 15};

// What the sequences leave for the next ones.
struct AnsiPen {
  bool BoldOn = false;
  bool BlinkOn = false;
  std::int16_t CurrentForeground = 7;           // ANSI colour index 0-7 of the text colour
  std::uint16_t SavedColumn = 1, SavedRow = 1;  // "s"; an "u" before any "s" goes home
};

// The sequence is what came after the ESC, at most 255 characters; its last one chooses the
// action.
void AnsiExecute(std::string_view sequence);

// An ESC that began no sequence, and the start of the terminal: bold and blink end.
void AnsiPenPlain();
// The pen as at program start (tests and fuzz targets start from it).
void AnsiPenReset();
const AnsiPen& AnsiPenNow();
