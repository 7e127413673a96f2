#include "door/platform/keyboard.h"

#include <array>

#include "base/ascii_case.h"
#include "door/platform/backends.h"
#include "door/platform/clock.h"
#include "door/platform/screen.h"

namespace {
struct QueuedKey {
  std::uint16_t Keystroke;
  KeySource Source;
  std::uint32_t Monitor;
};
// The BIOS's ring: a fixed buffer, so no flood of keys can make it grow.
struct KeyRing {
  std::array<QueuedKey, KeyboardBufferSize> Keys{};
  std::size_t Head = 0, Count = 0;
  bool Empty() const { return Count == 0; }
  const QueuedKey& Front() const { return Keys[Head]; }
  void PopFront() {
    Head = (Head + 1) % Keys.size();
    --Count;
  }
  bool PushBack(const QueuedKey& key) {
    if (Count == Keys.size()) return false;  // full: the key is dropped, as the BIOS drops it
    Keys[(Head + Count) % Keys.size()] = key;
    ++Count;
    return true;
  }
  void Clear() { Head = Count = 0; }
};
KeyRing Keystrokes;
std::uint8_t PendingScan = 0;  // the second byte of an extended key already half read
bool EscapeAlone = false;
KeySource LastSource = KeySource::Console;
std::uint32_t LastMonitor = 0;

void Poll() { Platform().Screen->PollKeys(); }
}  // namespace

std::uint8_t AltScanCode(char letter) {
  static constexpr std::uint8_t Codes[26] = {30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
                                             49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44};
  const char upper = AsciiUpper(letter);
  return upper >= 'A' && upper <= 'Z' ? Codes[upper - 'A'] : 0;
}

bool KeyboardPush(std::uint16_t keystroke, KeySource source, std::uint32_t monitor) {
  return Keystrokes.PushBack({keystroke, source, monitor});
}

KeySource LastKeySource() { return LastSource; }
std::uint32_t LastKeyMonitor() { return LastMonitor; }

bool KeyboardTake(std::uint16_t& keystroke) {
  if (Keystrokes.Empty()) Poll();
  if (Keystrokes.Empty()) return false;
  keystroke = Keystrokes.Front().Keystroke;
  Keystrokes.PopFront();
  return true;
}

void SetEscapeStandsAlone(bool alone) { EscapeAlone = alone; }
bool EscapeStandsAlone() { return EscapeAlone; }

void KeyboardClear() {
  Keystrokes.Clear();
  PendingScan = 0;
  LastSource = KeySource::Console;
  LastMonitor = 0;
}

bool ConsoleKeyPressed() {
  if (PendingScan != 0 || !Keystrokes.Empty()) return true;
  Poll();
  return !Keystrokes.Empty();
}

std::uint8_t ConsoleReadKey() {
  if (PendingScan != 0) {
    const std::uint8_t scan = PendingScan;
    PendingScan = 0;
    return scan;
  }
  while (!ConsoleKeyPressed()) IdleWaitForKeys();
  const std::uint16_t key = Keystrokes.Front().Keystroke;
  LastSource = Keystrokes.Front().Source;
  LastMonitor = Keystrokes.Front().Monitor;
  Keystrokes.PopFront();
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
        // Backspace only moves the cursor, so a space wipes the character and a second backspace
        // steps back.
        ConsoleWrite("\b \b");
      }
    } else if (key >= 32 && !line.Full()) {
      // Once the line is full, further characters are neither stored nor echoed, so screen and
      // text agree.
      line.Append(static_cast<char>(key));
      ConsoleWriteChar(static_cast<char>(key));
    }
  }
}
