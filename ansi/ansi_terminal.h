#pragma once
// The local ANSI terminal: interprets the escape sequences of screen files for the local
// screen, so that the sysop sees what the caller sees. This layer collects bytes into a
// sequence; ansi_sequence carries out a finished one; the local console owns the cells.

#include <cstdint>
#include <string_view>

#include "base/bounded_string.h"

// One set for the whole run: every write goes on where the last one stopped, so a sequence
// may be split over several writes.
struct AnsiTerminalState {
  bool InEscape = false;  // a sequence is being collected
  bool AfterEsc = false;  // the byte before was ESC: the next one must be "["
  Text255 SequenceText;   // collected since the ESC, without it; normally begins with "["
  bool BoldOn = false;
  bool BlinkOn = false;
  std::int16_t CurrentForeground = 7;           // ANSI colour index 0-7 of the text colour
  std::uint16_t SavedColumn = 1, SavedRow = 1;  // "s"; an "u" before any "s" goes home
  // Live during one colour sequence only, cleared at its end.
  bool ResetSeen = false;
  bool AttributeGiven = false;
  bool ForegroundGiven = false;
  bool BackgroundGiven = false;
};
extern AnsiTerminalState AnsiTerminal;

// Once at program start: the start-up lines, the music settings, a clean collecting state.
void AnsiStart();

// Interprets any bytes for the local screen and adds no line end. It never fails, so it is
// also the fuzz entry of the interpreter (music in the bytes waits through the platform
// clock: a fuzz target installs a clock that does not sleep).
void AnsiWrite(std::string_view text);
