// The number rule shared by the configuration file, the command line, the drop files and the
// caller's typed numbers, and the decimal text of a number.

#include "base/number_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

namespace {

constexpr std::int32_t Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t Min = std::numeric_limits<std::int32_t>::min();

// One text with the number and verdict expected of it. The operator lets googletest print a case
// by its name instead of as raw bytes.
struct NumberCase {
  friend std::ostream& operator<<(std::ostream& out, const NumberCase& c) { return out << c.name; }
  // Becomes the end of the test's name, so it must be unique within its suite and hold no blanks
  // or punctuation.
  const char* name;
  std::string text;
  std::int32_t number;
  bool valid;
};

class TextToNumberRule : public ::testing::TestWithParam<NumberCase> {};

// Checks both forms of TextToNumber on each text: the one that returns the number, and the one
// that returns the verdict and stores the number.
TEST_P(TextToNumberRule, GivesTheNumberOrZero) {
  const NumberCase& c = GetParam();
  EXPECT_EQ(TextToNumber(c.text), c.number) << '"' << c.text << '"';
  // Starts at a value no case expects, so a call that leaves the variable untouched fails the last
  // check.
  std::int32_t number = 12345;
  EXPECT_EQ(TextToNumber(c.text, number), c.valid) << '"' << c.text << '"';
  EXPECT_EQ(number, c.number) << "an invalid text leaves 0, not the old value";
}

// The limit is on the magnitude, before the sign is applied. 2147483647 passes with either sign,
// while -2147483648 is refused although it would fit. Value counts, not length, so leading zeros
// do no harm.
INSTANTIATE_TEST_SUITE_P(
    Decimal, TextToNumberRule,
    ::testing::Values(NumberCase{"Zero", "0", 0, true},
                      NumberCase{"Plain", "12", 12, true},
                      NumberCase{"LeadingBlank", " 12", 12, true},
                      NumberCase{"BlanksThenMinus", "   -7", -7, true},
                      NumberCase{"Plus", "+7", 7, true},
                      NumberCase{"MinusZero", "-0", 0, true},
                      NumberCase{"LeadingZeros", "007", 7, true},
                      NumberCase{"LargestValue", "2147483647", Max, true},
                      NumberCase{"ManyZerosBeforeTheLargest", "000000000000002147483647", Max, true},
                      NumberCase{"LargestNegative", "-2147483647", -Max, true},
                      NumberCase{"OneAboveTheLargest", "2147483648", 0, false},
                      NumberCase{"MagnitudeOfTheSmallest", "-2147483648", 0, false},
                      NumberCase{"FarTooLong", "99999999999999999999999999", 0, false}),
    [](const auto& p) { return std::string(p.param.name); });

// Hexadecimal does not overflow: the lowest 32 bits are kept and read as signed. The seventeen
// digits end in ABCDEF01, which is 2882400001, and less 4294967296 that is -1412567295. A minus is
// applied afterwards, so -$FFFFFFFF is the negative of -1, which is 1.
INSTANTIATE_TEST_SUITE_P(
    Hexadecimal, TextToNumberRule,
    ::testing::Values(NumberCase{"Upper", "$1F", 31, true},
                      NumberCase{"Lower", "$1f", 31, true},
                      NumberCase{"MixedCase", "$aBc", 2748, true},
                      NumberCase{"Minus", "-$10", -16, true},
                      NumberCase{"PlusAndBlanks", "  +$ff", 255, true},
                      NumberCase{"Largest", "$7FFFFFFF", Max, true},
                      NumberCase{"AllBitsIsMinusOne", "$FFFFFFFF", -1, true},
                      NumberCase{"TopBitOnly", "$80000000", Min, true},
                      NumberCase{"KeepsTheLowest32Bits", "$100000001", 1, true},
                      NumberCase{"SeventeenDigits", "$123456789ABCDEF01", -1412567295, true},
                      NumberCase{"MinusOfAllBits", "-$FFFFFFFF", 1, true},
                      NumberCase{"DollarAlone", "$", 0, false},
                      NumberCase{"SignAndDollarAlone", "-$", 0, false},
                      NumberCase{"NotAHexDigit", "$1G", 0, false},
                      NumberCase{"TrailingBlank", "$1F ", 0, false},
                      NumberCase{"SignAfterDollar", "$-5", 0, false},
                      NumberCase{"TwoDollars", "$$1", 0, false},
                      NumberCase{"CPrefix", "0x1F", 0, false}),
    [](const auto& p) { return std::string(p.param.name); });

// Blanks may stand only in front, before any sign. The high byte is negative where char is signed,
// so a digit test must not take it for a digit or use it as a table index.
INSTANTIATE_TEST_SUITE_P(
    NotANumber, TextToNumberRule,
    ::testing::Values(NumberCase{"Empty", "", 0, false},
                      NumberCase{"BlanksOnly", "   ", 0, false},
                      NumberCase{"PlusAlone", "+", 0, false},
                      NumberCase{"MinusAlone", "-", 0, false},
                      NumberCase{"TrailingLetter", "12a", 0, false},
                      NumberCase{"TrailingBlank", "12 ", 0, false},
                      NumberCase{"BlankInside", "1 2", 0, false},
                      NumberCase{"BlankAfterSign", "- 5", 0, false},
                      NumberCase{"TwoSigns", "+-5", 0, false},
                      NumberCase{"Exponent", "1e3", 0, false},
                      NumberCase{"HighByte", "1\xb2", 0, false},
                      NumberCase{"Word", "twelve", 0, false}),
    [](const auto& p) { return std::string(p.param.name); });

// The last value needs more than 32 bits; cut to 32 it would print as 0.
TEST(NumberText, IsPlainDecimalWithALeadingMinusOnly) {
  struct {
    std::int64_t value;
    const char* text;
  } cases[] = {{0, "0"},         {7, "7"},           {-7, "-7"},           {65535, "65535"},
               {-32768, "-32768"}, {Max, "2147483647"}, {Min, "-2147483648"}, {4294967296LL, "4294967296"}};
  for (const auto& c : cases) EXPECT_EQ(NumberText(c.value), c.text) << c.value;
}

TEST(NumberText, ReadsBackThroughTheNumberRule) {
  // Min is left out because its text, -2147483648, is refused by the decimal rule and would read
  // back as 0.
  for (std::int32_t value : {0, 1, -1, 42, -31, 99999, Max, -Max}) {
    EXPECT_EQ(TextToNumber(NumberText(value)), value) << value;
  }
}

}  // namespace
