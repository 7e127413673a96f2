#include "door/platform/machine/io_ports.h"

#include <array>
#include <cstddef>

#include "door/platform/machine/interrupts.h"
#include "door/platform/machine/pic_8259.h"
#include "door/platform/machine/uart_8250.h"

namespace {

struct UartSlot {
  std::uint16_t Base;
  int Irq;
};
// COM1 to COM4 at the addresses and IRQs of the PC.
constexpr std::array<UartSlot, 4> UartSlots{{{0x3F8, 4}, {0x2F8, 3}, {0x3E8, 4}, {0x2E8, 3}}};
// COM1 and COM3 share an IRQ, and so do COM2 and COM4: slot n and slot n ^ 2.
static_assert(UartSlots[0].Irq == UartSlots[2].Irq && UartSlots[1].Irq == UartSlots[3].Irq);
constexpr std::uint16_t PicBase = 0x20;

struct Board {
  std::array<Uart8250, 4> Uarts;
  Pic8259 Pic;
};

Board MakeBoard() {
  Board board;
  for (std::size_t i = 0; i < board.Uarts.size(); ++i) board.Uarts[i].LinePort = static_cast<int>(i + 1);
  return board;
}

Board TheBoard = MakeBoard();

using BusDecodeTable = std::array<Uart8250*, BusDecodedAddresses>;

BusDecodeTable MakeDecode() {
  BusDecodeTable decode{};
  for (std::size_t slot = 0; slot < UartSlots.size(); ++slot) {
    for (std::size_t offset = 0; offset < UartRegisterCount; ++offset) {
      decode[UartSlots[slot].Base + offset] = &TheBoard.Uarts[slot];
    }
  }
  return decode;
}

bool IsPic(std::uint16_t port) { return port == PicBase || port == PicBase + 1; }

// The 8259 input of a chip's IRQ follows the two chips wired to it, that chip and the one in
// the slot it shares the IRQ with; gives the input's level.
bool FollowIrqLine(const Uart8250& uart) {
  const auto slot = static_cast<std::size_t>(uart.LinePort - 1);
  const bool level = Uart8250Irq(uart) || Uart8250Irq(TheBoard.Uarts[slot ^ 2]);
  Pic8259SetInput(TheBoard.Pic, UartSlots[slot].Irq, level);
  return level;
}

// An access to the 8259 (an EOI, a new mask) may let a request through.
void AfterPicAccess() {
  if (Pic8259Asking(TheBoard.Pic)) DeliverPendingInterrupts();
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
  if (FollowIrqLine(uart) && Pic8259Asking(TheBoard.Pic)) DeliverPendingInterrupts();
}

std::uint8_t BusReadOther(std::uint16_t port) {
  const std::uint8_t value = IsPic(port) ? Pic8259Read(TheBoard.Pic, port - PicBase) : 0xFF;  // FFh: an empty bus
  if (Tracing(TraceMachine)) [[unlikely]] TracePortRead(port, value);
  if (IsPic(port)) AfterPicAccess();
  return value;
}

void BusWriteOther(std::uint16_t port, std::uint8_t value) {
  if (!IsPic(port)) return;
  Pic8259Write(TheBoard.Pic, port - PicBase, value);
  AfterPicAccess();
}

Uart8250& BoardUart(int port) { return TheBoard.Uarts[static_cast<std::size_t>(port - 1)]; }

Pic8259& BoardPic() { return TheBoard.Pic; }

void BoardUpdateIrqLines() {
  FollowIrqLine(TheBoard.Uarts[1]);  // IRQ 3: COM2 and COM4
  FollowIrqLine(TheBoard.Uarts[0]);  // IRQ 4: COM1 and COM3
}

bool BoardServeLines() {
  bool moved = false;
  for (Uart8250& uart : TheBoard.Uarts) moved = Uart8250Serve(uart) || moved;
  return moved;
}

void BoardFinish() {
  for (Uart8250& uart : TheBoard.Uarts) Uart8250Finish(uart);
}

void BoardReset() {
  for (Uart8250& uart : TheBoard.Uarts) Uart8250Reset(uart);
  Pic8259Reset(TheBoard.Pic);
}
