#include "door/notice_line.h"

#include "door/door_console.h"
#include "session/door_session.h"
#include "door/platform/screen.h"

void WriteOwnLine(std::string_view text) {
  if (ConsoleWhereX() != 1) DoorWriteLine("");
  DoorWriteLine(text);
}

void WriteNotice(std::string_view text) {
  WriteOwnLine(text);
  const std::string_view typed = LineBeingTyped();
  if (!typed.empty()) DoorWrite(typed);
}

// The local copy goes through the ANSI interpreter only while a file is displayed.
bool NoticesHeld() { return Session.LocalAnsi; }
