#pragma once
// The CPU's side of hardware interrupts: the vector table, the interrupt flag, and the
// moments at which a pending interrupt can run.
//
// The emulated machine runs in the program's one thread. A pending IRQ that the 8259 lets
// through runs its vector (IRQ + 8) at the next moment the foreground gives the machine a
// chance while interrupts are enabled: enabling interrupts, a port access, a foreground
// wait (CpuPause), and every idle pass of the key wait. It never runs while the foreground
// has interrupts disabled, and a handler is never entered again before it returns.
//
// The chips take what their host lines bring (and hand on what they hold for them) at the
// waits and idle passes, and at every EnablesPerLineService-th enabling: a driver enables
// interrupts for every byte it stores, and asking the lines each time would cost more than
// the byte.

#include <cstdint>

using InterruptHandler = void (*)();

constexpr int EnablesPerLineService = 64;

InterruptHandler GetInterruptVector(std::uint8_t number);
void SetInterruptVector(std::uint8_t number, InterruptHandler handler);

void DisableInterrupts();
void EnableInterrupts();

// Whether an interrupt could run now: the flag set and no handler running. The port space
// asks it before the 8259 after every access that raised an IRQ input, hence inline.
struct CpuInterruptState {
  bool InterruptFlag = true;
  bool InHandler = false;
};
extern CpuInterruptState CpuInterrupts;
inline bool InterruptsEnabled() { return CpuInterrupts.InterruptFlag; }
// True while a hardware interrupt's handler runs (between its entry and its IRET).
inline bool InInterruptHandler() { return CpuInterrupts.InHandler; }
inline bool CpuTakesInterrupts() { return CpuInterrupts.InterruptFlag && !CpuInterrupts.InHandler; }

// The foreground waits for the devices (a receive that waits for its byte): the host lines
// are served and pending interrupts run. Gives up the processor briefly when nothing moved.
void CpuPause();
// The foreground waits for room to send (a full transmit ring, a drain): the host lines are
// served and pending interrupts run; when nothing moved, one pass of a line's wait for room
// (HostLinesWaitForRoom), never a spin. False once the door is ending: nothing may wait any
// more, and the driver drops what finds no room.
bool CpuWaitForRoom();

// Back to the state of a machine just switched on: vectors empty, interrupts enabled,
// every device reset. For the program start and for tests.
void MachineReset();

// One pass of the key wait: the devices take what their host lines have brought and pending
// interrupts run (when interrupts are enabled).
void MachineIdlePass();

// Runs every interrupt the 8259 lets through, when the flag is set and no handler is
// running; true when a handler ran. The port space calls it after each access.
bool DeliverPendingInterrupts();
