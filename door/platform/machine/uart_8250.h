#pragma once
// One 8250/16450 UART as a PC serial port has it, wired to the host line of its port.
// The registers answer as the chip's data sheet has them; the bus (which address, which
// IRQ) lives in the board, not here.
//
// A driver touches these registers several times for every byte it moves, so the register
// model is inline, here; what the chip does with its line at the machine's moments, and
// what a driver does rarely (the divisor), is in uart_8250.cpp.
//
// Not modelled: loopback (MCR bit 4), line errors from the host (parity, framing, break:
// a host line has none), and overrun: a byte is taken from the line only while RBR is
// empty, so LSR bit 1 never rises by itself.

#include <array>
#include <cstdint>

#include "base/invariant.h"
#include "door/platform/lines/port_lines.h"

// Register offsets from the chip's base address.
enum Uart8250Register : int {
  UartRbrThr = 0,  // RBR read, THR write; DLL while LCR bit 7 (DLAB)
  UartIer = 1,     // DLM while DLAB
  UartIirFcr = 2,  // IIR read, FCR write
  UartLcr = 3,
  UartMcr = 4,
  UartLsr = 5,
  UartMsr = 6,
  UartScratch = 7,
  UartRegisterCount = 8,
};

struct Uart8250 {
  int LinePort = 0;  // the serial port (1 to 4) whose host line stands behind the chip
  std::uint8_t Rbr = 0;
  std::uint8_t Thr = 0;
  std::uint8_t Ier = 0;
  std::uint8_t Lcr = 0;
  std::uint8_t Mcr = 0;
  std::uint8_t Lsr = 0x60;
  std::uint8_t Msr = 0;
  std::uint8_t Scratch = 0;
  std::uint8_t Fcr = 0;            // last FCR written; bit 0 is the FIFO mode flag
  std::uint16_t Divisor = 0;       // DLM:DLL
  // The interrupt sources pending, in IER's bit layout. THR empty (behind IIR 02h) has no
  // register of its own and lives only here; received data, line status and modem status
  // follow LSR and MSR whenever those change.
  std::uint8_t Sources = 0;
  // The sources that reach the output: IER's while MCR OUT2 is on, none while it is off.
  std::uint8_t Gated = 0;
  bool IrqOut = false;             // the interrupt output, as the last change of a register left it
  // The port's line; a chip on the board has it kept current by the lines (KeepLineCurrent).
  HostLine* Line = nullptr;
};

// Back to the values after a hardware reset; the chip stays on its port.
void Uart8250Reset(Uart8250& uart);

// Inline always: where the offset is known, only its register's operation is left. The
// forms with moved also say whether the access moved the interrupt output, so that the bus
// looks at the 8259 input only after an access that did (and at nothing after the others).
[[gnu::always_inline]] inline std::uint8_t Uart8250Read(Uart8250& uart, int offset, bool& moved);
[[gnu::always_inline]] inline bool Uart8250Write(Uart8250& uart, int offset, std::uint8_t value);
[[gnu::always_inline]] inline std::uint8_t Uart8250Read(Uart8250& uart, int offset) {
  bool moved = false;
  return Uart8250Read(uart, offset, moved);
}

// The chip's interrupt output as the 8259 sees it: an enabled source pending and OUT2 on.
// Computed whenever a register changes, so that looking at it costs nothing.
inline bool Uart8250Irq(const Uart8250& uart) { return uart.IrqOut; }

// One machine moment for the chip: brings MSR up to date with the line, hands a held THR
// byte to the line when it is ready, and takes one byte into an empty RBR while DTR is on.
// True when a byte moved either way.
bool Uart8250Serve(Uart8250& uart);

// The machine stops: a byte still held in THR goes to the line whether or not it is ready,
// since the chip would have sent it within a character time. Nothing waits in the chip.
void Uart8250Finish(Uart8250& uart);

// The divisor the driver programmed, for lines that follow it (the speed of a tty).
std::uint16_t Uart8250Divisor(const Uart8250& uart);

// The register model.
namespace uart_8250 {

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

static_assert(LsrDataReady == IerReceivedData && IerTransmitterEmpty == 1u << 1 && IerLineStatus == 1u << 2 &&
              IerModemStatus == 1u << 3);

// The port's line: the field the lines keep current, or, while it holds none, what the lines
// give now (a line made on first use, none, or the line of a chip off the board).
inline HostLine* Line(const Uart8250& uart) {
  if (uart.Line != nullptr) [[likely]] return uart.Line;
  return HostLineFor(uart.LinePort);
}

// The divisor moved: a line that has a speed follows it.
void SetDivisor(Uart8250& uart, std::uint16_t divisor);

inline bool FifoOn(const Uart8250& uart) { return (uart.Fcr & FcrFifoOn) != 0; }
inline bool ThrEmpty(const Uart8250& uart) { return (uart.Lsr & LsrThrEmpty) != 0; }

// The sources LSR and MSR hold follow them: received data, an error held in LSR, a delta
// held in MSR. THR empty stays as it is.
inline void FollowRegisters(Uart8250& uart) {
  const unsigned errors = (uart.Lsr & LsrErrors) != 0;
  const unsigned deltas = (uart.Msr & MsrDeltas) != 0;
  uart.Sources = static_cast<std::uint8_t>((uart.Sources & IerTransmitterEmpty) | (uart.Lsr & LsrDataReady) |
                                           (errors << 2) | (deltas << 3));
}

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
// while an enabled source is pending. True when it moved; an access works it out once.
inline bool UpdateIrq(Uart8250& uart) {
  const bool before = uart.IrqOut;
  uart.IrqOut = (uart.Sources & uart.Gated) != 0;
  return uart.IrqOut != before;
}

// On a PC the chip's INTR pin reaches the 8259 through a gate that MCR OUT2 opens.
inline void UpdateGate(Uart8250& uart) { uart.Gated = (uart.Mcr & McrOut2) ? uart.Ier : 0; }

// The register rules every access leaves kept: the sources that LSR and MSR hold follow them
// (FollowRegisters), the gate is what UpdateGate makes of IER and MCR, and the interrupt
// output is what UpdateIrq makes of the registers.
inline void CheckRegisterRules(const Uart8250& uart) {
  const unsigned errors = (uart.Lsr & LsrErrors) != 0;
  const unsigned deltas = (uart.Msr & MsrDeltas) != 0;
  const auto held = static_cast<std::uint8_t>((uart.Lsr & LsrDataReady) | (errors << 2) | (deltas << 3));
  ASTROLUX_INVARIANT((uart.Sources & ~IerTransmitterEmpty) == held,
                     "the 8250's pending sources follow LSR and MSR");
  ASTROLUX_INVARIANT(uart.IrqOut == (((uart.Mcr & McrOut2) != 0) && ((uart.Sources & uart.Ier) != 0)),
                     "the 8250's interrupt output follows its registers");
  ASTROLUX_INVARIANT(uart.Gated == ((uart.Mcr & McrOut2) ? uart.Ier : 0), "the 8250's OUT2 gates IER");
}

inline void ThrBecameEmpty(Uart8250& uart) {
  uart.Lsr = static_cast<std::uint8_t>(uart.Lsr | LsrThrEmpty | LsrTransmitterEmpty);
  uart.Sources |= IerTransmitterEmpty;
}

// Hands the held THR byte to the line if it takes one now (or, when the machine stops, in any
// case). With no line behind the port the byte has nowhere to go and is dropped, so the
// transmitter never stays busy.
inline bool SendHeldByte(Uart8250& uart, bool evenIfBusy = false) {
  if (ThrEmpty(uart)) return false;
  HostLine* line = Line(uart);
  if (line && evenIfBusy) {
    line->Send(&uart.Thr, 1);
  } else if (line && !LineTakesByte(*line, uart.Thr)) {
    return false;
  }
  ThrBecameEmpty(uart);
  return line != nullptr;
}

// MSR as the line stands: line is the port's line (none: MSR reads 0), carrier its answer.
inline void RefreshModemStatus(Uart8250& uart, const HostLine* line, bool carrier) {
  const auto now = static_cast<std::uint8_t>(line ? MsrCts | MsrDsr | (carrier ? MsrDcd : 0) : 0);
  // Each of CTS, DSR and DCD that moved sets its delta, four bits below it; with no line
  // behind the port MSR reads 0.
  const auto moved = static_cast<std::uint8_t>((uart.Msr ^ now) & (MsrCts | MsrDsr | MsrDcd));
  static_assert(MsrCts >> 4 == MsrDeltaCts && MsrDsr >> 4 == MsrDeltaDsr && MsrDcd >> 4 == MsrDeltaDcd);
  if (!line) {
    uart.Msr = 0;
  } else if (moved != 0) {
    uart.Msr = static_cast<std::uint8_t>(now | (uart.Msr & MsrDeltas) | (moved >> 4));  // RI stays off
  } else {
    return;
  }
  FollowRegisters(uart);
}
inline void RefreshModemStatus(Uart8250& uart) {
  HostLine* line = Line(uart);
  RefreshModemStatus(uart, line, line && LineCarrier(*line));
}

// One operation per register and direction. A read changes only what it clears and works out
// the output again only when it did; a write that can move the output works it out.

inline std::uint8_t ReadRbr(Uart8250& uart, bool& moved) {
  if (uart.Lcr & LcrDlab) return static_cast<std::uint8_t>(uart.Divisor & 0xFF);
  if (uart.Lsr & LsrDataReady) {
    uart.Lsr &= static_cast<std::uint8_t>(~LsrDataReady);
    FollowRegisters(uart);
    moved = UpdateIrq(uart);
  }
  return uart.Rbr;
}

inline std::uint8_t ReadIer(const Uart8250& uart) {
  return (uart.Lcr & LcrDlab) ? static_cast<std::uint8_t>(uart.Divisor >> 8) : uart.Ier;
}

inline std::uint8_t ReadIir(Uart8250& uart, bool& moved) {
  // The highest-priority source pending that IER lets through.
  std::uint8_t id = IirForSources[uart.Sources & uart.Ier];
  if (id == IirTransmitterEmpty) {
    // Reading IIR while it reports the transmitter clears that source, as on the chip.
    uart.Sources &= static_cast<std::uint8_t>(~IerTransmitterEmpty);
    moved = UpdateIrq(uart);
  } else if (id == IirReceivedData && FifoOn(uart) && (uart.Fcr & FcrTriggerLevel) != 0) {
    // A 16550 with its FIFO on and a trigger level above one byte sees the single byte as
    // "below the trigger" and reports it by the time-out.
    id = IirCharacterTimeout;
  }
  return static_cast<std::uint8_t>(id | (FifoOn(uart) ? IirFifoBits : 0));
}

inline std::uint8_t ReadLsr(Uart8250& uart, bool& moved) {
  const std::uint8_t value = uart.Lsr;
  if (value & LsrErrors) {
    uart.Lsr = static_cast<std::uint8_t>(value & ~LsrErrors);
    FollowRegisters(uart);
    moved = UpdateIrq(uart);
  }
  return value;
}

inline std::uint8_t ReadMsr(Uart8250& uart, bool& moved) {
  HostLine* line = Line(uart);
  const bool carrier = line && LineCarrier(*line);
  // What a driver reads with every byte: the caller there, as at the last read, so nothing
  // moves and no delta is held (RI stays off).
  constexpr std::uint8_t steady = MsrCts | MsrDsr | MsrDcd;
  if (carrier && uart.Msr == steady) return steady;
  RefreshModemStatus(uart, line, carrier);
  const std::uint8_t value = uart.Msr;
  // The read clears the deltas, also those the refresh has just raised.
  if (value & MsrDeltas) {
    uart.Msr = static_cast<std::uint8_t>(value & ~MsrDeltas);
    FollowRegisters(uart);
    moved = UpdateIrq(uart);
  }
  return value;
}

inline bool WriteThr(Uart8250& uart, std::uint8_t value) {
  if (uart.Lcr & LcrDlab) {
    SetDivisor(uart, static_cast<std::uint16_t>((uart.Divisor & 0xFF00) | value));
    return false;
  }
  uart.Thr = value;
  // A byte the line's gather takes without a call is gone before anyone could see THR full.
  if (HostLine* line = Line(uart); line && LineGathersByte(*line, value)) {
    ThrBecameEmpty(uart);
  } else {
    uart.Sources &= static_cast<std::uint8_t>(~IerTransmitterEmpty);
    uart.Lsr = static_cast<std::uint8_t>(uart.Lsr & ~(LsrThrEmpty | LsrTransmitterEmpty));
    SendHeldByte(uart);
  }
  return UpdateIrq(uart);
}

inline bool WriteIer(Uart8250& uart, std::uint8_t value) {
  if (uart.Lcr & LcrDlab) {
    SetDivisor(uart, static_cast<std::uint16_t>((uart.Divisor & 0x00FF) | (value << 8)));
    return false;
  }
  const auto ier = static_cast<std::uint8_t>(value & 0x0F);
  // The 16450 raises the transmitter source again whenever it is enabled while THR is empty;
  // drivers pulse IER bit 1 to get a lost transmit interrupt back.
  const auto raises = [&] { return (ier & IerTransmitterEmpty) && ThrEmpty(uart); };
  // A driver that keeps the transmitter on writes IER again as it was, with the source up.
  if (ier == uart.Ier && ((uart.Sources & IerTransmitterEmpty) || !raises())) return false;
  uart.Ier = ier;
  if (raises()) uart.Sources |= IerTransmitterEmpty;
  UpdateGate(uart);
  return UpdateIrq(uart);
}

inline bool WriteMcr(Uart8250& uart, std::uint8_t value) {
  uart.Mcr = value & 0x1F;
  UpdateGate(uart);  // OUT2 gates the output
  return UpdateIrq(uart);
}

[[gnu::always_inline]] inline std::uint8_t ReadRegister(Uart8250& uart, int offset, bool& moved) {
  switch (offset) {
    case UartRbrThr: return ReadRbr(uart, moved);
    case UartIer: return ReadIer(uart);
    case UartIirFcr: return ReadIir(uart, moved);
    case UartLcr: return uart.Lcr;
    case UartMcr: return uart.Mcr;
    case UartLsr: return ReadLsr(uart, moved);
    case UartMsr: return ReadMsr(uart, moved);
    case UartScratch: return uart.Scratch;
    default: return 0xFF;
  }
}
}  // namespace uart_8250

[[gnu::always_inline]] inline std::uint8_t Uart8250Read(Uart8250& uart, int offset, bool& moved) {
  const std::uint8_t value = uart_8250::ReadRegister(uart, offset, moved);
  uart_8250::CheckRegisterRules(uart);
  return value;
}

[[gnu::always_inline]] inline bool Uart8250Write(Uart8250& uart, int offset, std::uint8_t value) {
  using namespace uart_8250;
  bool moved = false;
  switch (offset) {
    case UartRbrThr: moved = WriteThr(uart, value); break;
    case UartIer: moved = WriteIer(uart, value); break;
    case UartIirFcr: uart.Fcr = value; break;
    case UartLcr: uart.Lcr = value; break;
    case UartMcr: moved = WriteMcr(uart, value); break;
    case UartScratch: uart.Scratch = value; break;
    default: break;  // LSR and MSR are read-only
  }
  CheckRegisterRules(uart);
  return moved;
}
