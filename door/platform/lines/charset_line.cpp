#include "door/platform/lines/charset_line.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <utility>

#include "base/ansi_final.h"
#include "base/ascii_case.h"
#include "door/platform/cp437.h"

namespace {

constexpr std::uint8_t Escape = 27;
constexpr std::uint8_t FormFeed = 12;
constexpr std::uint8_t CarriageReturn = 13;
constexpr std::uint8_t MusicEnd = 14;  // Ctrl-N
constexpr std::string_view ClearScreen = "\x1b[2J\x1b[H";

std::optional<CallerCharset> Chosen;

// Terminal programs made for BBS callers: they speak code page 437 themselves.
constexpr std::string_view BbsTerminals[] = {
    "ansi",  "ansi-bbs",  "pcansi",  "pc-ansi",   "syncterm", "cterm",   "netrunner",
    "mtelnet", "qodem", "etherterm", "icyterm", "magiterm", "ftelnet",
};

// ---------------------------------------------------------------------------------------
// Door to caller: bytes to text and sequences, text to UTF-8.

// Where the door's output stands between two sends.
enum class OutputState : std::uint8_t { Text, AfterEscape, Sequence, Discarding };

// A sequence is held until its end says what it is: music is dropped, the rest passes as it
// came. The local terminal collects 255 characters after the ESC; a longer one is dropped.
struct HeldSequence {
  std::array<std::uint8_t, 256> Bytes{};
  std::size_t Size = 0;
};

// Output ready for the line below, handed on whenever it is full and at the end of a send.
struct Outgoing {
  explicit Outgoing(HostLine& line) : Line(line) {}  // the buffer is not cleared: a send may be one byte
  HostLine& Line;
  std::array<std::uint8_t, 4096> Bytes;
  std::size_t Size = 0;

  void Put(const void* bytes, std::size_t size) {
    if (Size + size > Bytes.size()) Drain();
    if (size > Bytes.size()) {
      Line.Send(static_cast<const std::uint8_t*>(bytes), size);
      return;
    }
    std::memcpy(Bytes.data() + Size, bytes, size);
    Size += size;
  }
  void Drain() {
    if (Size > 0) Line.Send(Bytes.data(), Size);
    Size = 0;
  }
};

// A byte of text other than ESC: its glyph, or the clear screen.
void PutText(std::uint8_t c, Outgoing& out) {
  if (c == FormFeed) {
    out.Put(ClearScreen.data(), ClearScreen.size());
  } else {
    const Utf8Glyph& glyph = Cp437Utf8[c];
    out.Put(glyph.Bytes.data(), glyph.Size);
  }
}

struct OutputFilter {
  OutputState State = OutputState::Text;
  HeldSequence Held;

  bool Full() const { return Held.Size == Held.Bytes.size(); }
  void Hold(std::uint8_t c) { Held.Bytes[Held.Size++] = c; }  // never when Full
  // A finished sequence passes as it came; a byte above 7Fh in it, which no terminal's
  // sequence holds, as its glyph, so the caller only ever gets UTF-8.
  void ReleaseSequence(Outgoing& out) {
    for (std::size_t i = 0; i < Held.Size; ++i) {
      const std::uint8_t c = Held.Bytes[i];
      if (c < 0x80) {
        out.Put(&c, 1);
      } else {
        PutText(c, out);
      }
    }
    Held.Size = 0;
  }
  // Held bytes that turned out to be no sequence: the ESC passes, the rest is text.
  void ReleaseAsText(Outgoing& out) {
    if (Held.Size > 0) out.Put(Held.Bytes.data(), 1);
    for (std::size_t i = 1; i < Held.Size; ++i) PutText(Held.Bytes[i], out);
    Held.Size = 0;
  }
  void StartSequence(Outgoing& out) {
    ReleaseAsText(out);  // an unfinished sequence before it
    Hold(Escape);
    State = OutputState::AfterEscape;
  }
};

// A byte of text: its glyph, the clear screen, or the start of a sequence.
void TextByte(OutputFilter& filter, std::uint8_t c, Outgoing& out) {
  if (c == Escape) {
    filter.StartSequence(out);
  } else {
    PutText(c, out);
  }
}

// ESC and anything but "[" is no sequence of the local terminal's: the ESC passes, and the
// byte after it is text again.
void AfterEscapeByte(OutputFilter& filter, std::uint8_t c, Outgoing& out) {
  if (c == Escape) {
    filter.StartSequence(out);
  } else if (c == '[') {
    filter.Hold(c);
    filter.State = OutputState::Sequence;
  } else {
    filter.ReleaseAsText(out);
    filter.State = OutputState::Text;
    TextByte(filter, c, out);
  }
}

void DiscardingByte(OutputFilter& filter, std::uint8_t c, Outgoing& out);

void SequenceByte(OutputFilter& filter, std::uint8_t c, Outgoing& out) {
  if (c == Escape) {
    filter.StartSequence(out);
  } else if (filter.Full()) {  // too long for the local terminal too: dropped, to its end
    filter.Held.Size = 0;
    filter.State = OutputState::Discarding;
    DiscardingByte(filter, c, out);
  } else if (c == CarriageReturn) {  // ends collecting on the local screen too
    filter.Hold(c);
    filter.ReleaseAsText(out);
    filter.State = OutputState::Text;
  } else if (c == MusicEnd) {  // music: for a terminal it is lines deleted and a charset switched
    filter.Held.Size = 0;
    filter.State = OutputState::Text;
  } else {
    filter.Hold(c);
    if (IsAnsiFinal(c)) {
      filter.ReleaseSequence(out);
      filter.State = OutputState::Text;
    }
  }
}

void DiscardingByte(OutputFilter& filter, std::uint8_t c, Outgoing& out) {
  if (c == Escape) {
    filter.StartSequence(out);
  } else if (c == CarriageReturn) {
    out.Put(&c, 1);
    filter.State = OutputState::Text;
  } else if (IsAnsiFinal(c)) {
    filter.State = OutputState::Text;
  }
}

// Plain text goes in runs: the longest stretch of bytes that are themselves is one copy.
std::size_t PlainRun(const std::uint8_t* bytes, std::size_t size) {
  std::size_t n = 0;
  while (n < size && bytes[n] >= 0x20 && bytes[n] < 0x7F) ++n;
  return n;
}

void FilterOutput(OutputFilter& filter, const std::uint8_t* bytes, std::size_t size, Outgoing& out) {
  for (std::size_t i = 0; i < size;) {
    if (filter.State == OutputState::Text) {
      if (const std::size_t run = PlainRun(bytes + i, size - i); run > 0) {
        out.Put(bytes + i, run);
        i += run;
        continue;
      }
    }
    const std::uint8_t c = bytes[i++];
    switch (filter.State) {
      case OutputState::Text: TextByte(filter, c, out); break;
      case OutputState::AfterEscape: AfterEscapeByte(filter, c, out); break;
      case OutputState::Sequence: SequenceByte(filter, c, out); break;
      case OutputState::Discarding: DiscardingByte(filter, c, out); break;
    }
  }
}

// ---------------------------------------------------------------------------------------
// Caller to door: UTF-8 to code page 437.

// ---------------------------------------------------------------------------------------

struct Utf8CallerLine final : HostLine {
  explicit Utf8CallerLine(HostLine& inner) : Inner(inner) {}

  HostLine& Inner;
  OutputFilter Output;
  Utf8Decoder Input;
  std::optional<std::uint8_t> Waiting;  // decoded, with no room left in the last Receive

  int Descriptor() const override { return Inner.Descriptor(); }
  std::size_t Receive(std::uint8_t* buffer, std::size_t size) override;
  void Send(const std::uint8_t* bytes, std::size_t size) override {
    Outgoing out(Inner);
    FilterOutput(Output, bytes, size, out);
    out.Drain();
  }
  bool ReadyToSend() override { return Inner.ReadyToSend(); }
  void AwaitRoom(int ms) override { Inner.AwaitRoom(ms); }
  // Once the caller is gone, what he typed and the door has not read goes with him, as on
  // every line: the byte still waiting here too.
  bool Carrier() override {
    if (Inner.Carrier()) return true;
    Waiting.reset();
    return false;
  }
  void SetSpeed(std::uint32_t bitsPerSecond) override { Inner.SetSpeed(bitsPerSecond); }
  bool Sending() override { return Inner.Sending(); }
  std::uint64_t OutputChanges() override { return Inner.OutputChanges(); }
  void Flush() override { Inner.Flush(); }
  // A display the caller stopped: the rest of a sequence it was in will not come.
  void Purge() override {
    Output = {};
    Inner.Purge();
  }
  bool HoldsInput() const override { return Waiting || Inner.HoldsInput(); }
  void SetQuiet(bool quiet) override { Inner.SetQuiet(quiet); }
  std::string TerminalType(int waitMs) override { return Inner.TerminalType(waitMs); }
};

std::size_t Utf8CallerLine::Receive(std::uint8_t* buffer, std::size_t size) {
  std::size_t written = 0;
  if (size > 0 && Waiting) buffer[written++] = *std::exchange(Waiting, std::nullopt);
  std::array<std::uint8_t, 256> taken;  // filled by each Receive below
  while (written < size) {
    const std::size_t got = Inner.Receive(taken.data(), std::min(taken.size(), size - written));
    for (std::size_t i = 0; i < got; ++i) {
      std::array<std::uint8_t, 2> bytes{};
      const std::size_t count = Utf8DecodeByte(Input, taken[i], bytes.data());
      for (std::size_t b = 0; b < count; ++b) {
        if (written < size) {
          buffer[written++] = bytes[b];
        } else {
          Waiting = bytes[b];  // a cut-off character's "?" took the last place
        }
      }
    }
    if (got == 0) break;
  }
  return written;
}

}  // namespace

std::optional<CallerCharset> CallerCharsetNamed(std::string_view name) {
  if (SameIgnoringCase(name, "cp437")) return CallerCharset::Cp437;
  if (SameIgnoringCase(name, "utf8")) return CallerCharset::Utf8;
  if (SameIgnoringCase(name, "auto")) return CallerCharset::Auto;
  return std::nullopt;
}

void SetCallerCharset(std::optional<CallerCharset> charset) { Chosen = charset; }

CallerCharset CallerCharsetFor(CallerCharset kindDefault) { return Chosen.value_or(kindDefault); }

CallerCharset CharsetForTerminalType(std::string_view terminalType) {
  if (terminalType.empty()) return CallerCharset::Cp437;
  for (std::string_view bbs : BbsTerminals) {
    if (SameIgnoringCase(terminalType, bbs)) return CallerCharset::Cp437;
  }
  return CallerCharset::Utf8;
}

std::unique_ptr<HostLine> MakeUtf8CallerLine(HostLine& inner) {
  return std::make_unique<Utf8CallerLine>(inner);
}
