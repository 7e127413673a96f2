// Reading lines, characters and number lines from any file contents: never reads past the
// text, and every call moves on, so a reader always reaches the end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "door/platform/files.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  TextFile file;
  file.Mode = TextFileMode::Reading;
  // The first byte picks the order of calls; the rest is the file.
  const std::uint8_t plan = data[0];
  file.Content.assign(reinterpret_cast<const char*>(data + 1), size - 1);
  file.Content = file.Content.substr(0, file.Content.find('\x1a'));
  for (int call = 0; !TextEof(file); ++call) {
    const std::size_t before = file.Position;
    std::string line;
    std::int32_t number = 0;
    char c = 0;
    switch ((plan >> ((call % 4) * 2)) & 3) {
      case 0: TextReadLine(file, line); break;
      case 1: TextReadNumberLine(file, number, -32768, 32767); break;
      case 2: TextReadChar(file, c); break;
      default: TextReadLine(file, line); break;
    }
    if (file.Position <= before || file.Position > file.Content.size()) std::abort();
  }
  return 0;
}
