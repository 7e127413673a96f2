#include "setup/text_drop_files.h"

#include <cstdio>
#include <string>
#include <vector>

#include "session/door_session.h"
#include "base/number_text.h"
#include "door/platform/screen.h"
#include "session/video_utils.h"
#include "setup/configuration.h"
#include "setup/drop_files.h"
#include "setup/drop_trace.h"
#include "setup/name_splits.h"
#include "setup/setup_findings.h"

// Opening messages are for the sysop: the local screen only.
void LocalLine(std::string_view text) {
  ConsoleWrite(text);
  ConsoleWriteLineEnd();
}

TextLines OpenDropText(std::string_view fileName, std::string_view failure, std::size_t lines) {
  TextFile file;
  const std::string name = Session.DropPath.Str() + DropFileToOpen(fileName);
  NoteSetupSource(HostPath(name));
  if (TextOpenRead(file, name) != DosOk) ReportSetupError(failure);
  TextLines text = ReadTextLines(file, lines);
  TextClose(file);
  // A drop file shorter than its reader reads may be another kind of file under its name.
  if (text.Lines.size() < lines) {
    NoteSetupMend("it holds " + std::to_string(text.Lines.size()) + " lines where the reader reads " +
                  std::to_string(lines) + ": the others read as empty");
  }
  return text;
}

void ReadDropText(std::string_view fileName, std::string_view failure, std::size_t lines,
                  void (*reader)(const TextLines& text)) {
  const TextLines text = OpenDropText(fileName, failure, lines);
  reader(text);
  TraceDropText(DropFileToOpen(fileName), text, lines);
}

namespace {

// The port digit of a "COMn" entry; a shorter line gives none.
std::string_view FourthCharacter(std::string_view line) {
  return line.size() >= 4 ? line.substr(3, 1) : std::string_view();
}

// A line that is a number and nothing else, blanks around it aside; empty otherwise.
std::string_view PlainNumber(std::string_view line) {
  const std::string_view number = NumberField(line);
  return TextToNumber(number) > 0 ? number : std::string_view();
}

// "2400 BAUD,N,8,1" gives "2400": everything up to the blank before "BAUD". ENiGMA writes
// the speed alone ("57600"): a line without "BAUD" that is a plain number is the speed.
std::string DorinfoSpeedText(std::string_view line) {
  const std::string upper = UpperCase(line);
  const std::size_t baud = upper.find("BAUD");
  if (baud == std::string::npos) return std::string(PlainNumber(line));
  std::string_view speed;
  if (baud >= 1) speed = std::string_view(upper).substr(0, baud - 1);
  if (!speed.empty() && speed.front() == ' ') speed.remove_prefix(1);
  return std::string(speed);
}

// Seconds left to whole minutes, halves up: with decimals ("5400.00") the part before the
// point, and whole when there is none (Synchronet writes "2700").
std::int16_t ChainMinutes(std::string_view line) {
  std::string_view seconds = TrimLeadingBlanks(line);
  seconds = TrimTrailingBlanks(seconds.substr(0, seconds.find('.')));
  return MinutesFromSeconds(TextToNumber(seconds));
}

// "COM2" gives its 4th character; WWIV writes the port digit alone ("1").
std::string_view CallinfoPortText(std::string_view line) {
  const bool digit = line.size() == 1 && line[0] >= '0' && line[0] <= '9';
  return digit ? line : FourthCharacter(line);
}

// The names the BBS programs give node n's DORINFO, in the order they are looked for: the
// node in decimal (DORINFO10.DEF), in hexadecimal (Synchronet: DORINFOA.DEF for node 10,
// DORINFO10.DEF for node 16), and DORINFO0.DEF for node 10.
std::vector<std::string> DorinfoNames(std::uint8_t node) {
  std::vector<std::string> names = {"DORINFO" + NumberText(node) + ".DEF"};
  if (node > 9) {
    char hex[3] = {};
    std::snprintf(hex, sizeof hex, "%X", node);
    names.push_back("DORINFO" + std::string(hex) + ".DEF");
  }
  if (node == 10) names.push_back("DORINFO0.DEF");
  return names;
}

// The first of the node's names found in DropPath becomes the session's drop-file name, so
// that it is read and shown; none found leaves the name unset.
void FindDorinfo() {
  for (const std::string& name : DorinfoNames(Session.NodeNumber)) {
    if (FileCanOpen(Session.DropPath.Str() + name)) {
      Session.DropFileName = name;
      return;
    }
  }
}

// "COM2:" gives "2": the first three characters go, then the second of the rest.
std::string DoorSysPortText(std::string_view line) {
  std::string port(line.size() > 3 ? line.substr(3) : std::string_view());
  if (port.size() >= 2) port.erase(1, 1);
  return port;
}

}  // namespace

void ReadDorinfo(const TextLines& text) {
  Session.LocalMode = false;
  Session.ComPort = ByteNumber(FourthCharacter(text.Line(4)));
  if (Session.ComPort == 0) Session.LocalMode = true;
  const std::string speed = DorinfoSpeedText(text.Line(5));
  Session.BaudRate = SpeedNumber(speed);
  if (speed == "LOCA" || speed == "LOCAL" || Session.BaudRate == 0) Session.LocalMode = true;
  Session.UserFirstName = text.Line(7);
  Session.UserLastName = text.Line(8);
  const int colourOne = Session.ColorOneFlag ? 1 : 0;
  Session.GraphicsLevel =
      static_cast<std::uint8_t>(ByteNumber(NumberField(text.Line(10))) + 1 + colourOne);
  Session.AccessLevel = WordNumber(NumberField(text.Line(11)));
  Session.MinutesAllowed = MinutesNumber(NumberField(text.Line(12)));
}

void ReadChainTxt(const TextLines& text) {
  SplitNameJoined(text.Line(2), Session.UserFirstName, Session.UserLastName);
  Session.AccessLevel = WordNumber(NumberField(text.Line(11)));
  Session.GraphicsLevel = NumberField(text.Line(14)) == "0" ? 1 : 3;
  Session.LocalMode = NumberField(text.Line(15)) == "0";
  Session.MinutesAllowed = ChainMinutes(text.Line(16));
  Session.BaudRate = SpeedNumber(NumberField(text.Line(20)));
  Session.ComPort = ByteNumber(NumberField(text.Line(21)));
  Session.BbsName = text.Line(22);
  SplitNameJoined(text.Line(23), Session.SysopFirstName, Session.SysopLastName);
}

void ReadInfoBbs(const TextLines& text) {
  SplitNamePlain(text.Line(1), Session.UserFirstName, Session.UserLastName);
  Session.BaudRate = SpeedNumber(NumberField(text.Line(2)));
  Session.ComPort = ByteNumber(NumberField(text.Line(3)));
  Session.AccessLevel = WordNumber(NumberField(text.Line(4)));
  Session.LocalMode = UpperCase(text.Line(5)) == "TRUE";
  Session.MinutesAllowed = MinutesNumber(NumberField(text.Line(7)));
  Session.GraphicsLevel = text.Line(8) == "TRUE" ? 3 : 1;
}

void ReadCallinfoBbs(const TextLines& text) {
  SplitNamePlain(text.Line(1), Session.UserFirstName, Session.UserLastName);
  Session.AccessLevel = WordNumber(NumberField(text.Line(4)));
  Session.MinutesAllowed = MinutesNumber(NumberField(text.Line(5)));
  Session.GraphicsLevel = UpperCase(text.Line(6)) == "COLOR" ? 3 : 1;
  Session.LocalMode = UpperCase(text.Line(28)) != "REMOTE";
  Session.ComPort = ByteNumber(CallinfoPortText(NumberField(text.Line(29))));
  Session.BaudRate = SpeedNumber(NumberField(text.Line(31)));
}

void ReadDoorSys(const TextLines& text) {
  Session.ComPort = ByteNumber(DoorSysPortText(NumberField(text.Line(1))));
  Session.LocalMode = Session.ComPort == 0;
  Session.BaudRate = SpeedNumber(NumberField(text.Line(5)));
  SplitNameJoined(UpperCase(text.Line(10)), Session.UserFirstName, Session.UserLastName);
  Session.AccessLevel = WordNumber(NumberField(text.Line(15)));
  Session.MinutesAllowed = MinutesNumber(NumberField(text.Line(19)));
  Session.GraphicsLevel = text.Line(20) == "GR" ? 3 : 1;
}

void ReadSfdoorsDat(const TextLines& text) {
  SplitNameJoined(UpperCase(text.Line(2)), Session.UserFirstName, Session.UserLastName);
  Session.BaudRate = SpeedNumber(NumberField(text.Line(5)));
  Session.ComPort = ByteNumber(NumberField(text.Line(6)));
  Session.LocalMode = Session.ComPort == 0;
  Session.MinutesAllowed = MinutesNumber(NumberField(text.Line(7)));
  Session.GraphicsLevel = UpperCase(text.Line(10)) == "TRUE" ? 3 : 1;
  Session.AccessLevel = WordNumber(NumberField(text.Line(11)));
}

void ReadJumperDat(const TextLines& text) {
  Session.LocalMode = false;
  Session.AccessLevel = 0;
  Session.UserFirstName = text.Line(5);
  Session.UserLastName = text.Line(6);
  Session.MinutesAllowed = MinutesNumber(NumberField(text.Line(8)));
  Session.ComPort = ByteNumber(NumberField(text.Line(9)));
  if (Session.ComPort == 0) Session.LocalMode = true;
  Session.BaudRate = SpeedNumber(NumberField(text.Line(10)));
  if (Session.BaudRate == 0) Session.LocalMode = true;
  const bool ansi = text.Line(16) == "TRUE";
  const bool graphics = text.Line(15) == "TRUE" && text.Line(16) == "FALSE";
  Session.GraphicsLevel = ansi ? 3 : graphics ? 2 : 1;
}

void LoadDorinfo() {
  if (Session.DropFileName.Empty()) FindDorinfo();
  const std::string name = DropFileToOpen("DORINFO" + NumberText(Session.NodeNumber) + ".DEF");
  ReadDropText(name, "Can't open " + name, 12, ReadDorinfo);
}

void LoadChainTxt() {
  LocalLine("Opening file \"Chain.txt\"");
  ReadDropText("chain.txt", "Error in opening \"Chain.txt\"", 23, ReadChainTxt);
}

void LoadInfoBbs() {
  LocalLine("Opening file \"info.bbs\"");
  ReadDropText("info.bbs", "Error in opening \"info.bbs\"", 8, ReadInfoBbs);
}

void LoadCallinfoBbs() {
  LocalLine("Opening file \"Callinfo.bbs\".");
  ReadDropText("callinfo.bbs", "Error in opening \"Callinfo.bbs\"", 31, ReadCallinfoBbs);
}

void LoadDoorSys() {
  LocalLine("Opening \"DOOR.SYS\".");
  ReadDropText("DOOR.SYS", "Cannot load DOOR.SYS", 20, ReadDoorSys);
}

void LoadSfdoorsDat() {
  LocalLine("Opening \"SFDOORS.DAT\".");
  ReadDropText("SFDOORS.DAT", "Cannot load SFDOORS.DAT", 11, ReadSfdoorsDat);
}

void LoadJumperDat() {
  LocalLine("Opening JUMPER.DAT");
  ReadDropText("JUMPER.DAT", "Cannot open JUMPER.DAT", 16, ReadJumperDat);
}
