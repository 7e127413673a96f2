#include "door/platform/machine/board.h"

#include <algorithm>
#include <cstddef>

#include "door/platform/lines/port_lines.h"
#include "door/platform/process.h"

namespace {

constexpr Board MakeBoard() {
  Board board;
  for (std::size_t i = 0; i < board.Uarts.size(); ++i) board.Uarts[i].LinePort = static_cast<int>(i + 1);
  return board;
}

}  // namespace

// Set up before anything runs, as the bus's constant decode points into it.
constinit Board TheBoard = MakeBoard();

Uart8250& BoardUart(int port) { return TheBoard.Uarts[static_cast<std::size_t>(port - 1)]; }

Pic8259& BoardPic() { return TheBoard.Pic; }

void BoardUpdateIrqLines() {
  BoardFollowIrqLine(BoardSlots[1]);  // IRQ 3: COM2 and COM4
  BoardFollowIrqLine(BoardSlots[0]);  // IRQ 4: COM1 and COM3
}

bool BoardServeLines() {
  bool moved = false;
  for (Uart8250& uart : TheBoard.Uarts) moved = Uart8250Serve(uart) || moved;
  return moved;
}

bool BoardHoldsOutput() {
  return std::any_of(TheBoard.Uarts.begin(), TheBoard.Uarts.end(),
                     [](const Uart8250& uart) { return !uart_8250::ThrEmpty(uart); });
}

void BoardFinish() {
  for (Uart8250& uart : TheBoard.Uarts) Uart8250Finish(uart);
}

void BoardReset() {
  for (Uart8250& uart : TheBoard.Uarts) Uart8250Reset(uart);
  Pic8259Reset(TheBoard.Pic);
}

namespace {

// A last byte a busy line had not yet taken from its UART.
[[maybe_unused]] const bool Finishes = AtProgramEnd(EndStep::Devices, BoardFinish);

// Each chip's line stays what the lines have behind its port.
[[maybe_unused]] const bool LinesKept = [] {
  for (Uart8250& uart : TheBoard.Uarts) KeepLineCurrent(uart.LinePort, &uart.Line);
  return true;
}();

}  // namespace
