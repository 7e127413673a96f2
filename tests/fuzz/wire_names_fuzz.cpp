// The trace's names for the caller's bytes: whatever he sends, on a raw or a telnet line and
// in any cut into reads, the names are printable ASCII only, so no byte of his can end a
// record of the trace or forge one. The first byte picks the line (its low bit: telnet) and
// the size of the reads.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "door/platform/wire_names.h"

namespace {

void CheckPrintable(const std::string& names) {
  for (const char c : names) {
    if (c < 0x20 || c > 0x7E) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  WireNamer namer;
  namer.SpeakTelnet((data[0] & 1) != 0);
  const std::size_t piece = 1 + (data[0] >> 1);
  for (std::size_t from = 1; from < size; from += piece) {
    std::string names;
    namer.Name(data + from, std::min(piece, size - from), names);
    CheckPrintable(names);
  }
  std::string rest;
  namer.Finish(rest);
  CheckPrintable(rest);
  return 0;
}
