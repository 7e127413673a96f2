/*
 * Runs the sysop's Alt keys: a scan code gives a letter, and the letter picks the slot of its
 * action and label in two parallel tables. SetupHotKeys empties both tables and enters the
 * built-in actions, so it has to run before other entries are added.
 */
#include "door/hot_keys.h"

#include "door/forced_chat.h"
#include "door/platform/door_log.h"
#include "door/shell_to_dos.h"
#include "door/sysop_help.h"
#include "setup/local_logons.h"

// Indexed by scan code; 0 means no letter.
const std::array<char, 51> AltLetters = {
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   // 0-15
    'Q', 'W', 'E', 'R', 'T', 'Y', 'U', 'I', 'O', 'P',                               // 16-25
    0,   0,   0,   0,                                                               // 26-29
    'A', 'S', 'D', 'F', 'G', 'H', 'J', 'K', 'L',                                    // 30-38
    0,   0,   0,   0,   0,                                                          // 39-43
    'Z', 'X', 'C', 'V', 'B', 'N', 'M',                                              // 44-50
};

std::array<HotKeyAction, 26> HotKeyActions{};
std::array<Text255, 26> HotKeyLabels{};

namespace {

struct HotKey {
  char Letter;
  HotKeyAction Action;
  const char* Label;
  const char* LogEvent;  // the log's name for the key's use
};

// The sysop's actions; the help box lists them by their labels in letter order.
constexpr HotKey SysopHotKeys[] = {
    {'C', ForcedChat, "Forced Chat", "chat"},
    {'D', ShellToDos, "Drop To Dos", "shell"},
    {'H', ShowSysopHelp, "Help", "help"},
    {'I', ShowSessionInfo, "System Info", "info"},
};

// An action without a row in SysopHotKeys is logged as hot_key.
const char* LogEventOf(HotKeyAction action) {
  for (const HotKey& key : SysopHotKeys) {
    if (key.Action == action) return key.LogEvent;
  }
  return "hot_key";
}

// Takes capitals A to Z only: 'C' gives 2.
std::size_t Entry(char letter) { return static_cast<std::size_t>(letter - 'A'); }

}  // namespace

void SetupHotKeys() {
  HotKeyActions.fill(nullptr);
  HotKeyLabels.fill(Text255());
  for (const HotKey& key : SysopHotKeys) {
    HotKeyActions[Entry(key.Letter)] = key.Action;
    HotKeyLabels[Entry(key.Letter)] = key.Label;
  }
}

// Code 46 gives 'C', slot 2, ForcedChat. The code becomes 0 only after an action ran; otherwise it
// stays as it came.
void DispatchHotKey(std::uint8_t& scanCode) {
  if (scanCode > 50) return;
  const char letter = AltLetters[scanCode];
  if (letter == 0) return;
  const HotKeyAction action = HotKeyActions[Entry(letter)];
  if (action == nullptr) return;
  // Logged first, as a hang-up inside the action can end the program.
  WriteLog(LogEventOf(action));
  action();
  scanCode = 0;
}
