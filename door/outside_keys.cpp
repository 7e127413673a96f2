#include "door/outside_keys.h"

#include "session/door_session.h"
#include "door/platform/keyboard.h"
#include "door/platform/node_monitor.h"
#include "door/platform/screen.h"

namespace {

bool ReachesOutside(std::uint8_t scanCode) {
  return scanCode == AltScanCode('D') || scanCode == ScanUp || scanCode == ScanDown;
}

// The door's own logons are the sysop's at his console; so is a remote caller's console,
// which is never the caller's line. A drop file that says local leaves that open.
bool ConsoleIsTheSysops() { return !Session.LocalMode || OwnLogon() || Session.SysopShell; }

}  // namespace

bool OutsideKeyAllowed(std::uint8_t scanCode, KeySource source) {
  if (!ReachesOutside(scanCode)) return true;
  switch (source) {
    case KeySource::Console: return ConsoleIsTheSysops();
    case KeySource::Monitor: return scanCode != AltScanCode('D');
  }
  return false;
}

void RefuseOutsideKey(KeySource source) {
  if (source == KeySource::Monitor) {
    MonitorNote("Alt-D: no shell from a monitor; it would start on the node's side.");
    return;
  }
  ConsoleWriteLineEnd();
  ConsoleWrite("Refused: the drop file made this call local. SYSOPSHELL in DOOR.CFG allows it.");
  ConsoleWriteLineEnd();
}
