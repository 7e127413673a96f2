#pragma once
// The texts the set-up reads: the lines of a DOS text file, and numbers stored in the width
// of the field they go to.

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/bounded_string.h"
#include "door/platform/files.h"

// Lines as the set-up reads them: each cut to 255 characters (the rest of a longer line is
// skipped); a line past the end of the text reads as an empty line. Every line a reader asks
// for is marked, so that the trace shows those and withholds the others, which may hold the
// caller's password.
struct TextLines {
  static constexpr std::size_t MarkedLines = 64;
  std::vector<Text255> Lines;
  mutable std::bitset<MarkedLines> Asked;  // bit n - 1: line n was asked for
  std::string_view Line(std::size_t number) const;  // 1-based
};

// Up to count lines from the current position of a text file open for reading.
TextLines ReadTextLines(TextFile& file, std::size_t count);
// Bytes in memory as an open text file, read by the same rules as a file on disk (Ctrl-Z
// ends the text), so that the parsers can be run on a buffer.
TextFile TextInMemory(std::string_view bytes);

// A number by the number rule, kept in its field's width: the low 8 or 16 bits.
std::uint8_t ByteNumber(std::string_view text);
std::uint16_t WordNumber(std::string_view text);
// Minutes as a drop file gives them, held within 16 bits: a BBS's "unlimited" (40000, say)
// becomes 32767 rather than wrapping to a negative time that ends the call at once.
std::int16_t MinutesNumber(std::string_view text);
std::int16_t MinutesNumber(std::int32_t minutes);
// Seconds left as whole minutes, halves up, held as MinutesNumber holds them.
std::int16_t MinutesFromSeconds(std::int32_t seconds);
// A line speed, kept whole (115200 does not fit a word); a negative number gives 0.
std::uint32_t SpeedNumber(std::string_view text);

std::string_view TrimLeadingBlanks(std::string_view text);
std::string_view TrimTrailingBlanks(std::string_view text);
// A drop file's number line with the blanks around it taken off: BBS programs pad their
// lines, and "60 " is 60 minutes, not a number that fails and reads as 0.
std::string_view NumberField(std::string_view line);
