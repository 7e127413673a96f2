#pragma once
// Code page 437, the character set of the PC's text screen, as Unicode glyphs: what the
// terminal back-end draws for each cell byte, and how it turns typed characters back into bytes.

#include <cstdint>
#include <optional>

// The glyph the PC shows for a character byte (0x00 shows blank).
char32_t Cp437ToUnicode(std::uint8_t character);
// The byte whose glyph is this character, if code page 437 has it; ASCII (controls too) is itself.
std::optional<std::uint8_t> UnicodeToCp437(char32_t character);
