#include "door/platform/machine/uart_8250.h"

#include "door/platform/lines/host_line.h"

namespace {

// IER
constexpr std::uint8_t IerReceivedData = 0x01;
constexpr std::uint8_t IerTransmitterEmpty = 0x02;
constexpr std::uint8_t IerLineStatus = 0x04;
constexpr std::uint8_t IerModemStatus = 0x08;
// LCR
constexpr std::uint8_t LcrDlab = 0x80;
// MCR
constexpr std::uint8_t McrDtr = 0x01;
constexpr std::uint8_t McrOut2 = 0x08;
// LSR
constexpr std::uint8_t LsrDataReady = 0x01;
constexpr std::uint8_t LsrErrors = 0x1E;  // overrun, parity, framing, break
constexpr std::uint8_t LsrThrEmpty = 0x20;
constexpr std::uint8_t LsrTransmitterEmpty = 0x40;
// MSR
constexpr std::uint8_t MsrDeltas = 0x0F;
constexpr std::uint8_t MsrDeltaCts = 0x01;
constexpr std::uint8_t MsrDeltaDsr = 0x02;
constexpr std::uint8_t MsrDeltaDcd = 0x08;
constexpr std::uint8_t MsrCts = 0x10;
constexpr std::uint8_t MsrDsr = 0x20;
constexpr std::uint8_t MsrDcd = 0x80;
// IIR
constexpr std::uint8_t IirNone = 0x01;
constexpr std::uint8_t IirModemStatus = 0x00;
constexpr std::uint8_t IirTransmitterEmpty = 0x02;
constexpr std::uint8_t IirReceivedData = 0x04;
constexpr std::uint8_t IirLineStatus = 0x06;
constexpr std::uint8_t IirCharacterTimeout = 0x0C;
constexpr std::uint8_t IirFifoBits = 0xC0;
// FCR
constexpr std::uint8_t FcrFifoOn = 0x01;
constexpr std::uint8_t FcrTriggerLevel = 0xC0;

constexpr std::uint32_t BaseClockRate = 115200;  // 1.8432 MHz / 16

HostLine* Line(const Uart8250& uart) { return HostLineFor(uart.LinePort); }

bool FifoOn(const Uart8250& uart) { return (uart.Fcr & FcrFifoOn) != 0; }
bool ThrEmpty(const Uart8250& uart) { return (uart.Lsr & LsrThrEmpty) != 0; }

// The highest-priority pending source that IER lets through, as IIR bits 0-3 give it.
std::uint8_t Identification(const Uart8250& uart) {
  if ((uart.Lsr & LsrErrors) && (uart.Ier & IerLineStatus)) return IirLineStatus;
  if ((uart.Lsr & LsrDataReady) && (uart.Ier & IerReceivedData)) {
    // A 16550 with its FIFO on and a trigger level above one byte sees the single byte
    // as "below the trigger" and reports it by the time-out.
    const bool belowTrigger = FifoOn(uart) && (uart.Fcr & FcrTriggerLevel) != 0;
    return belowTrigger ? IirCharacterTimeout : IirReceivedData;
  }
  if (uart.ThreInterrupt && (uart.Ier & IerTransmitterEmpty)) return IirTransmitterEmpty;
  if ((uart.Msr & MsrDeltas) && (uart.Ier & IerModemStatus)) return IirModemStatus;
  return IirNone;
}

// The one place the interrupt output moves, after every change of the chip's registers.
void UpdateIrq(Uart8250& uart) {
  // On a PC the chip's INTR pin reaches the 8259 through a gate that MCR OUT2 opens.
  uart.IrqOut = (uart.Mcr & McrOut2) && Identification(uart) != IirNone;
}

void ThrBecameEmpty(Uart8250& uart) {
  uart.Lsr = static_cast<std::uint8_t>(uart.Lsr | LsrThrEmpty | LsrTransmitterEmpty);
  uart.ThreInterrupt = true;
}

// Hands the held THR byte to the line if it takes one now (or, when the machine stops, in any
// case). With no line behind the port the byte has nowhere to go and is dropped, so the
// transmitter never stays busy.
bool SendHeldByte(Uart8250& uart, bool evenIfBusy = false) {
  if (ThrEmpty(uart)) return false;
  HostLine* line = Line(uart);
  if (line && !evenIfBusy && !line->ReadyToSend()) return false;
  if (line) line->Send(&uart.Thr, 1);
  ThrBecameEmpty(uart);
  return line != nullptr;
}

void RefreshModemStatus(Uart8250& uart) {
  HostLine* line = Line(uart);
  if (!line) {
    uart.Msr = 0;
    return;
  }
  const auto now = static_cast<std::uint8_t>(MsrCts | MsrDsr | (line->Carrier() ? MsrDcd : 0));
  const std::uint8_t changed = uart.Msr ^ now;
  std::uint8_t deltas = uart.Msr & MsrDeltas;
  if (changed & MsrCts) deltas |= MsrDeltaCts;
  if (changed & MsrDsr) deltas |= MsrDeltaDsr;
  if (changed & MsrDcd) deltas |= MsrDeltaDcd;
  uart.Msr = static_cast<std::uint8_t>(now | deltas);  // RI stays off: no line rings
}

bool TakeByte(Uart8250& uart) {
  // DTR gates the receiver: a port nobody opened must not eat its line's input.
  if (!(uart.Mcr & McrDtr) || (uart.Lsr & LsrDataReady)) return false;
  HostLine* line = Line(uart);
  if (!line || line->Receive(&uart.Rbr, 1) != 1) return false;
  uart.Lsr |= LsrDataReady;
  return true;
}

void SetDivisor(Uart8250& uart, std::uint16_t divisor) {
  uart.Divisor = divisor;
  if (divisor == 0) return;
  if (HostLine* line = Line(uart)) line->SetSpeed(BaseClockRate / divisor);
}

std::uint8_t ReadIir(Uart8250& uart) {
  const std::uint8_t id = Identification(uart);
  // Reading IIR while it reports the transmitter clears that source, as on the chip.
  if (id == IirTransmitterEmpty) uart.ThreInterrupt = false;
  return static_cast<std::uint8_t>(id | (FifoOn(uart) ? IirFifoBits : 0));
}

std::uint8_t ReadAndClear(std::uint8_t& reg, std::uint8_t clear) {
  const std::uint8_t value = reg;
  reg = static_cast<std::uint8_t>(reg & ~clear);
  return value;
}

void WriteThr(Uart8250& uart, std::uint8_t value) {
  uart.Thr = value;
  uart.ThreInterrupt = false;
  uart.Lsr = static_cast<std::uint8_t>(uart.Lsr & ~(LsrThrEmpty | LsrTransmitterEmpty));
  SendHeldByte(uart);
}

void WriteIer(Uart8250& uart, std::uint8_t value) {
  uart.Ier = value & 0x0F;
  // The 16450 raises the transmitter source again whenever it is enabled while THR is
  // empty; drivers pulse IER bit 1 to get a lost transmit interrupt back.
  if ((value & IerTransmitterEmpty) && ThrEmpty(uart)) uart.ThreInterrupt = true;
}

std::uint8_t ReadRegister(Uart8250& uart, int offset) {
  const bool dlab = (uart.Lcr & LcrDlab) != 0;
  switch (offset) {
    case UartRbrThr:
      if (dlab) return static_cast<std::uint8_t>(uart.Divisor & 0xFF);
      uart.Lsr &= static_cast<std::uint8_t>(~LsrDataReady);
      return uart.Rbr;
    case UartIer:
      return dlab ? static_cast<std::uint8_t>(uart.Divisor >> 8) : uart.Ier;
    case UartIirFcr:
      return ReadIir(uart);
    case UartLcr:
      return uart.Lcr;
    case UartMcr:
      return uart.Mcr;
    case UartLsr:
      return ReadAndClear(uart.Lsr, LsrErrors);
    case UartMsr:
      RefreshModemStatus(uart);
      return ReadAndClear(uart.Msr, MsrDeltas);
    case UartScratch:
      return uart.Scratch;
    default:
      return 0xFF;
  }
}

void WriteRegister(Uart8250& uart, int offset, std::uint8_t value) {
  const bool dlab = (uart.Lcr & LcrDlab) != 0;
  switch (offset) {
    case UartRbrThr:
      if (dlab) {
        SetDivisor(uart, static_cast<std::uint16_t>((uart.Divisor & 0xFF00) | value));
      } else {
        WriteThr(uart, value);
      }
      break;
    case UartIer:
      if (dlab) {
        SetDivisor(uart, static_cast<std::uint16_t>((uart.Divisor & 0x00FF) | (value << 8)));
      } else {
        WriteIer(uart, value);
      }
      break;
    case UartIirFcr:
      uart.Fcr = value;
      break;
    case UartLcr:
      uart.Lcr = value;
      break;
    case UartMcr:
      uart.Mcr = value & 0x1F;
      break;
    case UartScratch:
      uart.Scratch = value;
      break;
    default:  // LSR and MSR are read-only
      break;
  }
}

}  // namespace

void Uart8250Finish(Uart8250& uart) {
  SendHeldByte(uart, true);
  UpdateIrq(uart);
}

void Uart8250Reset(Uart8250& uart) {
  const int port = uart.LinePort;
  uart = Uart8250{};
  uart.LinePort = port;
}

std::uint8_t Uart8250Read(Uart8250& uart, int offset) {
  const std::uint8_t value = ReadRegister(uart, offset);
  // Only these reads change what the chip holds: they clear a source.
  if (offset == UartRbrThr || offset == UartIirFcr || offset == UartLsr || offset == UartMsr) UpdateIrq(uart);
  return value;
}

void Uart8250Write(Uart8250& uart, int offset, std::uint8_t value) {
  WriteRegister(uart, offset, value);
  UpdateIrq(uart);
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

