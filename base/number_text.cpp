/*
 * Reads a number in one pass over the text: blanks, sign, then hexadecimal or decimal digits
 * gathered into an unsigned magnitude, with the sign applied last. The result is zeroed first and
 * set only on success, so the one-argument form can ignore the verdict.
 */
#include "base/number_text.h"

#include <cctype>

bool TextToNumber(std::string_view text, std::int32_t& number) {
  number = 0;
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  std::uint64_t magnitude = 0;
  if (i < text.size() && text[i] == '$') {
    ++i;
    if (i == text.size()) return false;
    for (; i < text.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(text[i]);
      if (!std::isxdigit(c)) return false;
      const int digit = std::isdigit(c) ? c - '0' : std::tolower(c) - 'a' + 10;
      magnitude = ((magnitude << 4) | static_cast<std::uint64_t>(digit)) & 0xFFFFFFFFu;
    }
  } else {
    if (i == text.size()) return false;
    for (; i < text.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(text[i]);
      if (!std::isdigit(c)) return false;
      magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
      // Tested after each digit, so the 64-bit magnitude cannot wrap however long the text;
      // "-2147483648" is refused too.
      if (magnitude > 2147483647u) return false;
    }
  }
  const std::uint32_t low = static_cast<std::uint32_t>(magnitude);
  // Unsigned negation wraps without overflow: "-$1" becomes FFFFFFFFh, which is -1.
  const std::uint32_t value = negative ? 0u - low : low;
  number = static_cast<std::int32_t>(value);
  return true;
}

std::int32_t TextToNumber(std::string_view text) {
  std::int32_t number = 0;
  TextToNumber(text, number);
  return number;
}

std::string NumberText(std::int64_t value) { return std::to_string(value); }
