#include "door/sysop_help.h"

#include <string>
#include <string_view>

#include "door/door_console.h"
#include "session/door_session.h"
#include "door/hot_keys.h"
#include "door/platform/screen.h"
#include "door/sysop_wait.h"
#include "session/video_utils.h"

namespace {

constexpr std::int16_t BoxColour = 14;
constexpr std::int16_t KeyColour = 11;
constexpr std::int16_t TextColour = 7;
constexpr std::int16_t PromptColour = 10;
constexpr int PromptRow = 20;

void WriteBox() {
  // Thirty dashes match the title between its bars, which is 30 characters with its two blanks; a
  // new title needs a new count.
  const std::string run(30, '\xC4');
  SetLocalForeground(BoxColour);
  ConsoleWrite("\xDA" + run + "\xBF");
  ConsoleWriteLineEnd();
  ConsoleWrite("\xB3 Lanternfox Hot-Key Help Info \xB3");
  ConsoleWriteLineEnd();
  ConsoleWrite("\xC0" + run + "\xD9");
  ConsoleWriteLineEnd();
  ConsoleWriteLineEnd();
}

void WriteKeyLine(std::string_view key, std::string_view meaning) {
  SetLocalForeground(KeyColour);
  ConsoleWrite(key);
  SetLocalForeground(TextColour);
  ConsoleWrite(meaning);
  ConsoleWriteLineEnd();
}

void WriteHotKeyLines() {
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const Text255& label = HotKeyLabels[static_cast<std::size_t>(letter - 'A')];
    if (label.Empty()) continue;
    WriteKeyLine(std::string("ALT-") + letter + ":  ", label);
  }
}

}  // namespace

void ShowSysopHelp() {
  DoorWriteLine("");
  DoorWriteLine("Sysop using system, please stand-by....");
  SaveScreen();
  ConsoleClearWindow();
  const std::int16_t foreground = Session.LocalForeground;
  const std::int16_t background = Session.LocalBackground;
  WriteBox();
  WriteKeyLine("UP-ARR: ", "Time limit + 2");
  WriteKeyLine("DN-ARR: ", "Time limit - 2");
  WriteHotKeyLines();
  ConsoleGotoXY(1, PromptRow);
  SetLocalForeground(PromptColour);
  ConsoleWrite("- Any key to continue -");
  WaitForSysopKeystroke();
  SetLocalForeground(foreground);
  SetLocalBackground(background);
  RestoreScreen();
}
