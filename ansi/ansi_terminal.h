#pragma once
// The local ANSI terminal: interprets the escape sequences of screen files for the local
// screen, so that the sysop sees what the caller sees. In two layers: this byte layer shows
// the plain bytes and collects the sequences, whose state it keeps to itself; the sequence
// layer (ansi_sequence) carries out a finished one with the pen it owns; the local console
// owns the cells.

#include <string_view>

#include "base/bounded_string.h"

// What the byte layer holds between two writes: every write goes on where the last one
// stopped, so a sequence may be split over several writes.
struct AnsiCollector {
  bool InEscape = false;  // a sequence is being collected
  bool AfterEsc = false;  // the byte before was ESC: the next one must be "["
  Text255 SequenceText;   // collected since the ESC, without it; normally begins with "["
};

// Once at program start: the start-up lines, the music settings, a clean collecting state.
void AnsiStart();

// Interprets any bytes for the local screen and adds no line end. It never fails, so it is
// also the fuzz entry of the interpreter (music in the bytes waits through the platform
// clock: a fuzz target installs a clock that does not sleep).
void AnsiWrite(std::string_view text);

// Both layers as at program start, without the start-up lines (tests and fuzz targets).
void AnsiReset();
// What is being collected, for tests that compare interpreters.
const AnsiCollector& AnsiCollected();
