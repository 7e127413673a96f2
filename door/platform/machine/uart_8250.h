#pragma once
// One 8250/16450 UART as a PC serial port has it, wired to the host line of its port.
// The registers answer as the chip's data sheet has them; the bus (which address, which
// IRQ) lives in the board, not here.
//
// Not modelled: loopback (MCR bit 4), line errors from the host (parity, framing, break:
// a host line has none), and overrun: a byte is taken from the line only while RBR is
// empty, so LSR bit 1 never rises by itself.

#include <array>
#include <cstdint>

struct HostLine;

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
  bool IrqOut = false;             // the interrupt output, as the last change of a register left it
  HostLine* Line = nullptr;        // the port's line, as HostLineFor gave it
  std::uint64_t LineGeneration = 0;  // the lines' generation it was looked up in (0: never)
};

// Back to the values after a hardware reset; the chip stays on its port.
void Uart8250Reset(Uart8250& uart);

std::uint8_t Uart8250Read(Uart8250& uart, int offset);
void Uart8250Write(Uart8250& uart, int offset, std::uint8_t value);

// The same, one operation per register: a bus that has decoded an address once calls the
// register's operation directly.
using Uart8250ReadOp = std::uint8_t (*)(Uart8250&);
using Uart8250WriteOp = void (*)(Uart8250&, std::uint8_t);
extern const std::array<Uart8250ReadOp, UartRegisterCount> Uart8250Reads;
extern const std::array<Uart8250WriteOp, UartRegisterCount> Uart8250Writes;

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
