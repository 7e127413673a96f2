#include "door/platform/machine/io_ports.h"

#include <array>
#include <cstddef>

#include "door/platform/machine/board.h"
#include "door/platform/machine/interrupts.h"
#include "door/platform/machine/pic_8259.h"
#include "door/platform/machine/uart_8250.h"

namespace {

constexpr std::uint16_t PicBase = 0x20;

bool IsPic(std::uint16_t port) { return port == PicBase || port == PicBase + 1; }

// An access to the 8259 (an EOI, a new mask) may let a request through.
void AfterPicAccess() {
  if (Pic8259Asking(BoardPic())) DeliverPendingInterrupts();
}

}  // namespace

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
