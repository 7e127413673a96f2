#include "door/shell_to_dos.h"

#include "comm/port.h"
#include "door/door_console.h"
#include "session/door_session.h"
#include "door/platform/process.h"
#include "session/video_utils.h"

void ShellToDos() {
  DoorWriteLine("");
  DoorWriteLine("Sysop dropping to Dos, please stand-by....");
  SaveScreen();
  // Closing the port gives its interrupt vector and mask back to the system. The internal
  // driver drops what is still queued when it closes, so the caller is sent the notice first.
  if (!Session.LocalMode) {
    ComFlushOutput();
    ComClosePort();
  }
  // An interpreter that cannot be started is not reported: the door simply goes on.
  static_cast<void>(RunCommandInterpreter());
  if (!Session.LocalMode) ComSelectPort(Session.ComPort);  // the line keeps its speed
  RestoreScreen();
}
