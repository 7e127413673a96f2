#include "ansi/ansi_terminal.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ansi/ansi_music.h"
#include "ansi/ansi_sequence.h"
#include "base/ansi_final.h"
#include "door/platform/screen.h"

namespace {

AnsiCollector Collector;

constexpr char Tab = 9;
constexpr char FormFeed = 12;
constexpr char CarriageReturn = 13;
constexpr char Escape = 27;
constexpr int TabStop = 8;

// The bytes the interpreter acts on itself outside a sequence, one bit each (tab, form
// feed, ESC); the console acts on its own and shows the rest.
constexpr std::uint32_t ActedOn = 1u << Tab | 1u << FormFeed | 1u << Escape;

// What a byte after the "[" does to the look for a whole sequence: it goes on, it ends the
// sequence, or it must be collected byte by byte (it stops collecting, or acts at once).
enum class InSequence : std::uint8_t { GoesOn, Ends, Collect };
constexpr std::array<InSequence, 256> SequenceByte = [] {
  std::array<InSequence, 256> table{};
  for (const char c : AnsiFinalCharacters) table[static_cast<unsigned char>(c)] = InSequence::Ends;
  for (const char c : {CarriageReturn, Escape, Tab, FormFeed}) table[static_cast<unsigned char>(c)] = InSequence::Collect;
  return table;
}();

// How many of the eight bytes from bytes on are parameter bytes (digits, ";" and the rest of
// 0x30-0x3F), which only go on a sequence: passed over eight at a time where a word's bytes
// stand from its low end, one at a time elsewhere.
std::size_t ParameterBytes(const char* bytes) {
  if constexpr (std::endian::native == std::endian::little) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    // A byte not 0 is none; the lowest set bit lies in the first of them (none: 64 / 8).
    const std::uint64_t other = (word ^ 0x3030303030303030ull) & 0xF0F0F0F0F0F0F0F0ull;
    return static_cast<std::size_t>(std::countr_zero(other)) / 8;
  }
  std::size_t n = 0;
  while (n < 8 && (static_cast<unsigned char>(bytes[n]) & 0xF0) == 0x30) ++n;
  return n;
}

// How many bytes from `at` on only go on a sequence being collected: no final character, and
// none that stops collecting or acts at once.
std::size_t GoingOn(const char* at, const char* const end) {
  const char* const from = at;
  while (at < end && SequenceByte[static_cast<unsigned char>(*at)] == InSequence::GoesOn) ++at;
  return static_cast<std::size_t>(at - from);
}

// The length of the sequence from the "[" behind the ESC at `esc` through its final
// character, where it can be carried out as it stands: the text up to `end` holds it whole,
// in no more characters than a collected one keeps, with nothing in it that needs
// collecting, and no collected text waits to go in front of it. 0 otherwise.
std::size_t WholeSequenceAt(const char* const esc, const char* const textEnd) {
  const char* const from = esc + 1;
  if (*esc != Escape || from >= textEnd || *from != '[' || !Collector.SequenceText.Empty()) return 0;
  const char* const end = textEnd - from > static_cast<std::ptrdiff_t>(Text255::Capacity) ? from + Text255::Capacity : textEnd;
  for (const char* at = from + 1; at < end; ++at) {
    if (end - at >= 8) {
      at += ParameterBytes(at);
      if (at == end) break;
    }
    switch (SequenceByte[static_cast<unsigned char>(*at)]) {
      case InSequence::GoesOn: continue;
      case InSequence::Ends: return static_cast<std::size_t>(at - from) + 1;
      case InSequence::Collect: return 0;
    }
  }
  return 0;
}

void WriteLine(std::string_view text) {
  ConsoleWrite(text);
  ConsoleWriteLineEnd();
}

// Blanks until the cursor column is a multiple of 8. A window narrower than 8 columns has no
// such column, so the tab ends when a second row begins instead of writing for ever.
void WriteTab() {
  bool wrapped = false;
  do {
    ConsoleWriteChar(' ');
    if (ConsoleWhereX() == 1) {
      if (wrapped) return;
      wrapped = true;
    }
  } while (ConsoleWhereX() % TabStop != 0);
}

// ESC and then anything but "[": not a sequence. The ESC shows as its glyph; the byte after
// it is dropped.
void GiveUpSequence() {
  AnsiPenPlain();
  Collector.InEscape = false;
  Collector.SequenceText.Clear();
  ConsoleWriteChar(Escape);
}

void CollectSequenceCharacter(char c) {
  if (Collector.AfterEsc && c != '[') {
    GiveUpSequence();
    return;
  }
  Collector.AfterEsc = false;
  Collector.SequenceText.Append(c);  // past 255 characters the rest is lost
  if (c == CarriageReturn) {
    // Collecting stops, but the text stays and the next sequence is collected behind it.
    Collector.InEscape = false;
  } else if (IsAnsiFinal(static_cast<unsigned char>(c))) {
    Collector.InEscape = false;
    AnsiExecute(Collector.SequenceText.View());
    Collector.SequenceText.Clear();
  }
}

// Form feed and tab act at once, even in the middle of a sequence, and are never collected.
void AnsiFeed(char c) {
  switch (c) {
    case FormFeed: ConsoleClearWindow(); return;
    case Tab: WriteTab(); return;
    case Escape:
      Collector.InEscape = true;  // what was collected before stays
      Collector.AfterEsc = true;
      return;
    default: break;
  }
  if (Collector.InEscape) {
    CollectSequenceCharacter(c);
  } else {
    ConsoleWriteChar(c);  // the console acts on CR, LF, BS and BEL and shows the rest
  }
}

}  // namespace

void AnsiStart() {
  WriteLine(" ANSI-BBS driver routines installed.");
  WriteLine(" Local ANSI screen and music for Astrolux #1  Frontier Sweeper,");
  WriteLine(" written by the Frontier Sweeper team.");
  MusicReset();
  Collector.InEscape = false;
  Collector.SequenceText.Clear();
  AnsiPenPlain();
}

// Outside a sequence, the bytes up to the next one that the interpreter acts on itself go to
// the console in one piece, and a whole sequence is carried out where it stands. What is cut
// by the end of a write, or follows a CR inside a sequence, is collected: the bytes that only
// go on it in one piece, the others one at a time.
void AnsiWrite(std::string_view text) {
  const char* at = text.data();
  const char* const end = at + text.size();
  while (at < end) {
    if (Collector.InEscape) {
      if (const std::size_t plain = Collector.AfterEsc ? 0 : GoingOn(at, end); plain > 0) {
        Collector.SequenceText.Append(std::string_view(at, plain));  // past 255 characters the rest is lost
        at += plain;
      } else {
        AnsiFeed(*at++);
      }
      continue;
    }
    at += ConsoleWriteUntil(std::string_view(at, static_cast<std::size_t>(end - at)), ActedOn);
    if (at == end) return;
    if (const std::size_t length = WholeSequenceAt(at, end); length > 0) {
      Collector.AfterEsc = false;  // as the "[" left it
      AnsiExecute(std::string_view(at + 1, length));
      at += 1 + length;
    } else {
      AnsiFeed(*at++);
    }
  }
}

void AnsiReset() {
  Collector = {};
  AnsiPenReset();
}

const AnsiCollector& AnsiCollected() { return Collector; }
