#include "door/door_init.h"

#include <filesystem>
#include <string>
#include <vector>

#include "comm/port.h"
#include "door/call_trace.h"
#include "door/door_console.h"
#include "session/door_session.h"
#include "door/hot_keys.h"
#include "base/number_text.h"
#include "door/output_watch.h"
#include "door/platform/backends.h"
#include "door/platform/clock.h"
#include "door/platform/door_log.h"
#include "door/platform/files.h"
#include "door/platform/node_monitor.h"
#include "door/platform/lines/port_lines.h"
#include "door/platform/machine/serial_service.h"
#include "door/platform/process.h"
#include "door/platform/screen.h"
#include "door/platform/speaker.h"
#include "door/sysop_help.h"
#include "door/time_limit.h"
#include "session/video_utils.h"
#include "setup/configuration.h"
#include "setup/drop_files.h"
#include "setup/local_logons.h"
#include "setup/usage.h"

namespace {

constexpr int TallTextMode = TextMode80x25 + TextModeFont8;  // 259: 43 rows on an EGA, 50 on a VGA

ExitProcedure PreviousExitProc = nullptr;
bool CallLogged = false;  // the start line is written: the end line follows it

void ClearScreenAboveStatusLine() {
  ConsoleSetWindow(1, 1, ScreenColumns, ConsoleRows());
  ConsoleClearWindow();
  ConsoleSetWindow(1, 1, ScreenColumns, Session.ScreenRows - 1);
}

void PrepareLocalScreen() {
  Session.StartupTextMode = static_cast<std::uint16_t>(ConsoleCurrentMode());
  Session.ScreenRows = 25;
  Session.LocalAnsi = false;
  ClearScreenAboveStatusLine();
}

void ResetSessionFields() {
  Session.NodeNumber = 1;
  Session.PushedBackKey = 0;
  Session.PushedBackRest.Clear();
  Session.StackedCommands.Clear();
  Session.FossilActive = false;
}

void InstallExitPath() {
  PreviousExitProc = ExitProc;
  ExitProc = DoorExit;
  SetHangUpAction(CarrierLost);  // a hang-up of the line is the caller's carrier gone
  WatchOutputWaits();
}

void ChooseScreenRows() {
  Session.ScreenRows = 25;
  if (!Session.TallScreen) return;
  ConsoleSetTextMode(TallTextMode);
  Session.ScreenRows = static_cast<std::uint8_t>(ConsoleRows());
}

void SetFirstLocalColours() {
  SetLocalForeground(7);
  SetLocalBackground(0);
  Session.DefaultForeground = 7;
  Session.DefaultBackground = 0;
}

void ChooseTheSpeaker() {
  if (!ChooseHostSpeaker(std::string_view(Session.SpeakerChoice))) {
    ReportSetupError("--speaker= takes off, alsa or alsa:DEVICE");
  }
}

bool HelpAsked() {
  const std::string first = ParamStr(1);
  return first == "?" || first == "/?";
}

// No port is selected yet: the help's stand-by lines must stay on the local screen. Without
// a terminal nobody could read the box or press its key, so the wait would never end. No
// call has begun, so no time can run out (and no status line is drawn).
[[noreturn]] void ShowCommandLineHelp() {
  Session.LocalMode = true;
  Session.StatusLineOn = false;
  SetCallersPort(0);
  if (StartTerminalScreen()) {
    ShowSysopHelp();
  } else {
    SysopMessage("The sysop help is shown on the local screen: start the door from a terminal.");
  }
  ProgramEnd(0);
}

// A caller on standard input and output owns the terminal; any other host line leaves it
// to the sysop.
std::string CallerLine() { return LineParameter(Session.ComPort); }

bool CallerOnTerminal() {
  const std::string line = CallerLine();
  return line.empty() || line == "stdio";
}

// A listening line waits for its caller when the port opens; his time starts when he comes,
// not while the node stood waiting for him.
bool LineWaitsForItsCaller() { return CallerLine().rfind("listen:", 0) == 0; }

// A local session is played at the local console; without a terminal nobody could, and
// the door would wait for keys that never come.
void TakeTheLocalScreen() {
  if (!StartTerminalScreen()) {
    ReportSetupError("A local session is played on the local screen: start the door from a terminal.");
  }
}

// The drop-file step or a local logon. The terminal is the sysop's as soon as the session is
// known to be local, or the drop file has named the port and its line is not the terminal:
// he sees the information screen and a node that waits for its caller. A logon may ask the
// console for a name, so it gets the screen first. From here on the sysop's messages know
// which line is the caller's.
void LearnTheCaller() {
  if (OwnLogon()) {
    SetCallersPort(0);
    TakeTheLocalScreen();
  }
  LoadDropFile();
  SetCallersPort(Session.LocalMode ? 0 : Session.ComPort);
  if (Session.LocalMode) {
    TakeTheLocalScreen();
  } else if (!CallerOnTerminal()) {
    StartTerminalScreen();  // a node started without a terminal simply has none
  }
}

// Every node shows its local screen to the sysop's monitors, drawn on a terminal or not: a
// BBS may throw the door's terminal away.
void PublishTheNode() {
  MonitorOpen(Session.NodeNumber == 0 ? 1 : Session.NodeNumber);
  MonitorSetCaller(UpperCase(CallerFullName()));
  const std::string line = CallerLine();
  MonitorSetLine(Session.LocalMode ? "local" : line.empty() ? "stdio" : line.substr(0, line.find(':')));
  MonitorMinutesFrom([] { return static_cast<int>(MinutesLeft()); });
}

// The resident FOSSIL driver is locked at the drop file's speed, as a sysop sets one up for
// a line faster than its speed codes go: 38400 and 57600 are not lost to the 19200 code.
void OpenCallerPort() {
  if (Session.UseFossil) {
    SerialServiceLockSpeed(Session.ComPort, Session.BaudRate);
    ComUseFossil();
  } else {
    ComUseInternal();
  }
  ComSelectPort(Session.ComPort);
  ComSetSpeed(Session.BaudRate);
}

void WarnOfSilentFossil() {
  ConsoleWriteLineEnd();
  ConsoleWrite("Fossil was not initialized properly! You should change to INTERNAL");
  ConsoleWriteLineEnd();
  ConsoleWrite("communications routines.");
  ConsoleWriteLineEnd();
  SysopMessage("Fossil was not initialized properly! You should change to INTERNAL communications routines.");
  Delay(1000);
}

void WriteCreditBanner() {
  DoorWriteLine("");
  DoorWriteLine(" Lanternfox door library, version 1.0");
  DoorWriteLine(" Serving one caller at a time, from the line to the screen.");
  DoorWriteLine("");
}

// A line the sysop named that cannot be had (a refused connection, a missing device) leaves
// nobody to play with: a set-up error, with the line's reason.
void RequireTheCallerLine() {
  if (CallerOnTerminal() || HostLineFor(Session.ComPort) != nullptr) return;
  ReportSetupError(HostLineFailure(Session.ComPort));
}

// The FOSSIL is released at exit only when it answered, so that the last text is flushed to
// the caller first.
void ConnectTheCaller() {
  if (LineWaitsForItsCaller()) DoorSetPlace("waiting");  // what --nodes and the monitors see
  RequireTheCallerLine();
  OpenCallerPort();
  if (LineWaitsForItsCaller()) {
    RecordStartTime();
    DoorSetPlace("start");
  }
  if (Session.UseFossil && !ComState.ComPortReady) WarnOfSilentFossil();
  Session.FossilActive = Session.UseFossil && ComState.ComPortReady;
}

void GreetTheCaller() {
  SetForeground(Session.DefaultForeground);
  SetBackground(Session.DefaultBackground);
  Session.PagingOn = true;
  Session.LineCount = 1;
  Session.TimeAdjust = 0;
  WriteCreditBanner();
}

// The file the drop-file step read, as the host names it, or "n/a" for the door's own logons.
std::string DropFileRead() {
  const std::string name = DisplayedDropFileName();
  if (name == "n/a") return name;
  const std::string path = HostPath(Session.DropPath.Str() + name);
  std::error_code failed;
  const std::filesystem::path whole = std::filesystem::absolute(path, failed);
  return failed ? path : whole.string();
}

void LogCallStart() {
  const std::string line = Session.LocalMode ? "local" : CallerLine().empty() ? "stdio" : CallerLine();
  const std::string_view charset = Session.LocalMode ? "cp437" : HostLineCharset(Session.ComPort);
  std::vector<LogField> fields = {{"dropfile", DropFileRead()},
                                  {"bbs", BbsSoftwareNames[Session.BbsType].Str()},
                                  {"line", line}};
  // Where a network caller is: the descriptor a BBS handed over says nothing of it.
  if (const std::string peer = Session.LocalMode ? std::string() : HostLinePeer(Session.ComPort); !peer.empty()) {
    fields.push_back({"peer", peer});
  }
  fields.push_back({"speed", std::to_string(Session.BaudRate)});
  fields.push_back({"charset", std::string(charset)});
  fields.push_back({"minutes", std::to_string(MinutesLeft())});
  WriteLog("start", fields);
  CallLogged = true;
}

// Whatever ended the call: its exit code, the minutes it took, and what the game holds for
// the end (the pilot's scores).
void LogCallEnd() {
  if (!CallLogged) return;
  std::vector<LogField> fields = {{"code", std::to_string(ProgramExitCode())},
                                  {"minutes_used", std::to_string(MinutesUsed())}};
  for (const LogField& field : LogEndFields()) fields.push_back(field);
  WriteLog("end", fields);
}

// The door's last colour must not bleed into the BBS the caller goes back to.
void ResetCallerColours() {
  if (Session.AnsiColour && ComState.ComPortReady) SendToCaller("\x1b[0m");
}

}  // namespace

// Shown at once; a sysop whose terminal draws the screen reads it again once the door has
// given the terminal back (the next screen of the call may cover it).
void LogNoteOnLocalScreen(std::string_view text) {
  ConsoleWriteLineEnd();
  ConsoleWrite(text);
  ConsoleWriteLineEnd();
  PresentScreen();
  if (Platform().Screen->Drawing()) SysopMessage(text, SysopLog::ByItsEvent);  // the log is what failed
}

void DoorInit(std::string_view configName) {
  if (UsageAsked()) PrintUsage();  // before anything that needs a set-up or a terminal
  SetCallersPort(CallersPortNotKnown);  // until the drop file or the logon says who calls
  PrepareLocalScreen();
  ResetSessionFields();
  InstallExitPath();
  Session.StatusRedraw = true;
  SetupHotKeys();
  ResetLog();
  StartCallTrace();
  CallLogged = false;
  SetLogNote(LogNoteOnLocalScreen);  // standard error may be the caller's own device
  LoadConfiguration(configName);
  SetLogWho(Session.NodeNumber, {});
  ChooseTheSpeaker();
  ChooseScreenRows();
  ClearScreenAboveStatusLine();
  SetFirstLocalColours();
  if (HelpAsked()) ShowCommandLineHelp();
  RecordStartTime();
  LearnTheCaller();
  OpenCallTrace();
  SetLogWho(Session.NodeNumber, UpperCase(CallerFullName()));
  PublishTheNode();
  ShowSessionInfo();
  if (!Session.LocalMode) ConnectTheCaller();
  GreetTheCaller();
  Session.UserFirstName = UpperCase(Session.UserFirstName);
  Session.UserLastName = UpperCase(Session.UserLastName);
  if (Session.NodeNumber == 0) Session.NodeNumber = 1;
  SetLogWho(Session.NodeNumber, CallerFullName());
  LogCallStart();
}

void DoorExit() {
  OpenCallTrace();  // a door that ended before it knew its node
  LogCallEnd();
  // An answering FOSSIL is released, and the internal driver's interrupt handler must not
  // outlive the program; either way the last text reaches the caller first.
  if (!Session.LocalMode && (Session.FossilActive || !Session.UseFossil)) {
    ResetCallerColours();
    ComFlushOutput();
    if (Session.FossilActive) {
      ConsoleWrite("De-initializing fossil.");
      ConsoleWriteLineEnd();
    }
    ComClosePort();
  }
  ConsoleSetTextMode(Session.StartupTextMode);
  ShowCursor();
  ExitProc = PreviousExitProc;
}
