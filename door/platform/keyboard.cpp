#include "door/platform/keyboard.h"

#include <deque>

#include "base/ascii_case.h"
#include "door/platform/backends.h"
#include "door/platform/clock.h"
#include "door/platform/screen.h"

namespace {
struct QueuedKey {
  std::uint16_t Keystroke;
  KeySource Source;
};
std::deque<QueuedKey> Keystrokes;
std::uint8_t PendingScan = 0;  // the second byte of an extended key already half read
bool EscapeAlone = false;
KeySource LastSource = KeySource::Console;

void Poll() { Platform().Screen->PollKeys(); }
}  // namespace

std::uint8_t AltScanCode(char letter) {
  static constexpr std::uint8_t Codes[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                             49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
  const char upper = AsciiUpper(letter);
  return upper >= 'A' && upper <= 'Z' ? Codes[upper - 'A'] : 0;
}

void KeyboardPush(std::uint16_t keystroke, KeySource source) { Keystrokes.push_back({keystroke, source}); }

KeySource LastKeySource() { return LastSource; }

bool KeyboardTake(std::uint16_t& keystroke) {
  if (Keystrokes.empty()) Poll();
  if (Keystrokes.empty()) return false;
  keystroke = Keystrokes.front().Keystroke;
  Keystrokes.pop_front();
  return true;
}

void SetEscapeStandsAlone(bool alone) { EscapeAlone = alone; }
bool EscapeStandsAlone() { return EscapeAlone; }

void KeyboardClear() {
  Keystrokes.clear();
  PendingScan = 0;
  LastSource = KeySource::Console;
}

bool ConsoleKeyPressed() {
  if (PendingScan != 0 || !Keystrokes.empty()) return true;
  Poll();
  return !Keystrokes.empty();
}

std::uint8_t ConsoleReadKey() {
  if (PendingScan != 0) {
    const std::uint8_t scan = PendingScan;
    PendingScan = 0;
    return scan;
  }
  while (!ConsoleKeyPressed()) IdleWaitForKeys();
  const std::uint16_t key = Keystrokes.front().Keystroke;
  LastSource = Keystrokes.front().Source;
  Keystrokes.pop_front();
  const auto character = static_cast<std::uint8_t>(key & 0xFF);
  if (character == 0) PendingScan = static_cast<std::uint8_t>(key >> 8);
  return character;
}

void ConsoleReadLine(Text255& line) {
  line.Clear();
  for (;;) {
    const std::uint8_t key = ConsoleReadKey();
    if (key == 0) {
      ConsoleReadKey();  // an extended key has no place in a typed line
    } else if (key == 13) {
      ConsoleWriteLineEnd();
      return;
    } else if (key == 8) {
      if (!line.Empty()) {
        line.PopBack();
        ConsoleWrite("\b \b");
      }
    } else if (key >= 32 && !line.Full()) {
      line.Append(static_cast<char>(key));
      ConsoleWriteChar(static_cast<char>(key));
    }
  }
}
