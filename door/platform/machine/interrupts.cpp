#include "door/platform/machine/interrupts.h"

#include <array>
#include <cstddef>

#include "door/platform/backends.h"
#include "door/platform/clock.h"
#include "door/platform/lines/port_lines.h"
#include "door/platform/machine/board.h"
#include "door/platform/machine/pic_8259.h"
#include "door/platform/trace.h"

namespace {

constexpr int FirstIrqVector = 8;  // IRQ 0-7 on vectors 08h-0Fh, as the BIOS sets the 8259
// Rounds of one moment: enough for a typed burst to reach the driver's ring at once, few
// enough that one moment's work stays bounded.
constexpr int MaxRoundsPerMoment = 256;
// A guard against a device that re-raises its line in every handler run: the rest waits
// for the next moment instead of holding the foreground for ever.
constexpr int MaxDeliveriesPerCall = 256;
constexpr std::uint8_t NonSpecificEoi = 0x20;

struct Cpu {
  std::array<InterruptHandler, 256> Vectors{};
  unsigned Enables = 0;  // since the lines were last served at an enabling
  bool MovedSinceWait = false;  // a moment moved bytes since the last wait: more may be on their way
};
Cpu TheCpu;

// What the BIOS leaves on an IRQ vector nobody took: end the interrupt and return.
void DefaultIrqStub() { Pic8259Write(BoardPic(), 0, NonSpecificEoi); }

// The handler's IRET, also when the program ends from inside a handler and the end
// unwinds through it: whatever runs next finds a CPU that takes interrupts again.
struct HandlerRun {
  HandlerRun() {
    CpuInterrupts.InHandler = true;
    CpuInterrupts.InterruptFlag = false;
  }
  ~HandlerRun() {
    CpuInterrupts.InterruptFlag = true;
    CpuInterrupts.InHandler = false;
  }
  HandlerRun(const HandlerRun&) = delete;
  HandlerRun& operator=(const HandlerRun&) = delete;
};

// The CPU takes an interrupt: flag cleared for the handler's run, set again by its IRET.
void RunIrq(int irq) {
  if (Tracing(TraceMachine)) [[unlikely]] TraceIrq(irq);
  Pic8259Acknowledge(BoardPic(), irq);
  const InterruptHandler handler = TheCpu.Vectors[static_cast<std::size_t>(FirstIrqVector + irq)];
  const HandlerRun run;
  if (handler) {
    handler();
  } else {
    DefaultIrqStub();
  }
  BoardUpdateIrqLines();
}

struct MomentResult {
  bool Moved = false;  // a byte moved between a chip and its line
  bool Ran = false;    // a handler ran
};

// One foreground moment: rounds in which every chip serves its line and what they raise
// runs, repeated while bytes still move.
MomentResult Moment() {
  MomentResult result;
  for (int round = 0; round < MaxRoundsPerMoment; ++round) {
    const bool moved = BoardServeLines();
    BoardUpdateIrqLines();
    const bool ran = DeliverPendingInterrupts();
    result.Moved = result.Moved || moved;
    result.Ran = result.Ran || ran;
    if (!moved) break;
  }
  return result;
}

// True when anything moved or ran.
bool MachineMoment() {
  const MomentResult result = Moment();
  TheCpu.MovedSinceWait = TheCpu.MovedSinceWait || result.Moved;
  return result.Moved || result.Ran;
}

// Bytes that moved since the last wait may have reached the driver's ring after the key
// wait last asked it (a moment of a carrier check, say), and a moment's rounds are bounded:
// the next wait only looks, so that the key wait asks again. A byte a chip holds for a line
// without room is tried again as often as a wait for room looks; otherwise the machine has
// nothing due.
int MachineMsUntilDue() {
  if (TheCpu.MovedSinceWait) return 0;
  return BoardHoldsOutput() ? RoomWaitMs : -1;
}

}  // namespace

CpuInterruptState CpuInterrupts;

InterruptHandler GetInterruptVector(std::uint8_t number) { return TheCpu.Vectors[number]; }

void SetInterruptVector(std::uint8_t number, InterruptHandler handler) {
  TheCpu.Vectors[number] = handler;
}

void DisableInterrupts() { CpuInterrupts.InterruptFlag = false; }

void EnableInterrupts() {
  CpuInterrupts.InterruptFlag = true;
  // Inside a handler this only sets the flag: handlers never nest, and one handler run
  // must not pull more input from the lines.
  if (CpuInterrupts.InHandler) return;
  if (++TheCpu.Enables < EnablesPerLineService) {
    DeliverPendingInterrupts();
    return;
  }
  TheCpu.Enables = 0;
  MachineMoment();
}

bool DeliverPendingInterrupts() {
  const Pic8259& pic = BoardPic();
  if (!CpuTakesInterrupts() || !Pic8259Asking(pic)) return false;
  // Every handler run ends with the flag set and no handler running (HandlerRun), so what
  // was checked above holds for every round.
  bool ran = false;
  for (int n = 0; n < MaxDeliveriesPerCall; ++n) {
    const int irq = Pic8259Pending(pic);
    if (irq < 0) break;
    RunIrq(irq);
    ran = true;
  }
  return ran;
}

void CpuPause() {
  HostLinesFlush();  // what waits to leave must leave before the foreground waits for it
  if (MachineMoment()) return;
  std::array<int, 4> fds{};
  const int count = HostLineDescriptors(fds.data(), static_cast<int>(fds.size()));
  Platform().Clock->WaitForInput(1, fds.data(), count);
}

bool CpuWaitForRoom() {
  HostLinesFlush();
  if (MachineMoment()) return RoomWaitPass();  // no wait, yet the door's watch runs
  return HostLinesWaitForRoom(RoomWaitMs);
}

void MachineIdlePass() { TheCpu.MovedSinceWait = Moment().Moved; }

void MachineReset() {
  TheCpu = Cpu{};
  CpuInterrupts = CpuInterruptState{};
  BoardReset();
}

namespace {

// After every wait and delay the chips take what their lines brought, and what they raise
// runs.
constexpr IdleService MachineService{
    .AfterWait = [](bool) { MachineIdlePass(); },
    .MsUntilDue = MachineMsUntilDue,
};
[[maybe_unused]] const bool Served = ServeInIdleWaits(MachineService);

}  // namespace
