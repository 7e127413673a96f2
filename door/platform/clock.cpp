#include "door/platform/clock.h"

#include <algorithm>
#include <ctime>

#include "door/platform/backends.h"
#include "door/platform/lines/host_line.h"
#include "door/platform/machine/interrupts.h"
#include "door/platform/node_monitor.h"
#include "door/platform/process.h"
#include "door/platform/screen.h"

void PresentScreen() {
  if (!Video.Dirty) return;
  VideoRowsInOrder(Video);  // the back-end and the monitors read the memory row by row
  Platform().Screen->Present(Video);
  MonitorPresent();
  Video.Dirty = false;
}

namespace {
int PassesWaitedFor = 0;  // passes the last blocking wait already stood for

// The monitors' descriptors stand from "first" on in a wait's list: served when one was
// readable (a new monitor, its keys, its hang-up), never polled otherwise.
void ServeMonitors(const InputWait& wait, int first, int count) {
  const std::uint32_t mask = count > 0 ? ((1u << count) - 1) << first : 0;
  if ((wait.Ready & mask) != 0) MonitorService();
}

// No quiet passes are left: the lines ask their descriptors again at their next question.
void LinesLookAgain() {
  PassesWaitedFor = 0;
  HostLinesSetQuiet(false);
}

// After a blocking wait: the serial devices take what arrived and their interrupts run, the
// screen learns whether keys may wait, and pending signals are acted on.
void AfterBlockingWait(bool keysMayWait) {
  MachineIdlePass();
  Platform().Screen->AfterIdleWait(keysMayWait);
  ActOnPendingSignals();
}
}  // namespace

TimeOfDay GetTimeOfDay() { return Platform().Clock->Now(); }

CalendarDate GetDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

void Delay(int milliseconds) {
  PresentScreen();
  HostLinesFlush();  // the caller sees the text before the pause
  Platform().Clock->Sleep(milliseconds);
  // The interrupts of a pause have run by its end: what the caller sent meanwhile (the
  // rest of an escape sequence, say) is in the driver's ring. The lines look afresh.
  LinesLookAgain();
  MachineIdlePass();
}

// The internal driver's UART still takes what the caller sends, at the end of each wait.
// A monitor's keys are local keys: they are watched here too.
void IdleWaitForKeys() {
  PresentScreen();
  HostLinesFlush();
  LinesLookAgain();
  int fds[8];
  int count = 0;
  const int keys = Platform().Screen->KeyDescriptor();
  if (keys >= 0) fds[count++] = keys;
  const int monitors = MonitorDescriptors(fds + count, 8 - count);
  const InputWait wait = Platform().Clock->WaitForInput(IdleBunchMs, fds, count + monitors);
  ServeMonitors(wait, count, monitors);
  AfterBlockingWait(keys < 0 || wait.FirstReady);
}

void IdleWait() {
  PresentScreen();
  const bool lineInput = HostLinesHoldInput();
  if (lineInput && PassesWaitedFor > 0) LinesLookAgain();  // bytes the descriptor does not show
  if (PassesWaitedFor > 0) {
    // The rest of a quiet wait's passes: nothing has arrived on any descriptor, so the
    // lines need not ask theirs until the last of these passes.
    if (--PassesWaitedFor == 0) HostLinesSetQuiet(false);
    Platform().Screen->AfterIdleWait(false);  // the next blocking wait sees any key at once
    ActOnPendingSignals();
    return;
  }
  HostLinesFlush();
  int fds[16];
  int count = 0;
  const int keys = Platform().Screen->KeyDescriptor();
  if (keys >= 0) fds[count++] = keys;
  count += HostLineDescriptors(fds + count, 16 - count);
  const int monitors = MonitorDescriptors(fds + count, 16 - count);
  const InputWait wait = Platform().Clock->WaitForInput(lineInput ? 0 : IdleBunchMs, fds, count + monitors);
  ServeMonitors(wait, count, monitors);
  // A wait that input ended is one pass; a quiet one stood for every millisecond it took.
  PassesWaitedFor = wait.Woken ? 0 : std::clamp(wait.WaitedMs, 1, IdleBunchMs) - 1;
  // Quiet for the passes this wait stands for; after input the lines look at once.
  HostLinesSetQuiet(PassesWaitedFor > 0);
  AfterBlockingWait(keys < 0 || wait.FirstReady);
}
