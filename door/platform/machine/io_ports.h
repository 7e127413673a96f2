#pragma once
// The PC's I/O port space: reads and writes reach the emulated devices (the four 8250 UARTs
// at 3F8h, 2F8h, 3E8h, 2E8h and the 8259 at 20h/21h). A port no device answers reads FFh
// and ignores writes, as an empty bus does.
//
// A driver touches its UART several times for every byte it sends, so the way to a chip's
// register is inline: one look in the bus decode, the chip's register, and the 8259 only
// when the chip's interrupt output moved.

#include <array>
#include <cstddef>
#include <cstdint>

#include "door/platform/machine/board.h"
#include "door/platform/machine/uart_8250.h"
#include "door/platform/trace.h"

// For every address below 400h, the chip that answers it (nullptr where none decodes it).
constexpr std::size_t BusDecodedAddresses = 0x400;
extern const std::array<Uart8250*, BusDecodedAddresses> BusUarts;

// A chip's interrupt output moved: its IRQ input at the 8259 follows, and what that lets
// through may run.
void BusUartOutputMoved(const Uart8250& uart);
// Every address no UART decodes (the 8259, the empty bus).
std::uint8_t BusReadOther(std::uint16_t port);
void BusWriteOther(std::uint16_t port, std::uint8_t value);

// Every access is traced when the machine is (one test while it is not); a read is traced
// with its value, before what its interrupt may run.
inline std::uint8_t PortRead(std::uint16_t port) {
  if (Uart8250* uart = port < BusDecodedAddresses ? BusUarts[port] : nullptr) {
    const bool before = Uart8250Irq(*uart);
    const std::uint8_t value = Uart8250Read(*uart, port % UartRegisterCount);
    if (Tracing(TraceMachine)) [[unlikely]] TracePortRead(port, value);
    if (Uart8250Irq(*uart) != before) BusUartOutputMoved(*uart);
    return value;
  }
  return BusReadOther(port);
}

inline void PortWrite(std::uint16_t port, std::uint8_t value) {
  if (Tracing(TraceMachine)) [[unlikely]] TracePortWrite(port, value);
  if (Uart8250* uart = port < BusDecodedAddresses ? BusUarts[port] : nullptr) {
    const bool before = Uart8250Irq(*uart);
    Uart8250Write(*uart, port % UartRegisterCount, value);
    if (Uart8250Irq(*uart) != before) BusUartOutputMoved(*uart);
    return;
  }
  BusWriteOther(port, value);
}
