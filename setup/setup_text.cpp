/*
 * Turns drop-file text into lines and numbers for the readers. Lines are loaded first, then asked
 * for by number, which also marks them. The number functions narrow or hold what TextToNumber
 * returns, and the trimming functions return views into the caller's text.
 */
#include "setup/setup_text.h"

#include <algorithm>

#include "base/number_text.h"
#include "setup/setup_findings.h"

std::string_view TextLines::Line(std::size_t number) const {
  // Marked before the range check, so a line past the end of the text counts as asked for too;
  // numbers above 64 get no mark.
  if (number >= 1 && number <= MarkedLines) Asked.set(number - 1);
  if (number < 1 || number > Lines.size()) return {};
  return Lines[number - 1].View();
}

TextLines ReadTextLines(TextFile& file, std::size_t count) {
  TextLines text;
  std::string line;
  while (text.Lines.size() < count && !TextEof(file)) {
    TextReadLine(file, line);
    text.Lines.emplace_back(line);
  }
  return text;
}

TextFile TextInMemory(std::string_view bytes) {
  TextFile file;
  file.Mode = TextFileMode::Reading;
  file.Content = std::string(bytes.substr(0, bytes.find('\x1a')));
  return file;
}

std::uint8_t ByteNumber(std::string_view text) {
  return static_cast<std::uint8_t>(TextToNumber(text) & 0xFF);
}

std::uint16_t WordNumber(std::string_view text) {
  return static_cast<std::uint16_t>(TextToNumber(text) & 0xFFFF);
}

std::int16_t MinutesNumber(std::int32_t minutes) {
  const auto held = static_cast<std::int16_t>(std::clamp<std::int32_t>(minutes, -32768, 32767));
  if (held != minutes) NoteSetupMend(std::to_string(minutes) + " minutes are held to " + std::to_string(held));
  return held;
}

std::int16_t MinutesNumber(std::string_view text) { return MinutesNumber(TextToNumber(text)); }

std::int16_t MinutesFromSeconds(std::int32_t seconds) {
  // Widened to 64 bits so that adding 30 cannot overflow; 89 seconds give 119 / 60 = 1 minute, 90
  // give 120 / 60 = 2.
  return MinutesNumber(static_cast<std::int32_t>((std::int64_t{seconds} + 30) / 60));
}

std::uint32_t SpeedNumber(std::string_view text) {
  const std::int32_t number = TextToNumber(text);
  return number > 0 ? static_cast<std::uint32_t>(number) : 0;
}

std::string_view TrimLeadingBlanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  // Text of blanks alone must be caught here: substr with npos as its start would throw.
  return first == std::string_view::npos ? std::string_view() : text.substr(first);
}

std::string_view TrimTrailingBlanks(std::string_view text) {
  const std::size_t last = text.find_last_not_of(' ');
  return last == std::string_view::npos ? std::string_view() : text.substr(0, last + 1);
}

std::string_view NumberField(std::string_view line) { return TrimTrailingBlanks(TrimLeadingBlanks(line)); }
