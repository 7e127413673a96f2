#include "ansi/ansi_terminal.h"

#include <array>
#include <cstddef>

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

// The bytes the interpreter acts on itself outside a sequence (tab, form feed, ESC); the
// console shows the rest. A table, since every byte shown is looked up.
constexpr std::array<bool, 256> ActedOnTable = [] {
  std::array<bool, 256> table{};
  for (const char c : {Tab, FormFeed, Escape}) table[static_cast<unsigned char>(c)] = true;
  return table;
}();

// Where the plain bytes from at end: the next byte acted on, or the end of the text.
std::size_t PlainEnd(std::string_view text, std::size_t at) {
  while (at < text.size() && !ActedOnTable[static_cast<unsigned char>(text[at])]) ++at;
  return at;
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
// the console in one piece.
void AnsiWrite(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    if (!Collector.InEscape) {
      const std::size_t plain = PlainEnd(text, at);
      if (plain > at) {
        ConsoleWrite(text.substr(at, plain - at));
        at = plain;
        continue;
      }
    }
    AnsiFeed(text[at++]);
  }
}

void AnsiReset() {
  Collector = {};
  AnsiPenReset();
}

const AnsiCollector& AnsiCollected() { return Collector; }
