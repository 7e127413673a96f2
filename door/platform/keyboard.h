#pragma once
// The local keyboard as the BIOS gives it: a queue of keystrokes, each a character and a
// scan code. Reading gives the character; an extended key (arrows, function keys,
// Alt-letters) gives 0 and then its scan code on the next read. Like the BIOS's buffer the
// queue holds a few keystrokes only: what comes while it is full is dropped.

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/bounded_string.h"

// A keystroke: scan code in the high byte, character in the low byte.
constexpr std::uint16_t Keystroke(std::uint8_t character, std::uint8_t scan = 0) {
  return static_cast<std::uint16_t>((scan << 8) | character);
}
constexpr std::uint16_t ExtendedKey(std::uint8_t scan) { return Keystroke(0, scan); }

// PC scan codes the door and its back-ends name.
enum ScanCode : std::uint8_t {
  ScanF1 = 59, ScanF10 = 68, ScanHome = 71, ScanUp = 72, ScanPageUp = 73, ScanLeft = 75,
  ScanRight = 77, ScanEnd = 79, ScanDown = 80, ScanPageDown = 81, ScanInsert = 82, ScanDelete = 83,
};
// The scan code of Alt plus a letter (A to Z, either case), 0 for anything else.
std::uint8_t AltScanCode(char letter);

// Where a key came from: the terminal the door was started on, or a sysop's monitor of a
// headless node (another terminal, another process).
enum class KeySource : std::uint8_t {
  Console,
  Monitor,
};

// The keystrokes the queue holds, as the PC's 16-slot buffer holds 15.
constexpr std::size_t KeyboardBufferSize = 15;

// Back-ends put arriving keys here; a key that finds the queue full is dropped (false). A
// monitor's keys carry its number, so that what it opened can go with it.
bool KeyboardPush(std::uint16_t keystroke, KeySource source = KeySource::Console, std::uint32_t monitor = 0);
void KeyboardClear();
// The source of the last keystroke read (either byte of it), and the monitor's number for a
// monitor's key (0 for the console's).
KeySource LastKeySource();
std::uint32_t LastKeyMonitor();
// Takes a whole keystroke from the queue without waiting; false when none is there.
bool KeyboardTake(std::uint16_t& keystroke);

// Set while a chat runs: ESC from the terminal is then a key of its own, and a letter that
// follows it at once is that letter, not Alt plus it (ESC ends the chat, what is typed next
// is text). The terminal back-end asks; the chat, which it cannot see, sets it.
void SetEscapeStandsAlone(bool alone);
bool EscapeStandsAlone();

bool ConsoleKeyPressed();         // never waits
std::uint8_t ConsoleReadKey();    // waits for one byte
void ConsoleReadLine(Text255& line);  // reads a line with echo and backspace, ended by Enter
