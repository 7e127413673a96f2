#pragma once
// The board behind the I/O ports: the four 8250 UARTs and the 8259, and how their interrupt
// lines are wired. The bus (io_ports.h) decodes addresses to these chips; the machine's
// moments (interrupts.cpp) serve their lines and run what they raise.

#include <array>
#include <cstddef>
#include <cstdint>

#include "door/platform/machine/pic_8259.h"
#include "door/platform/machine/uart_8250.h"

struct UartSlot {
  std::uint16_t Base;
  int Irq;
};
// COM1 to COM4 at the addresses and IRQs of the PC.
constexpr std::array<UartSlot, 4> UartSlots{{{0x3F8, 4}, {0x2F8, 3}, {0x3E8, 4}, {0x2E8, 3}}};
// COM1 and COM3 share an IRQ, and so do COM2 and COM4: slot n and slot n ^ 2.
static_assert(UartSlots[0].Irq == UartSlots[2].Irq && UartSlots[1].Irq == UartSlots[3].Irq);

struct Board {
  std::array<Uart8250, 4> Uarts;  // COM1 to COM4
  Pic8259 Pic;
};
// Open to the bus, whose inline way to a chip's register reaches into it (io_ports.h).
extern Board TheBoard;

// A UART's slot on the board, as it is wired: the chip, the 8259 input its IRQ drives, and the
// chip it shares that input with (COM1 with COM3, COM2 with COM4). The wiring never changes,
// so it is a constant: where the slot is known, so is all of it.
struct BoardSlot {
  Uart8250* Chip;
  const Uart8250* Sharer;
  std::uint8_t IrqBit;  // the input, as its bit in the 8259's registers
};
inline constexpr std::array<BoardSlot, 4> BoardSlots = [] {
  std::array<BoardSlot, 4> slots{};
  for (std::size_t i = 0; i < slots.size(); ++i) {
    slots[i] = {&TheBoard.Uarts[i], &TheBoard.Uarts[i ^ 2], static_cast<std::uint8_t>(1u << UartSlots[i].Irq)};
  }
  return slots;
}();

Uart8250& BoardUart(int port);  // serial port 1 to 4
Pic8259& BoardPic();
// The 8259 input of a slot's IRQ follows the two chips wired to it, the slot's (at level) and
// its sharer's; gives the input's level. After every access that moved a chip's output, hence
// inline.
inline bool BoardFollowIrqLine(const BoardSlot& slot, bool level) {
  if (!level && !Uart8250Irq(*slot.Sharer)) {
    Pic8259InputFell(TheBoard.Pic, slot.IrqBit);
    return false;
  }
  Pic8259InputRose(TheBoard.Pic, slot.IrqBit);
  return true;
}
inline bool BoardFollowIrqLine(const BoardSlot& slot) { return BoardFollowIrqLine(slot, Uart8250Irq(*slot.Chip)); }
// Brings the 8259's inputs up to the UARTs' interrupt outputs: COM1 and COM3 share IRQ 4,
// COM2 and COM4 share IRQ 3, each input the OR of its two chips.
void BoardUpdateIrqLines();
// One round of every chip with its line; true when a byte moved.
bool BoardServeLines();
// A chip holds a byte its line had no room for: the next round must come soon.
bool BoardHoldsOutput();
// The program ends: every chip hands on the byte it still holds for its line (registered as
// the devices' step at the program's end).
void BoardFinish();
// Every device back to its power-on state.
void BoardReset();
