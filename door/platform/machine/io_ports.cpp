#include "door/platform/machine/io_ports.h"

#include <array>
#include <cstddef>
#include <iterator>

#include "door/platform/machine/interrupts.h"
#include "door/platform/machine/pic_8259.h"
#include "door/platform/machine/uart_8250.h"

namespace {

struct UartPlace {
  std::uint16_t Base;
  int Irq;
};
// COM1 to COM4 at the addresses and IRQs of the PC.
constexpr std::array<UartPlace, 4> UartPlaces{{{0x3F8, 4}, {0x2F8, 3}, {0x3E8, 4}, {0x2E8, 3}}};
// COM1 and COM3 share an IRQ, and so do COM2 and COM4: slot n and slot n ^ 2.
static_assert(UartPlaces[0].Irq == UartPlaces[2].Irq && UartPlaces[1].Irq == UartPlaces[3].Irq);
static_assert([] {
  for (const UartPlace& place : UartPlaces) {
    if (place.Base % UartRegisterCount != 0 || place.Base + std::size_t{UartRegisterCount} > BusDecodedAddresses) return false;
  }
  return true;
}());
constexpr std::uint16_t PicBase = 0x20;

// Each chip on its serial port and its IRQ; slot n shares that IRQ with slot n ^ 2.
constexpr Board MakeBoard() {
  Board board;
  for (std::size_t i = 0; i < std::size(board.Uarts); ++i) {
    board.Uarts[i].Chip.LinePort = static_cast<int>(i + 1);
    board.Uarts[i].Sharer = &TheBoard.Uarts[i ^ 2].Chip;
    board.Uarts[i].IrqBit = static_cast<std::uint8_t>(1u << UartPlaces[i].Irq);
  }
  return board;
}

}  // namespace

constinit Board TheBoard = MakeBoard();

namespace {

using BusDecodeTable = std::array<BoardSlot*, BusDecodedAddresses>;

constexpr BusDecodeTable MakeDecode() {
  BusDecodeTable decode{};
  for (std::size_t slot = 0; slot < UartPlaces.size(); ++slot) {
    for (std::size_t offset = 0; offset < UartRegisterCount; ++offset) {
      decode[UartPlaces[slot].Base + offset] = &TheBoard.Uarts[slot];
    }
  }
  return decode;
}

bool IsPic(std::uint16_t port) { return port == PicBase || port == PicBase + 1; }

// The 8259 input of a slot's IRQ follows the two chips wired to it.
void FollowIrqLine(const BoardSlot& slot) {
  if (slot.Chip.IrqOut || slot.Sharer->IrqOut) {
    Pic8259InputRose(TheBoard.Pic, slot.IrqBit);
  } else {
    Pic8259InputFell(TheBoard.Pic, slot.IrqBit);
  }
}

// An access to the 8259 (an EOI, a new mask) may let a request through.
void AfterPicAccess() {
  if (Pic8259Asking(TheBoard.Pic)) DeliverPendingInterrupts();
}

}  // namespace

constinit const BusDecodeTable BusUarts = MakeDecode();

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

Uart8250& BoardUart(int port) { return TheBoard.Uarts[static_cast<std::size_t>(port - 1)].Chip; }

Pic8259& BoardPic() { return TheBoard.Pic; }

void BoardUpdateIrqLines() {
  FollowIrqLine(TheBoard.Uarts[1]);  // IRQ 3: COM2 and COM4
  FollowIrqLine(TheBoard.Uarts[0]);  // IRQ 4: COM1 and COM3
}

bool BoardServeLines() {
  bool moved = false;
  for (BoardSlot& slot : TheBoard.Uarts) moved = Uart8250Serve(slot.Chip) || moved;
  return moved;
}

void BoardFinish() {
  for (BoardSlot& slot : TheBoard.Uarts) Uart8250Finish(slot.Chip);
}

void BoardReset() {
  for (BoardSlot& slot : TheBoard.Uarts) Uart8250Reset(slot.Chip);
  Pic8259Reset(TheBoard.Pic);
}
