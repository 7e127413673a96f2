#include "door/platform/machine/io_ports.h"

#include <array>
#include <cstddef>

#include "door/platform/machine/board.h"
#include "door/platform/machine/interrupts.h"
#include "door/platform/machine/pic_8259.h"
#include "door/platform/machine/uart_8250.h"

namespace {

constexpr std::uint16_t PicBase = 0x20;

using BusDecodeTable = std::array<Uart8250*, BusDecodedAddresses>;

BusDecodeTable MakeDecode() {
  BusDecodeTable decode{};
  for (std::size_t slot = 0; slot < UartSlots.size(); ++slot) {
    for (std::size_t offset = 0; offset < UartRegisterCount; ++offset) {
      decode[UartSlots[slot].Base + offset] = &BoardUart(static_cast<int>(slot + 1));
    }
  }
  return decode;
}

bool IsPic(std::uint16_t port) { return port == PicBase || port == PicBase + 1; }

// An access to the 8259 (an EOI, a new mask) may let a request through.
void AfterPicAccess() {
  if (Pic8259Asking(BoardPic())) DeliverPendingInterrupts();
}

}  // namespace

const BusDecodeTable BusUarts = MakeDecode();

// After an access that moved a chip's interrupt output: the 8259 input of its IRQ follows it
// and the chip that shares the IRQ (COM1 with COM3, COM2 with COM4), and what is pending may
// run. A chip whose output did not move changes nothing the 8259 or the CPU acts on: the
// 8259 sees edges, and what it asked for before was delivered then, or waits for an enabling
// or a moment.
void BusUartOutputMoved(const Uart8250& uart) {
  // Only a rising input can have latched a request.
  if (BoardFollowIrqLine(uart) && Pic8259Asking(BoardPic())) DeliverPendingInterrupts();
}

std::uint8_t BusReadOther(std::uint16_t port) {
  const std::uint8_t value = IsPic(port) ? Pic8259Read(BoardPic(), port - PicBase) : 0xFF;  // FFh: an empty bus
  if (Tracing(TraceMachine)) [[unlikely]] TracePortRead(port, value);
  if (IsPic(port)) AfterPicAccess();
  return value;
}

void BusWriteOther(std::uint16_t port, std::uint8_t value) {
  if (!IsPic(port)) return;
  Pic8259Write(BoardPic(), port - PicBase, value);
  AfterPicAccess();
}
