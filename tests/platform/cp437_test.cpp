#include "door/platform/cp437.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstddef>
#include <optional>
#include <string_view>

namespace {

// The character the C library's own code page 437 (iconv) gives a byte: a table kept apart
// from this program's.
class SystemCp437 {
 public:
  SystemCp437() : Cd(iconv_open("UTF-32LE", "CP437")) {}
  ~SystemCp437() {
    if (Known()) iconv_close(Cd);
  }
  SystemCp437(const SystemCp437&) = delete;
  SystemCp437& operator=(const SystemCp437&) = delete;

  bool Known() const { return Cd != reinterpret_cast<iconv_t>(-1); }
  std::optional<char32_t> Character(std::uint8_t byte) {
    char in = static_cast<char>(byte);
    unsigned char out[4] = {};
    char* from = &in;
    char* to = reinterpret_cast<char*>(out);
    std::size_t fromLeft = 1, toLeft = sizeof out;
    if (iconv(Cd, &from, &fromLeft, &to, &toLeft) == static_cast<std::size_t>(-1) || toLeft != 0) {
      return std::nullopt;
    }
    return char32_t{out[0]} | char32_t{out[1]} << 8 | char32_t{out[2]} << 16 | char32_t{out[3]} << 24;
  }

 private:
  iconv_t Cd;
};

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

// Every byte that shows a letter, a sign or a block has the glyph the C library's code page
// 437 gives it, both ways. (The C library reads the low bytes and 7Fh as ASCII controls; the
// PC shows pictures for them, checked above.)
TEST(Cp437, TheGlyphsAreTheSystemsCodePage437) {
  SystemCp437 system;
  if (!system.Known()) GTEST_SKIP() << "the C library has no CP437 conversion (iconv)";
  for (int byte = 0x20; byte < 0x100; ++byte) {
    if (byte == 0x7F) continue;
    SCOPED_TRACE(byte);
    const auto character = static_cast<std::uint8_t>(byte);
    const std::optional<char32_t> glyph = system.Character(character);
    ASSERT_TRUE(glyph.has_value());
    EXPECT_EQ(Cp437ToUnicode(character), *glyph);
    EXPECT_EQ(UnicodeToCp437(*glyph), character);
  }
}

// What a UTF-8 terminal is sent decodes to the glyph the local screen draws; the controls the
// console acts on (NUL, BEL, BS, TAB, LF, FF, CR, ESC) stay themselves. Text to be read gets
// every glyph, the controls' too.
TEST(Cp437, TheUtf8OfEveryByteIsItsGlyph) {
  constexpr std::string_view ActedOn("\0\a\b\t\n\f\r\x1b", 8);
  for (int byte = 0; byte < 256; ++byte) {
    SCOPED_TRACE(byte);
    const auto character = static_cast<std::uint8_t>(byte);
    char32_t decoded = 0;
    ASSERT_NO_FATAL_FAILURE(Decode(Cp437Utf8[character], decoded));
    const bool control = ActedOn.find(static_cast<char>(character)) != std::string_view::npos;
    EXPECT_EQ(decoded, control ? char32_t{character} : Cp437ToUnicode(character));
    ASSERT_NO_FATAL_FAILURE(Decode(Cp437GlyphUtf8(character), decoded));
    EXPECT_EQ(decoded, Cp437ToUnicode(character));
  }
}

}  // namespace
