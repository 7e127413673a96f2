#include "door/shell_to_dos.h"

#include "comm/port.h"
#include "door/door_console.h"
#include "door/door_session.h"
#include "door/platform/process.h"
#include "door/video_utils.h"

void ShellToDos() {
  DoorWriteLine("");
  DoorWriteLine("Sysop dropping to Dos, please stand-by....");
  SaveScreen();
  // Closing the port gives its interrupt vector and mask back to the system.
  if (!Session.LocalMode) ComClosePort();
  // An interpreter that cannot be started is not reported: the door simply goes on.
  static_cast<void>(RunCommandInterpreter());
  if (!Session.LocalMode) ComSelectPort(Session.ComPort);  // the line keeps its speed
  RestoreScreen();
}
