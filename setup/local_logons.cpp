/*
 * Fills the caller fields for logons that read no drop file, and lists the session's settings on
 * the console. The three logons write straight into Session: one uses fixed names, one asks at the
 * keyboard, one takes the configured sysop's name. ShowSessionInfo prints the rows SessionInfo
 * builds from Session at that moment, so the logon or drop-file step has to come before it.
 */
#include "setup/local_logons.h"

#include <string>
#include <string_view>

#include "session/door_session.h"
#include "base/number_text.h"
#include "door/platform/clock.h"
#include "door/platform/keyboard.h"
#include "door/platform/process.h"
#include "door/platform/screen.h"
#include "session/video_utils.h"

namespace {

// Still subject to MaxTime: with a MaxTime of 60, MakeCallerFieldsConsistent cuts these 120
// minutes to 60.
constexpr std::int16_t LocalMinutes = 120;
// The lowest level for which MakeCallerFieldsConsistent turns AnsiColour on.
constexpr std::uint8_t LocalGraphics = 3;
constexpr std::uint16_t LocalAccess = 255;

void WriteLine(std::string_view text) {
  ConsoleWrite(text);
  ConsoleWriteLineEnd();
}

// Three lines of single-line box characters around a title padded to the frame's width.
void WriteFrame(std::string_view paddedTitle) {
  // As long as the title, so the corners stand in line with the side bars; the title's own padding
  // sets the frame's width.
  const std::string run(paddedTitle.size(), '\xC4');
  WriteLine("\xDA" + run + "\xBF");
  WriteLine("\xB3" + std::string(paddedTitle) + "\xB3");
  WriteLine("\xC0" + run + "\xD9");
}

void WriteFramedTitle(std::string_view paddedTitle) {
  ConsoleWriteLineEnd();
  WriteFrame(paddedTitle);
  ConsoleWriteLineEnd();
}

Text255 ReadTypedLine() {
  ConsoleWrite(">");
  Text255 line;
  ConsoleReadLine(line);
  return line;
}

// The first word becomes the first name; every later word, run together, the last name.
void SplitTypedName(std::string_view typed) {
  // Both names are built by appending, so what they held must go first. "Mary Ann Smith" gives
  // MARY and ANNSMITH, and a single word leaves the last name empty, which LocalLogon then asks
  // for.
  Session.UserFirstName.Clear();
  Session.UserLastName.Clear();
  bool inLastName = false;
  for (const char c : UpperCase(typed)) {
    if (c == ' ') {
      inLastName = true;
    } else if (inLastName) {
      Session.UserLastName.Append(c);
    } else {
      Session.UserFirstName.Append(c);
    }
  }
}

void SetLocalCallerLimits() {
  Session.GraphicsLevel = LocalGraphics;
  Session.MinutesAllowed = LocalMinutes;
  Session.AccessLevel = LocalAccess;
}

void TakeNodeFromFirstParameter() {
  const std::int32_t node = TextToNumber(ParamStr(1));
  // Zero or less leaves the node as it was. Only the low eight bits are kept: 258 becomes 2, and
  // 256 becomes 0, which MakeCallerFieldsConsistent later raises to 1.
  if (node > 0) Session.NodeNumber = static_cast<std::uint8_t>(node & 0xFF);
}

void WriteInfoLine(std::string_view label, std::string_view value) {
  ConsoleWrite(label);
  WriteLine(value);
}

}  // namespace

// Asks and prints nothing. It doesn't go through SetLocalCallerLimits, so AccessLevel keeps the
// value it had.
void MaintenanceLogon() {
  Session.LocalMode = true;
  Session.UserFirstName = "SYSTEM";
  Session.UserLastName = "MAINT";
  Session.MinutesAllowed = LocalMinutes;
  Session.GraphicsLevel = LocalGraphics;
}

void LocalLogon() {
  TakeNodeFromFirstParameter();
  Session.LocalMode = true;
  WriteFramedTitle("          Local Logon          ");
  WriteLine("Please enter your name below (or leave blank for " + Session.SysopFirstName.Str() + " " +
            Session.SysopLastName.Str() + "):");
  const Text255 typed = ReadTypedLine();
  if (typed.Empty()) {
    Session.UserFirstName = UpperCase(Session.SysopFirstName);
    Session.UserLastName = UpperCase(Session.SysopLastName);
  } else {
    SplitTypedName(typed);
  }
  // Reached from both branches: after a one-word name, and also when the sysop's configured last
  // name is empty. This answer is not split, so several words stay together with their blanks.
  if (Session.UserLastName.Empty()) {
    WriteLine("Please enter your last name:");
    Session.UserLastName = UpperCase(ReadTypedLine());
  }
  SetLocalCallerLimits();
}

void SysopLogon() {
  // The names are set before the greeting below prints CallerFullName.
  Session.UserFirstName = UpperCase(Session.SysopFirstName);
  Session.UserLastName = UpperCase(Session.SysopLastName);
  WriteFramedTitle("        Sysop Fast Logon       ");
  WriteLine("Assuming user name of : " + CallerFullName());
  SetLocalCallerLimits();
  Session.LocalMode = true;
}

std::vector<std::pair<std::string, std::string>> SessionInfo() {
  // The name table is indexed only by a BbsType in range; any other value shows an empty software
  // name.
  const std::string software =
      Session.BbsType < BbsTypeCount ? BbsSoftwareNames[Session.BbsType].Str() : std::string();
  return {{"   Baud rate: ", NumberText(Session.BaudRate)},
          {"       Local: ", Session.LocalMode ? "TRUE" : "FALSE"},
          {"    Graphics: ", NumberText(Session.GraphicsLevel)},
          {"   Time left: ", NumberText(Session.MinutesAllowed)},
          {"    Com Port: ", NumberText(Session.ComPort)},
          {"        User: ", CallerFullName()},
          {"Access level: ", NumberText(Session.AccessLevel)},
          {" Node number: ", NumberText(Session.NodeNumber)},
          {"", ""},
          {"Software....: ", software},
          {"Drop file...: ", DisplayedDropFileName()},
          {"Drop Path...: ", Session.DropPath.Str()}};
}

void ShowSessionInfo() {
  WriteFramedTitle(" Current System Information ");
  for (const auto& [label, value] : SessionInfo()) {
    // An empty label is the separator row of SessionInfo and prints as a blank line.
    if (label.empty()) {
      ConsoleWriteLineEnd();
    } else {
      WriteInfoLine(label, value);
    }
  }
  ConsoleWriteLineEnd();
  Delay(250);
}
