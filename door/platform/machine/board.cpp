#include "door/platform/machine/board.h"

#include <algorithm>
#include <cstddef>

#include "door/platform/process.h"

namespace {

struct Board {
  std::array<Uart8250, 4> Uarts;
  Pic8259 Pic;
};

constexpr Board MakeBoard() {
  Board board;
  for (std::size_t i = 0; i < board.Uarts.size(); ++i) board.Uarts[i].LinePort = static_cast<int>(i + 1);
  return board;
}

// Set up before anything runs: the bus's decode table points into it from the start.
constinit Board TheBoard = MakeBoard();

}  // namespace

Uart8250& BoardUart(int port) { return TheBoard.Uarts[static_cast<std::size_t>(port - 1)]; }

Pic8259& BoardPic() { return TheBoard.Pic; }

bool BoardFollowIrqLine(const Uart8250& uart) {
  const auto slot = static_cast<std::size_t>(uart.LinePort - 1);
  const bool level = Uart8250Irq(uart) || Uart8250Irq(TheBoard.Uarts[slot ^ 2]);
  Pic8259SetInput(TheBoard.Pic, UartSlots[slot].Irq, level);
  return level;
}

void BoardUpdateIrqLines() {
  BoardFollowIrqLine(TheBoard.Uarts[1]);  // IRQ 3: COM2 and COM4
  BoardFollowIrqLine(TheBoard.Uarts[0]);  // IRQ 4: COM1 and COM3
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

}  // namespace
