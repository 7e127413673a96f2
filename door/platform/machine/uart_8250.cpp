#include "door/platform/machine/uart_8250.h"

#include <array>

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

// Looked up once per port, and again only when the lines may have changed.
HostLine* Line(Uart8250& uart) {
  const std::uint64_t generation = HostLinesGeneration();
  if (uart.LineGeneration != generation) {
    uart.Line = HostLineFor(uart.LinePort);
    uart.LineGeneration = HostLinesGeneration();  // making the line moves it
  }
  return uart.Line;
}

bool FifoOn(const Uart8250& uart) { return (uart.Fcr & FcrFifoOn) != 0; }
bool ThrEmpty(const Uart8250& uart) { return (uart.Lsr & LsrThrEmpty) != 0; }

// The sources LSR and MSR hold follow them: received data, an error held in LSR, a delta
// held in MSR. THR empty stays as it is.
void FollowRegisters(Uart8250& uart) {
  const unsigned errors = (uart.Lsr & LsrErrors) != 0;
  const unsigned deltas = (uart.Msr & MsrDeltas) != 0;
  uart.Sources = static_cast<std::uint8_t>((uart.Sources & IerTransmitterEmpty) | (uart.Lsr & LsrDataReady) |
                                           (errors << 2) | (deltas << 3));
}
static_assert(LsrDataReady == IerReceivedData && IerTransmitterEmpty == 1u << 1 && IerLineStatus == 1u << 2 &&
              IerModemStatus == 1u << 3);

// IIR bits 0-3 for each set of enabled pending sources: line status first, then received
// data, then THR empty, then modem status.
constexpr std::array<std::uint8_t, 16> IirForSources = [] {
  std::array<std::uint8_t, 16> table{};
  for (unsigned s = 0; s < table.size(); ++s) {
    table[s] = (s & IerLineStatus)         ? IirLineStatus
               : (s & IerReceivedData)     ? IirReceivedData
               : (s & IerTransmitterEmpty) ? IirTransmitterEmpty
               : (s & IerModemStatus)      ? IirModemStatus
                                           : IirNone;
  }
  return table;
}();

// The one place the interrupt output moves, after every change of the chip's registers: up
// while an enabled source is pending.
void UpdateIrq(Uart8250& uart) {
  // On a PC the chip's INTR pin reaches the 8259 through a gate that MCR OUT2 opens.
  uart.IrqOut = ((uart.Mcr & McrOut2) != 0) & ((uart.Sources & uart.Ier) != 0);
}

void ThrBecameEmpty(Uart8250& uart) {
  uart.Lsr = static_cast<std::uint8_t>(uart.Lsr | LsrThrEmpty | LsrTransmitterEmpty);
  uart.Sources |= IerTransmitterEmpty;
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
    FollowRegisters(uart);
    return;
  }
  const auto now = static_cast<std::uint8_t>(MsrCts | MsrDsr | (line->Carrier() ? MsrDcd : 0));
  // Each of CTS, DSR and DCD that moved sets its delta, four bits below it.
  const auto moved = static_cast<std::uint8_t>((uart.Msr ^ now) & (MsrCts | MsrDsr | MsrDcd));
  static_assert(MsrCts >> 4 == MsrDeltaCts && MsrDsr >> 4 == MsrDeltaDsr && MsrDcd >> 4 == MsrDeltaDcd);
  if (moved == 0) return;
  uart.Msr = static_cast<std::uint8_t>(now | (uart.Msr & MsrDeltas) | (moved >> 4));  // RI stays off: no line rings
  FollowRegisters(uart);
}

bool TakeByte(Uart8250& uart) {
  // DTR gates the receiver: a port nobody opened must not eat its line's input.
  if (!(uart.Mcr & McrDtr) || (uart.Lsr & LsrDataReady)) return false;
  HostLine* line = Line(uart);
  if (!line || line->Receive(&uart.Rbr, 1) != 1) return false;
  uart.Lsr |= LsrDataReady;
  FollowRegisters(uart);
  return true;
}

void SetDivisor(Uart8250& uart, std::uint16_t divisor) {
  uart.Divisor = divisor;
  if (divisor == 0) return;
  if (HostLine* line = Line(uart)) line->SetSpeed(BaseClockRate / divisor);
}

// One operation per register and direction; the tables after the namespace are the chip's
// decode. A read changes only what it clears and works out the output again only when it
// did; a write that can move the output works it out.

std::uint8_t ReadRbr(Uart8250& uart) {
  if (uart.Lcr & LcrDlab) return static_cast<std::uint8_t>(uart.Divisor & 0xFF);
  if (uart.Lsr & LsrDataReady) {
    uart.Lsr &= static_cast<std::uint8_t>(~LsrDataReady);
    FollowRegisters(uart);
    UpdateIrq(uart);
  }
  return uart.Rbr;
}

std::uint8_t ReadIer(Uart8250& uart) {
  return (uart.Lcr & LcrDlab) ? static_cast<std::uint8_t>(uart.Divisor >> 8) : uart.Ier;
}

std::uint8_t ReadIir(Uart8250& uart) {
  // The highest-priority source pending that IER lets through.
  std::uint8_t id = IirForSources[uart.Sources & uart.Ier];
  if (id == IirTransmitterEmpty) {
    // Reading IIR while it reports the transmitter clears that source, as on the chip.
    uart.Sources &= static_cast<std::uint8_t>(~IerTransmitterEmpty);
    UpdateIrq(uart);
  } else if (id == IirReceivedData && FifoOn(uart) && (uart.Fcr & FcrTriggerLevel) != 0) {
    // A 16550 with its FIFO on and a trigger level above one byte sees the single byte as
    // "below the trigger" and reports it by the time-out.
    id = IirCharacterTimeout;
  }
  return static_cast<std::uint8_t>(id | (FifoOn(uart) ? IirFifoBits : 0));
}

std::uint8_t ReadLcr(Uart8250& uart) { return uart.Lcr; }
std::uint8_t ReadMcr(Uart8250& uart) { return uart.Mcr; }

std::uint8_t ReadLsr(Uart8250& uart) {
  const std::uint8_t value = uart.Lsr;
  if (value & LsrErrors) {
    uart.Lsr = static_cast<std::uint8_t>(value & ~LsrErrors);
    FollowRegisters(uart);
    UpdateIrq(uart);
  }
  return value;
}

std::uint8_t ReadMsr(Uart8250& uart) {
  // Deltas the refresh raises are cleared by this same read: the sources move only when some
  // were held before it or the refresh raised some.
  const bool held = (uart.Msr & MsrDeltas) != 0;
  RefreshModemStatus(uart);
  const std::uint8_t value = uart.Msr;
  uart.Msr = static_cast<std::uint8_t>(value & ~MsrDeltas);
  if (held || (value & MsrDeltas)) {
    FollowRegisters(uart);
    UpdateIrq(uart);
  }
  return value;
}

std::uint8_t ReadScratch(Uart8250& uart) { return uart.Scratch; }

void WriteThr(Uart8250& uart, std::uint8_t value) {
  if (uart.Lcr & LcrDlab) {
    SetDivisor(uart, static_cast<std::uint16_t>((uart.Divisor & 0xFF00) | value));
    return;
  }
  uart.Thr = value;
  uart.Sources &= static_cast<std::uint8_t>(~IerTransmitterEmpty);
  uart.Lsr = static_cast<std::uint8_t>(uart.Lsr & ~(LsrThrEmpty | LsrTransmitterEmpty));
  SendHeldByte(uart);
  UpdateIrq(uart);
}

void WriteIer(Uart8250& uart, std::uint8_t value) {
  if (uart.Lcr & LcrDlab) {
    SetDivisor(uart, static_cast<std::uint16_t>((uart.Divisor & 0x00FF) | (value << 8)));
    return;
  }
  uart.Ier = value & 0x0F;
  // The 16450 raises the transmitter source again whenever it is enabled while THR is empty;
  // drivers pulse IER bit 1 to get a lost transmit interrupt back.
  if ((value & IerTransmitterEmpty) && ThrEmpty(uart)) uart.Sources |= IerTransmitterEmpty;
  // The new enable mask meets the sources as LSR and MSR hold them now.
  FollowRegisters(uart);
  UpdateIrq(uart);
}

void WriteFcr(Uart8250& uart, std::uint8_t value) { uart.Fcr = value; }
void WriteLcr(Uart8250& uart, std::uint8_t value) { uart.Lcr = value; }

void WriteMcr(Uart8250& uart, std::uint8_t value) {
  uart.Mcr = value & 0x1F;
  UpdateIrq(uart);  // OUT2 gates the output
}

void WriteReadOnly(Uart8250&, std::uint8_t) {}  // LSR and MSR
void WriteScratch(Uart8250& uart, std::uint8_t value) { uart.Scratch = value; }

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

// Constant-initialised, so that a bus decode made at start-up in another file finds them set.
constinit const std::array<Uart8250ReadOp, UartRegisterCount> Uart8250Reads = {
    ReadRbr, ReadIer, ReadIir, ReadLcr, ReadMcr, ReadLsr, ReadMsr, ReadScratch};
constinit const std::array<Uart8250WriteOp, UartRegisterCount> Uart8250Writes = {
    WriteThr, WriteIer, WriteFcr, WriteLcr, WriteMcr, WriteReadOnly, WriteReadOnly, WriteScratch};

std::uint8_t Uart8250Read(Uart8250& uart, int offset) {
  return offset >= 0 && offset < UartRegisterCount ? Uart8250Reads[static_cast<std::size_t>(offset)](uart) : 0xFF;
}

void Uart8250Write(Uart8250& uart, int offset, std::uint8_t value) {
  if (offset >= 0 && offset < UartRegisterCount) Uart8250Writes[static_cast<std::size_t>(offset)](uart, value);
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

