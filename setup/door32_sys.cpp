#include "setup/door32_sys.h"

#include <string_view>

#include "base/ascii_case.h"
#include "base/number_text.h"
#include "session/door_session.h"
#include "door/platform/lines/handed_socket.h"
#include "door/platform/lines/port_lines.h"
#include "door/platform/process.h"
#include "session/video_utils.h"
#include "setup/configuration.h"
#include "setup/drop_files.h"
#include "setup/drop_trace.h"
#include "setup/name_splits.h"
#include "setup/setup_findings.h"
#include "setup/setup_text.h"
#include "setup/text_drop_files.h"

namespace {

// The writers are several and some pad their lines: blanks around a number are dropped.
std::string_view Door32Field(std::string_view line) {
  return TrimTrailingBlanks(TrimLeadingBlanks(line));
}

std::int32_t Door32Number(std::string_view line) { return TextToNumber(Door32Field(line)); }

// WWIV names itself on line 4 ("WWIV 5.9.0") and writes seconds on line 9.
bool WrittenByWwiv(const TextLines& text) {
  return SameIgnoringCase(Door32Field(text.Line(4)).substr(0, 4), "WWIV");
}

// Line 9 is the time left in minutes, as the format has it and most writers write it; WWIV,
// and any writer the sysop names with DOOR32SECONDS, write seconds there.
std::int16_t Door32Minutes(const TextLines& text) {
  const std::int32_t given = Door32Number(text.Line(9));
  const bool seconds = Session.Door32Seconds || WrittenByWwiv(text);
  return seconds ? MinutesFromSeconds(given) : MinutesNumber(given);
}

// 0 is ASCII; ANSI, Avatar, RIP and Max Graphics are all shown as ANSI.
std::uint8_t Door32Graphics(std::string_view line) {
  const std::int32_t emulation = Door32Number(line);
  return emulation >= 1 && emulation <= 4 ? 3 : 1;
}

// The name the caller is known by on the board, his alias (line 7); his real name (line 6)
// where the board wants real names (REALNAMES). Either one stands in for the other when
// the BBS left it empty.
std::string_view PilotName(const TextLines& text) {
  const std::string_view realName = Door32Field(text.Line(6));
  const std::string_view alias = Door32Field(text.Line(7));
  const std::string_view chosen = Session.Door32RealNames ? realName : alias;
  return chosen.empty() ? (Session.Door32RealNames ? alias : realName) : chosen;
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
  SplitNameOneWordAsLast(UpperCase(PilotName(text)), Session.UserFirstName, Session.UserLastName);
  Session.AccessLevel = WordNumber(Door32Field(text.Line(8)));
  Session.MinutesAllowed = Door32Minutes(text);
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
  TraceDropText(DropFileToOpen("DOOR32.SYS"), text, 11);
}
