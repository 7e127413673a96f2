#include "door/platform/cp437.h"

#include <gtest/gtest.h>

namespace {

TEST(Cp437, EveryByteButNulComesBackFromItsGlyph) {
  for (int byte = 1; byte < 256; ++byte) {
    const auto character = static_cast<std::uint8_t>(byte);
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(character)), character) << byte;
  }
  // NUL shows blank, so its glyph is the space's.
  EXPECT_EQ(Cp437ToUnicode(0), U' ');
  EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(0)), 0x20);
}

TEST(Cp437, GlyphsOfThePictureBytes) {
  const std::pair<std::uint8_t, char32_t> glyphs[] = {
      {0xC4, U'\u2500'}, {0xDB, U'\u2588'}, {0xB0, U'\u2591'}, {0xC9, U'\u2554'}, {0xDC, U'\u2584'},
      {0x01, U'\u263A'}, {0x7F, U'\u2302'}, {0x1B, U'\u2190'}, {0x82, U'\u00E9'}, {0x41, U'A'},
  };
  for (const auto& [byte, glyph] : glyphs) EXPECT_EQ(Cp437ToUnicode(byte), glyph) << int{byte};
}

TEST(Cp437, TypedCharactersBecomeBytes) {
  const std::pair<char32_t, std::optional<std::uint8_t>> typed[] = {
      {U'\r', 13}, {U'\x1b', 27}, {U'z', 'z'}, {U'\u00FC', 0x81}, {U'\u00A3', 0x9C},
      {U'\u4E00', std::nullopt}, {U'\u20AC', std::nullopt},
  };
  for (const auto& [character, byte] : typed)
    EXPECT_EQ(UnicodeToCp437(character), byte) << static_cast<std::uint32_t>(character);
}

// The character a glyph's UTF-8 stands for.
void Decode(const Utf8Glyph& glyph, char32_t& decoded) {
  ASSERT_GE(glyph.Size, 1);
  const auto lead = static_cast<std::uint8_t>(glyph.Bytes[0]);
  decoded = glyph.Size == 1 ? lead : lead & (glyph.Size == 2 ? 0x1F : 0x0F);
  for (int i = 1; i < glyph.Size; ++i) {
    const auto next = static_cast<std::uint8_t>(glyph.Bytes[static_cast<std::size_t>(i)]);
    ASSERT_EQ(next & 0xC0, 0x80);
    decoded = (decoded << 6) | (next & 0x3F);
  }
}

// What a UTF-8 terminal is sent decodes to the glyph the local screen draws; the controls the
// console acts on stay themselves. Text to be read gets every glyph, the controls' too.
TEST(Cp437, TheUtf8OfEveryByteIsItsGlyph) {
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    const auto character = static_cast<std::uint8_t>(byte);
    char32_t decoded = 0;
    ASSERT_NO_FATAL_FAILURE(Decode(Cp437Utf8[character], decoded));
    const bool control = byte == 0 || byte == 7 || byte == 8 || byte == 9 || byte == 10 || byte == 12 ||
                         byte == 13 || byte == 27;
    EXPECT_EQ(decoded, control ? char32_t{character} : Cp437ToUnicode(character));
    EXPECT_EQ(Cp437IsControl(character), control);
    ASSERT_NO_FATAL_FAILURE(Decode(Cp437GlyphUtf8(character), decoded));
    EXPECT_EQ(decoded, Cp437ToUnicode(character));
  }
}

}  // namespace
