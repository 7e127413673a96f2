// The UTF-8 caller's line both ways. The door's bytes give the same output whole, cut in two
// and a byte at a time (the parser keeps its state across sends), and whatever they are the
// output is valid UTF-8; without ESC in them it is UTF-8 that the caller's side turns back
// into the door's bytes, each form feed as the clear screen. The caller's bytes never give more bytes than he sent, nor more than
// a Receive asks for, and ASCII comes through unchanged.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "door/platform/lines/charset_line.h"
#include "tests/support/scripted_line.h"

namespace {

using Bytes = std::basic_string<std::uint8_t>;

// The line under the filter keeps what is sent and hands out what the caller typed.
Bytes SentThrough(const Bytes& input, std::size_t piece) {
  ScriptedLine below;
  auto line = MakeUtf8CallerLine(below);
  for (std::size_t from = 0; from < input.size(); from += piece) {
    line->Send(input.data() + from, std::min(piece, input.size() - from));
  }
  return Bytes(below.Sent.begin(), below.Sent.end());
}

Bytes ReceivedThrough(const Bytes& typed, std::size_t ask) {
  ScriptedLine below;
  below.Incoming.assign(typed.begin(), typed.end());
  auto line = MakeUtf8CallerLine(below);
  Bytes got;
  std::uint8_t buffer[64];
  for (std::size_t calls = 0;; ++calls) {
    if (calls > typed.size() + 2) std::abort();
    const std::size_t n = line->Receive(buffer, ask);
    if (n > ask) std::abort();
    got.append(buffer, n);
    if (n == 0 && !line->HoldsInput()) return got;
  }
}

// Every character whole and in its shortest form, no surrogates, nothing past 10FFFFh.
bool ValidUtf8(const Bytes& bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const std::uint8_t lead = bytes[i];
    const std::size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3
                             : (lead & 0xF8) == 0xF0 ? 4 : 0;
    if (length == 0 || i + length > bytes.size()) return false;
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      if ((bytes[i + k] & 0xC0) != 0x80) return false;
      code = (code << 6) | (bytes[i + k] & 0x3F);
    }
    constexpr char32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < Least[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return false;
    i += length;
  }
  return true;
}

bool Ascii(const Bytes& bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b < 0x80; });
}

// What the door meant by what the caller got: the clear screens back into form feeds, the
// glyphs back into bytes by the caller's side of the line.
Bytes Meant(const Bytes& shown) {
  static const Bytes clear = {0x1b, '[', '2', 'J', 0x1b, '[', 'H'};
  Bytes glyphs;
  for (std::size_t i = 0; i < shown.size();) {
    const bool cleared = shown.compare(i, clear.size(), clear) == 0;
    glyphs.push_back(cleared ? 12 : shown[i]);
    i += cleared ? clear.size() : 1;
  }
  return ReceivedThrough(glyphs, 64);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t cut = 1 + data[0] % 64;
  const Bytes input(data + 1, data + size);

  const Bytes whole = SentThrough(input, std::max<std::size_t>(input.size(), 1));
  if (SentThrough(input, cut) != whole || SentThrough(input, 1) != whole) std::abort();
  if (!ValidUtf8(whole)) std::abort();
  if (input.find(0x1b) == Bytes::npos && Meant(whole) != input) std::abort();

  for (std::size_t ask : {std::size_t{1}, std::size_t{2}, std::size_t{64}}) {
    const Bytes received = ReceivedThrough(input, ask);
    if (received.size() > input.size()) std::abort();
    if (Ascii(input) && received != input) std::abort();
  }
  return 0;
}
