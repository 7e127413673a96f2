#pragma once
// Code page 437, the character set of the PC's text screen, as Unicode glyphs: what the
// terminal back-end draws for each cell byte, and how it turns typed characters back into bytes.

#include <array>
#include <cstdint>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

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

// UTF-8 to code page 437 a byte at a time (a caller's keys): overlong forms, surrogates, cut-off
// sequences and what code page 437 has no glyph for come out as "?".
struct Utf8Decoder {
  char32_t Code = 0;
  char32_t Least = 0;  // the smallest code point the sequence may stand for
  int Missing = 0;     // continuation bytes still to come
};
// Writes the code page 437 byte at out when a character is complete: the count written (0, 1,
// or 2 when a cut-off character is followed by a new one).
std::size_t Utf8DecodeByte(Utf8Decoder& decoder, std::uint8_t c, std::uint8_t* out);

// A text in code page 437 as the glyphs it shows, in UTF-8 (for the sysop's terminal).
std::string Utf8FromCp437(std::string_view text);
// A text typed on a UTF-8 terminal as code page 437; one that is no UTF-8 of code page 437's
// characters (bytes given as they are, in code page 437 already) is kept as it is.
std::string Cp437FromUtf8(std::string_view text);
