/*
 * Turns code page 437 bytes into Unicode glyphs and UTF-8, and turns characters back into bytes.
 * Two glyph tables serve both directions: the way out indexes them by byte, the way back searches
 * them for the character. UTF-8 input goes through a decoder whose state the caller keeps between
 * bytes, so a character may arrive in pieces; a whole text runs through the same decoder.
 */
#include "door/platform/cp437.h"

#include <algorithm>
#include <array>

namespace {

// Bytes 0x00-0x1F and 0x7F show as the PC's pictures, not as control characters.
constexpr std::array<char32_t, 32> LowGlyphs = {
    U' ',      U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC',
};

constexpr char32_t House = U'\u2302';  // 0x7F

// Bytes 0x80-0xFF: accented letters, box drawing, blocks, Greek and mathematics.
constexpr std::array<char32_t, 128> HighGlyphs = {
    // 0x80
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    // 0x90
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    // 0xA0
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    // 0xB0
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    // 0xC0
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    // 0xD0
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    // 0xE0
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    // 0xF0
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0',
};

// 20h to 7Eh are their own glyphs and need no table. The high table starts at 80h, so byte 82h
// reads its entry 2, U+00E9.
constexpr char32_t GlyphOf(std::uint8_t character) {
  if (character < 0x20) return LowGlyphs[character];
  if (character < 0x7F) return character;
  if (character == 0x7F) return House;
  return HighGlyphs[character - 0x80];
}

// The lead byte carries the length and the top bits, each further byte six bits more: U+2022 gives
// E2 80 A2.
constexpr Utf8Glyph Utf8Encoding(char32_t c) {
  if (c < 0x80) return {1, {static_cast<char>(c)}};
  if (c < 0x800) {  // every glyph of the code page lies below 10000h
    return {2, {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))}};
  }
  return {3, {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
              static_cast<char>(0x80 | (c & 0x3F))}};
}

constexpr Utf8Glyph Utf8Of(std::uint8_t character) {
  // This test must come before the glyph lookup, since the controls have pictures too: byte 7
  // stays a single 07h here, while Cp437GlyphUtf8 makes it the three bytes of U+2022.
  if (Cp437IsControl(character)) return {1, {static_cast<char>(character)}};
  return Utf8Encoding(GlyphOf(character));
}

constexpr std::array<Utf8Glyph, 256> MakeUtf8Table() {
  std::array<Utf8Glyph, 256> table{};
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = Utf8Of(static_cast<std::uint8_t>(i));
  return table;
}

}  // namespace

// Worked out from constexpr functions alone, so it is filled before any code runs at start-up.
const std::array<Utf8Glyph, 256> Cp437Utf8 = MakeUtf8Table();

char32_t Cp437ToUnicode(std::uint8_t character) { return GlyphOf(character); }

Utf8Glyph Cp437GlyphUtf8(std::uint8_t character) { return Utf8Encoding(GlyphOf(character)); }

// The match is exact, with no look-alikes: U+00B5 gives E6h, but the Greek small mu U+03BC gives
// nothing. Byte 0 does not come back from its glyph, because its blank is U+0020 and returns as
// 20h.
std::optional<std::uint8_t> UnicodeToCp437(char32_t character) {
  if (character < 0x80) return static_cast<std::uint8_t>(character);
  for (std::size_t i = 0; i < HighGlyphs.size(); ++i)
    if (HighGlyphs[i] == character) return static_cast<std::uint8_t>(0x80 + i);
  for (std::size_t i = 1; i < LowGlyphs.size(); ++i)
    if (LowGlyphs[i] == character) return static_cast<std::uint8_t>(i);
  if (character == House) return 0x7F;
  return std::nullopt;
}

namespace {

constexpr std::uint8_t Unknown = '?';

// The byte for a finished character: overlong forms, surrogates and what code page 437 has
// no glyph for come out as "?".
std::uint8_t Finished(const Utf8Decoder& decoder) {
  const char32_t c = decoder.Code;
  // Least catches overlong forms: C0 80 decodes to 0, below the 80h that a two-byte sequence must
  // reach. The upper bound is needed because Lead accepts F5h to F7h, which can only start values
  // above 10FFFFh.
  if (c < decoder.Least || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) return Unknown;
  return UnicodeToCp437(c).value_or(Unknown);
}

// Starts a character at a lead byte; false when the byte can start none.
bool Lead(Utf8Decoder& decoder, std::uint8_t c) {
  // Continuation bytes (80h to BFh) and F8h to FFh fall through to false. For the others the mask
  // keeps the payload bits, and the state gets the least value and the number of bytes to come.
  if (c >= 0xC0 && c <= 0xDF) {
    decoder = {static_cast<char32_t>(c & 0x1F), 0x80, 1};
  } else if (c >= 0xE0 && c <= 0xEF) {
    decoder = {static_cast<char32_t>(c & 0x0F), 0x800, 2};
  } else if (c >= 0xF0 && c <= 0xF7) {
    decoder = {static_cast<char32_t>(c & 0x07), 0x10000, 3};
  } else {
    return false;
  }
  return true;
}

}  // namespace

// For C3 A9 the first call stores 3 and writes nothing; the second makes (3 << 6) | 29h = E9h and
// writes 82h. The buffer at out must have room for two bytes.
std::size_t Utf8DecodeByte(Utf8Decoder& decoder, std::uint8_t c, std::uint8_t* out) {
  std::size_t written = 0;
  if (decoder.Missing > 0) {
    if ((c & 0xC0) == 0x80) {
      decoder.Code = (decoder.Code << 6) | (c & 0x3F);
      if (--decoder.Missing == 0) out[written++] = Finished(decoder);
      return written;
    }
    // The byte that cut the sequence off is not lost: it is handled below as the start of
    // something new, so C3 41 gives "?A" in one call.
    decoder.Missing = 0;
    out[written++] = Unknown;  // a character cut off by the next one
  }
  if (c < 0x80) {
    out[written++] = c;
  } else if (!Lead(decoder, c)) {
    out[written++] = Unknown;
  }
  return written;
}

std::string Utf8FromCp437(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const Utf8Glyph glyph = Cp437GlyphUtf8(static_cast<std::uint8_t>(c));
    out.append(glyph.Bytes.data(), glyph.Size);
  }
  return out;
}

std::string Cp437FromUtf8(std::string_view text) {
  std::string out;
  Utf8Decoder decoder;
  for (const char c : text) {
    std::uint8_t bytes[2];
    const std::size_t count = Utf8DecodeByte(decoder, static_cast<std::uint8_t>(c), bytes);
    out.append(reinterpret_cast<const char*>(bytes), count);
  }
  // A text that ends inside a sequence would otherwise lose its last character without a trace,
  // and the count below would not notice it.
  if (decoder.Missing > 0) out += static_cast<char>(Unknown);
  const auto unknowns = [](std::string_view t) { return std::count(t.begin(), t.end(), static_cast<char>(Unknown)); };
  // A typed "?" passes through and counts on both sides, so a surplus in the result means that
  // something could not be decoded. The lone byte 82h becomes "?", one against none, and the text
  // is returned unchanged.
  return unknowns(out) == unknowns(text) ? out : std::string(text);
}
