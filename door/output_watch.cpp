#include "door/output_watch.h"

#include "door/inactivity.h"
#include "door/platform/lines/host_line.h"
#include "door/platform/process.h"
#include "door/time_limit.h"

namespace {

// One thing the door watches: whether it has come, and how the door then ends.
struct OutputWaitCheck {
  bool (*Due)();
  void (*End)();
};

// A new check is one more row. The caller's inactivity counts whatever the status line.
constexpr OutputWaitCheck Checks[] = {
    {EndSignalled, ActOnPendingSignals},
    {CarrierGone, CarrierLost},
    {CallersTimeUsedUp, EndForTimeLimit},
    {InactivityLimitReached, EndForInactivity},
};

}  // namespace

void WatchOutputWaits() { SetRoomWaitHook(WatchWhileOutputWaits); }

void WatchWhileOutputWaits() {
  for (const OutputWaitCheck& check : Checks) {
    if (!check.Due()) continue;
    EndWithoutWaiting();  // whatever is sent from here goes out only as far as there is room
    if (!ProgramEnding() && !EndsDeferred()) check.End();
    return;
  }
}
