#pragma once
// The PC's I/O port space: reads and writes reach the emulated devices (the four 8250 UARTs
// at 3F8h, 2F8h, 3E8h, 2E8h and the 8259 at 20h/21h). A port no device answers reads FFh
// and ignores writes, as an empty bus does.
//
// A driver touches its UART several times for every byte it sends, so the way to a chip's
// register is inline: one look in the bus decode, then the register itself (a driver whose
// register is known where it reads or writes gets that register's operation alone), and the
// 8259 only when the IRQ input the chip drives moved.

#include <array>
#include <cstddef>
#include <cstdint>

#include "door/platform/machine/board.h"
#include "door/platform/machine/interrupts.h"
#include "door/platform/machine/pic_8259.h"
#include "door/platform/machine/uart_8250.h"
#include "door/platform/trace.h"

// For every address below 400h, the slot whose chip answers it (nullptr where none decodes
// it). Each chip's eight registers start at a multiple of 8, so an address's register is its
// low three bits. A constant, here: an access whose address is known where it is made (the
// driver's handler scans its ports one by one) reaches its slot without a look.
constexpr std::size_t BusDecodedAddresses = 0x400;
namespace io_ports {
constexpr std::array<const BoardSlot*, BusDecodedAddresses> MakeDecode() {
  std::array<const BoardSlot*, BusDecodedAddresses> decode{};
  for (std::size_t slot = 0; slot < UartSlots.size(); ++slot) {
    const std::uint16_t base = UartSlots[slot].Base;
    if (base % UartRegisterCount != 0 || base + std::size_t{UartRegisterCount} > BusDecodedAddresses) {
      throw "a UART's registers lie whole below the decoded addresses, from a multiple of 8";
    }
    for (std::size_t offset = 0; offset < UartRegisterCount; ++offset) decode[base + offset] = &BoardSlots[slot];
  }
  return decode;
}
}  // namespace io_ports
inline constexpr std::array<const BoardSlot*, BusDecodedAddresses> BusUarts = io_ports::MakeDecode();
inline const BoardSlot* BusUartAt(std::uint16_t port) { return port < BusDecodedAddresses ? BusUarts[port] : nullptr; }

// Every address no UART decodes (the 8259, the empty bus).
std::uint8_t BusReadOther(std::uint16_t port);
void BusWriteOther(std::uint16_t port, std::uint8_t value);

// Whether an access looks if the machine is traced and may deliver what it raises: each one
// does (Look), unless it is made in an interrupt handler's run that looked once as it began
// (Off): a trace only ever starts with a call, and handlers never nest, so nothing can be
// delivered before the handler returns. A trace that stops is seen by every access that looks.
enum class PortTrace : bool { Look, Off };

// A chip's interrupt output moved to level: the 8259 input it drives, the OR of the two chips
// on it, follows (a rising edge latches a request). While the input is high what the 8259
// asks for may run; with the input low nothing new was asked, and what was asked before was
// delivered then, or waits for an enabling or a moment.
template <PortTrace Trace>
[[gnu::always_inline]] inline void BusChipOutputMoved(const BoardSlot& slot, bool level) {
  if (!BoardFollowIrqLine(slot, level)) return;
  if (Trace == PortTrace::Look && CpuTakesInterrupts() && Pic8259Asking(TheBoard.Pic)) DeliverPendingInterrupts();
}

// Inline always, so that an access whose register is known reaches that register alone.
// Every access is traced when the machine is (one test while it is not); a read is traced
// with its value, before what its interrupt may run.
template <PortTrace Trace = PortTrace::Look>
[[gnu::always_inline]] inline std::uint8_t PortRead(std::uint16_t port) {
  const BoardSlot* slot = BusUartAt(port);
  if (!slot) return BusReadOther(port);
  Uart8250& chip = *slot->Chip;
  bool moved = false;
  const std::uint8_t value = Uart8250Read(chip, port % UartRegisterCount, moved);
  if (Trace == PortTrace::Look && Tracing(TraceMachine)) [[unlikely]] TracePortRead(port, value);
  if (moved) BusChipOutputMoved<Trace>(*slot, chip.IrqOut);
  return value;
}

template <PortTrace Trace = PortTrace::Look>
[[gnu::always_inline]] inline void PortWrite(std::uint16_t port, std::uint8_t value) {
  if (Trace == PortTrace::Look && Tracing(TraceMachine)) [[unlikely]] TracePortWrite(port, value);
  const BoardSlot* slot = BusUartAt(port);
  if (!slot) {
    BusWriteOther(port, value);
    return;
  }
  Uart8250& chip = *slot->Chip;
  if (Uart8250Write(chip, port % UartRegisterCount, value)) BusChipOutputMoved<Trace>(*slot, chip.IrqOut);
}
