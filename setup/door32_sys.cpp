#include "setup/door32_sys.h"

#include <string_view>

#include "session/door_session.h"
#include "base/number_text.h"
#include "door/platform/lines/handed_socket.h"
#include "session/video_utils.h"
#include "setup/configuration.h"
#include "door/platform/process.h"
#include "setup/name_splits.h"
#include "setup/setup_findings.h"
#include "setup/setup_text.h"
#include "setup/text_drop_files.h"

namespace {

// No caller has more than a day left: a larger number is seconds (WWIV writes them).
constexpr std::int32_t MostMinutes = 1440;

// The writers are several and some pad their lines: blanks around a number are dropped.
std::string_view Door32Field(std::string_view line) {
  return TrimTrailingBlanks(TrimLeadingBlanks(line));
}

std::int32_t Door32Number(std::string_view line) { return TextToNumber(Door32Field(line)); }

std::int16_t Door32Minutes(std::string_view line) {
  const std::int32_t given = Door32Number(line);
  return given <= MostMinutes ? MinutesNumber(given) : MinutesFromSeconds(given);
}

// 0 is ASCII; ANSI, Avatar, RIP and Max Graphics are all shown as ANSI.
std::uint8_t Door32Graphics(std::string_view line) {
  const std::int32_t emulation = Door32Number(line);
  return emulation >= 1 && emulation <= 4 ? 3 : 1;
}

// The real name, or the alias when the BBS wrote no real name.
std::string_view PilotName(const TextLines& text) {
  const std::string_view realName = TrimTrailingBlanks(text.Line(6));
  return realName.empty() ? text.Line(7) : realName;
}

// Why the handle of line 2 did not become the caller's line, for --check. Where the command
// line names the port's line, that wins and nothing is to say.
void NoteHandleNotTaken(int handle) {
  if (handle <= 0 || !PlatformParameter("com" + std::to_string(Session.ComPort)).empty()) return;
  const std::string named = "line 2 names descriptor " + std::to_string(handle);
  switch (LookAtHandedDescriptor(handle)) {
    case HandedDescriptor::NotOpen:
      NoteSetupMend(named + ", which is not open here: the BBS hands it over at call time");
      break;
    case HandedDescriptor::NotAConnectedSocket:
      NoteSetupFault(named + ", which is open but no connected socket: the caller would be looked for on "
                     "standard input and output");
      break;
    case HandedDescriptor::ConnectedSocket: break;
  }
}

}  // namespace

void ReadDoor32Sys(const TextLines& text) {
  Session.LocalMode = false;
  Session.BaudRate = SpeedNumber(Door32Field(text.Line(3)));
  SplitNameJoined(UpperCase(PilotName(text)), Session.UserFirstName, Session.UserLastName);
  Session.AccessLevel = WordNumber(Door32Field(text.Line(8)));
  Session.MinutesAllowed = Door32Minutes(text.Line(9));
  Session.GraphicsLevel = Door32Graphics(text.Line(10));
  if (!CommandLineNamesNode()) {
    Session.NodeNumber = ByteNumber(Door32Field(text.Line(11)));
  }
}

int Door32Handle(const TextLines& text) {
  const std::int32_t handle = Door32Number(text.Line(2));
  return handle > 0 ? handle : -1;
}

void LoadDoor32Sys() {
  LocalLine("Opening \"DOOR32.SYS\".");
  const TextLines text = OpenDropText("DOOR32.SYS", "Cannot load DOOR32.SYS", 11);
  ReadDoor32Sys(text);
  const int handle = Door32Handle(text);
  if (!UseHandedSocket(Session.ComPort, handle)) NoteHandleNotTaken(handle);
}
