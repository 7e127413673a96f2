#include "door/forced_chat.h"

#include <string_view>

#include "base/bounded_string.h"
#include "door/door_console.h"
#include "session/door_session.h"
#include "door/platform/keyboard.h"
#include "door/platform/screen.h"

namespace {

constexpr std::int16_t BannerColour = 12;
constexpr std::int16_t SysopColour = 9;
constexpr std::int16_t CallerColour = 14;
constexpr int WrapPastColumn = 75;

// Where the chat stands on the current line.
struct ChatLine {
  bool LastRemote = false;  // the side of the last key; the sysop to begin with
  int WrapColumn = 0;       // the column after the last blank of the line; 0 = no blank
  Text255 Word;             // what was typed since that blank
};

void ColourTheSide(ChatLine& chat) {
  if (Session.LastKeyRemote == chat.LastRemote) return;
  chat.LastRemote = Session.LastKeyRemote;
  SetForeground(chat.LastRemote ? CallerColour : SysopColour);
}

void Backspace(ChatLine& chat) {
  DoorWrite(" \b");
  if (!chat.Word.Empty()) {
    chat.Word.PopBack();
  } else {
    chat.WrapColumn = 0;  // the blank itself is gone: no wrap point left on this line
  }
}

// Past the wrap column the word being typed moves whole to the next line; a line without
// a blank simply breaks.
void WrapIfPastTheEdge(ChatLine& chat) {
  if (ConsoleWhereX() <= WrapPastColumn) return;
  if (chat.WrapColumn != 0) {
    while (ConsoleWhereX() > chat.WrapColumn) DoorWrite("\b \b");
    DoorWriteLine("");
    DoorWrite(chat.Word);
    chat.WrapColumn = 0;  // the new line holds no blank yet
  } else {
    DoorWriteLine("");
  }
}

void TakeKey(ChatLine& chat, char key) {
  if (key == KeyDelete) key = KeyBackspace;
  ColourTheSide(chat);
  DoorWrite(std::string_view(&key, 1));
  switch (key) {
    case KeyBackspace:
      Backspace(chat);
      break;
    case KeyEnter:
      DoorWrite("\n");
      chat.WrapColumn = 0;
      chat.Word.Clear();
      break;
    case ' ':
      chat.WrapColumn = ConsoleWhereX();
      chat.Word.Clear();
      break;
    default:
      chat.Word.Append(key);
      break;
  }
  WrapIfPastTheEdge(chat);
}

// ESC from the sysop's terminal ends the chat and what he types next is text, not an Alt key.
// Restored however the chat ends (a hang-up ends the program from inside it).
struct EscapeAloneWhileChatting {
  bool Before = EscapeStandsAlone();
  EscapeAloneWhileChatting() { SetEscapeStandsAlone(true); }
  ~EscapeAloneWhileChatting() { SetEscapeStandsAlone(Before); }
  EscapeAloneWhileChatting(const EscapeAloneWhileChatting&) = delete;
  EscapeAloneWhileChatting& operator=(const EscapeAloneWhileChatting&) = delete;
};

}  // namespace

void ForcedChat() {
  const EscapeAloneWhileChatting escapeAlone;
  const DoorPlaceFor chatting("chat");
  DoorWriteLine("");
  SetForeground(BannerColour);
  DoorWriteLine("Chat mode enabled. ESC exits.");
  SetForeground(SysopColour);
  ChatLine chat;
  char key = 0;
  do {
    key = DoorReadKey();
    TakeKey(chat, key);
  } while (key != KeyEscape);
  SetForeground(Session.DefaultForeground);
}
