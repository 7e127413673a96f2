#pragma once
// Code page 437, the character set of the PC's text screen, as Unicode glyphs: what the
// terminal back-end draws for each cell byte, and how it turns typed characters back into bytes.

#include <array>
#include <cstdint>
#include <optional>

// The glyph the PC shows for a character byte (0x00 shows blank).
char32_t Cp437ToUnicode(std::uint8_t character);
// The byte whose glyph is this character, if code page 437 has it; ASCII (controls too) is itself.
std::optional<std::uint8_t> UnicodeToCp437(char32_t character);

// The control bytes the local console acts on instead of drawing a glyph: BEL, BS, TAB, LF,
// FF, CR and ESC (and NUL, which a terminal ignores).
constexpr bool Cp437IsControl(std::uint8_t character) {
  return character == 0 || character == 7 || character == 8 || character == 9 || character == 10 ||
         character == 12 || character == 13 || character == 27;
}

// A byte as a terminal that speaks UTF-8 must be sent it to show what the local screen shows:
// the UTF-8 of its glyph (at most three bytes), or the byte itself for ASCII and the controls.
struct Utf8Glyph {
  std::uint8_t Size = 0;
  std::array<char, 3> Bytes{};
};
extern const std::array<Utf8Glyph, 256> Cp437Utf8;
// The UTF-8 of a byte's glyph for text that is read, not acted on (a web page): the controls
// give their pictures too.
Utf8Glyph Cp437GlyphUtf8(std::uint8_t character);
