#include "door/platform/machine/uart_8250.h"

#include "door/platform/lines/port_lines.h"

namespace uart_8250 {

namespace {

constexpr std::uint32_t BaseClockRate = 115200;  // 1.8432 MHz / 16

bool TakeByte(Uart8250& uart) {
  // DTR gates the receiver: a port nobody opened must not eat its line's input.
  if (!(uart.Mcr & McrDtr) || (uart.Lsr & LsrDataReady)) return false;
  HostLine* line = Line(uart);
  if (!line || line->Receive(&uart.Rbr, 1) != 1) return false;
  uart.Lsr |= LsrDataReady;
  FollowRegisters(uart);
  return true;
}

}  // namespace

void SetDivisor(Uart8250& uart, std::uint16_t divisor) {
  uart.Divisor = divisor;
  if (divisor == 0) return;
  if (HostLine* line = Line(uart)) line->SetSpeed(BaseClockRate / divisor);
}

}  // namespace uart_8250

using namespace uart_8250;

void Uart8250Finish(Uart8250& uart) {
  SendHeldByte(uart, true);
  UpdateIrq(uart);
}

void Uart8250Reset(Uart8250& uart) {
  const int port = uart.LinePort;
  uart = Uart8250{};
  uart.LinePort = port;
}

bool Uart8250Serve(Uart8250& uart) {
  // A chip nobody has programmed (DTR and OUT2 off, nothing to send) leaves its line alone,
  // so an unused port neither polls nor creates its line.
  const bool inUse = (uart.Mcr & (McrDtr | McrOut2)) != 0;
  if (inUse) RefreshModemStatus(uart);
  const bool sent = SendHeldByte(uart);
  const bool received = inUse && TakeByte(uart);
  UpdateIrq(uart);
  return sent || received;
}

std::uint16_t Uart8250Divisor(const Uart8250& uart) { return uart.Divisor; }
