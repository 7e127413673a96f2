#include "door/platform/machine/board.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

#include "door/platform/process.h"

namespace {

// Each chip on its serial port and its IRQ; slot n shares that IRQ with slot n ^ 2.
constexpr Board MakeBoard() {
  Board board;
  for (std::size_t i = 0; i < std::size(board.Uarts); ++i) {
    board.Uarts[i].Chip.LinePort = static_cast<int>(i + 1);
    board.Uarts[i].Sharer = &TheBoard.Uarts[i ^ 2].Chip;
    board.Uarts[i].IrqBit = static_cast<std::uint8_t>(1u << UartSlots[i].Irq);
  }
  return board;
}

}  // namespace

// Set up before anything runs: the bus's decode table points into it from the start.
constinit Board TheBoard = MakeBoard();

Uart8250& BoardUart(int port) { return TheBoard.Uarts[static_cast<std::size_t>(port - 1)].Chip; }

Pic8259& BoardPic() { return TheBoard.Pic; }

void BoardUpdateIrqLines() {
  BoardFollowIrqLine(TheBoard.Uarts[1]);  // IRQ 3: COM2 and COM4
  BoardFollowIrqLine(TheBoard.Uarts[0]);  // IRQ 4: COM1 and COM3
}

bool BoardServeLines() {
  bool moved = false;
  for (BoardSlot& slot : TheBoard.Uarts) moved = Uart8250Serve(slot.Chip) || moved;
  return moved;
}

bool BoardHoldsOutput() {
  return std::any_of(std::begin(TheBoard.Uarts), std::end(TheBoard.Uarts),
                     [](const BoardSlot& slot) { return !uart_8250::ThrEmpty(slot.Chip); });
}

void BoardFinish() {
  for (BoardSlot& slot : TheBoard.Uarts) Uart8250Finish(slot.Chip);
}

void BoardReset() {
  for (BoardSlot& slot : TheBoard.Uarts) Uart8250Reset(slot.Chip);
  Pic8259Reset(TheBoard.Pic);
}

namespace {

// A last byte a busy line had not yet taken from its UART.
[[maybe_unused]] const bool Finishes = AtProgramEnd(EndStep::Devices, BoardFinish);

}  // namespace
