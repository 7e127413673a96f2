#pragma once
// The one rule by which texts from the configuration file, the command line, drop files and
// the caller become numbers, and the decimal text of a number.

#include <cstdint>
#include <string>
#include <string_view>

// Leading blanks, an optional "+" or "-", then decimal digits or "$" and hexadecimal digits
// (either case) up to the end of the text. Anything else (no digits, a trailing blank or
// other character, a decimal magnitude above 2147483647) gives 0. Hexadecimal keeps the
// lowest 32 bits.
std::int32_t TextToNumber(std::string_view text);
// The same, telling whether the text was a number at all.
bool TextToNumber(std::string_view text, std::int32_t& number);

// Decimal, no leading blanks or zeros, a leading "-" when negative.
std::string NumberText(std::int64_t value);
