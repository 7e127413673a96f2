#include "door/door_init.h"

#include "comm/port.h"
#include "door/door_console.h"
#include "door/door_session.h"
#include "door/hot_keys.h"
#include "door/platform/backends.h"
#include "door/platform/process.h"
#include "door/platform/screen.h"
#include "door/time_limit.h"
#include "door/video_utils.h"
#include "setup/configuration.h"

namespace {

ExitProcedure PreviousExitProc = nullptr;

// Until the configuration file and drop files are read, every call is the sysop's own at the
// local keyboard, with the values of the sysop fast logon.
void StartLocalSysopSession() {
  Session.UserFirstName = UpperCase(Session.SysopFirstName);
  Session.UserLastName = UpperCase(Session.SysopLastName);
  Session.GraphicsLevel = 3;
  Session.MinutesAllowed = 120;
  Session.AccessLevel = 255;
  Session.LocalMode = true;
  Session.AnsiColour = Session.GraphicsLevel >= 3;
}

void UseWindowAboveStatusLine() {
  ConsoleSetWindow(1, 1, ScreenColumns, ConsoleRows());
  ConsoleClearWindow();
  ConsoleSetWindow(1, 1, ScreenColumns, Session.ScreenRows - 1);
}

}  // namespace

void DoorInit(std::string_view /*configName*/) {
  Session.StartupTextMode = static_cast<std::uint16_t>(ConsoleCurrentMode());
  Session.ScreenRows = 25;
  Session.LocalAnsi = false;
  UseWindowAboveStatusLine();
  Session.NodeNumber = 1;
  Session.PushedBackKey = 0;
  Session.StackedCommands.Clear();
  Session.FossilActive = false;
  PreviousExitProc = ExitProc;
  ExitProc = DoorExit;
  Session.StatusRedraw = true;
  SetupHotKeys();
  SetConfigurationDefaults();
  Session.ScreenRows = 25;
  UseWindowAboveStatusLine();
  SetLocalForeground(7);
  SetLocalBackground(0);
  Session.DefaultForeground = 7;
  Session.DefaultBackground = 0;
  RecordStartTime();
  StartLocalSysopSession();
  if (Session.LocalMode) StartTerminalScreen();
  SetForeground(Session.DefaultForeground);
  SetBackground(Session.DefaultBackground);
  Session.PagingOn = true;
  Session.LineCount = 1;
  Session.TimeAdjust = 0;
  DoorWriteLine("");
  DoorWriteLine(" Lanternfox door library, version 1.0");
  DoorWriteLine(" Serving one caller at a time, from the line to the screen.");
  DoorWriteLine("");
  Session.UserFirstName = UpperCase(Session.UserFirstName);
  Session.UserLastName = UpperCase(Session.UserLastName);
  if (Session.NodeNumber == 0) Session.NodeNumber = 1;
}

void DoorExit() {
  if (!Session.LocalMode && Session.FossilActive) {
    ComFlushOutput();
    ConsoleWrite("De-initializing fossil.");
    ConsoleWriteLineEnd();
    ComClosePort();
  }
  ConsoleSetTextMode(Session.StartupTextMode);
  ShowCursor();
  ExitProc = PreviousExitProc;
}
