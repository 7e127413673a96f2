#include "door/sysop_wait.h"

#include <cstdint>

#include "door/platform/clock.h"
#include "door/platform/keyboard.h"
#include "door/platform/node_monitor.h"
#include "door/platform/process.h"
#include "door/time_limit.h"

namespace {

// How often an open box looks at the call: the caller's line is not watched while only local
// keys are awaited (his unread bytes would end every wait), so a hang-up is found by looking.
constexpr int CallLookMs = 100;

// The caller's inactivity is not watched: he cannot type into the sysop's box, and the
// key wait counts none of the time a box stood open.
void WatchTheCall() {
  ActOnPendingSignals();
  WatchCarrier();
  if (CallersTimeUsedUp()) EndForTimeLimit();
}

}  // namespace

bool WaitForSysopKeystroke() {
  const std::uint32_t opener = LastKeyMonitor();  // 0: the console opened it
  for (;;) {
    WatchTheCall();
    if (opener != 0 && !MonitorAttached(opener)) return false;
    if (ConsoleKeyPressed()) {
      if (ConsoleReadKey() == 0) ConsoleReadKey();
      return true;
    }
    IdleWaitForKeys(CallLookMs);
  }
}
