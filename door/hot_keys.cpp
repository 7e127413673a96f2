#include "door/hot_keys.h"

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

// The sysop's actions (chat, shell, help, information) fill their entries when they exist;
// until then every Alt-letter reaches the game as its scan code.
void SetupHotKeys() {
  HotKeyActions.fill(nullptr);
  HotKeyLabels.fill(Text255());
}

void DispatchHotKey(std::uint8_t& scanCode) {
  if (scanCode > 50) return;
  const char letter = AltLetters[scanCode];
  if (letter == 0) return;
  const HotKeyAction action = HotKeyActions[static_cast<std::size_t>(letter - 'A')];
  if (action == nullptr) return;
  action();
  scanCode = 0;
}
