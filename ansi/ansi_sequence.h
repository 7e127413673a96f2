#pragma once
// Carries out one collected escape sequence on the local screen: colours and attributes,
// cursor moves, cursor save and restore, clearing the screen and the line, and music.

#include <array>
#include <cstdint>

#include "base/bounded_string.h"

// PC text colour of each ANSI colour index (black, red, green, yellow, blue, magenta, cyan,
// white); backgrounds always take the normal ones.
inline constexpr std::array<std::uint8_t, 8> NormalColours = {0, 4, 2, 6, 1, 5, 3, 7};
inline constexpr std::array<std::uint8_t, 8> BrightColours = {8, 12, 10, 14, 9, 13, 11, 15};

// The sequence is the text collected after the ESC; its last character chooses the action.
void AnsiExecute(const Text255& sequence);
// One parameter of a colour sequence.
void AnsiApplyAttribute(std::int16_t n);
