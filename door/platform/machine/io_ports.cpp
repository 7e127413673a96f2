#include "door/platform/machine/io_ports.h"

#include <array>
#include <cstddef>

#include "door/platform/machine/board.h"
#include "door/platform/machine/interrupts.h"
#include "door/platform/machine/pic_8259.h"
#include "door/platform/machine/uart_8250.h"

namespace {

// Each chip's registers lie whole below the decoded addresses, from a multiple of 8.
static_assert([] {
  for (const UartSlot& slot : UartSlots) {
    if (slot.Base % UartRegisterCount != 0 || slot.Base + std::size_t{UartRegisterCount} > BusDecodedAddresses) {
      return false;
    }
  }
  return true;
}());
constexpr std::uint16_t PicBase = 0x20;

using BusDecodeTable = std::array<BoardSlot*, BusDecodedAddresses>;

constexpr BusDecodeTable MakeDecode() {
  BusDecodeTable decode{};
  for (std::size_t slot = 0; slot < UartSlots.size(); ++slot) {
    for (std::size_t offset = 0; offset < UartRegisterCount; ++offset) {
      decode[UartSlots[slot].Base + offset] = &TheBoard.Uarts[slot];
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

constinit const BusDecodeTable BusUarts = MakeDecode();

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
