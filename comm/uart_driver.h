#pragma once
// The internal serial driver: programs up to four 8250-family UARTs through their I/O ports,
// installs its own interrupt handler on the ports' IRQs, and moves every byte between the
// UART and a receive ring and a transmit ring per port inside that handler. The foreground
// only fills and empties the rings.

#include <cstddef>
#include <cstdint>

#include "comm/port.h"
#include "door/platform/machine/interrupts.h"

// Where the standard PC serial ports sit: I/O base, IRQ and its vector (IRQ + 8).
struct UartPortAddress {
  std::uint16_t Base;
  std::uint8_t Irq;
  std::uint8_t Vector;
};
struct UartPortTable {
  std::uint8_t PortCount;
  UartPortAddress Ports[4];  // port n is Ports[n - 1]
};
inline constexpr UartPortTable PortTable = {
    4, {{0x3F8, 4, 0x0C}, {0x2F8, 3, 0x0B}, {0x3E8, 4, 0x0C}, {0x2E8, 3, 0x0B}}};

// The four buffer flags, kept together in one status byte that the foreground and the
// handler both change.
enum UartStatusFlag : std::uint8_t {
  InputEmpty = 0x01,
  InputFull = 0x02,
  OutputEmpty = 0x04,
  OutputFull = 0x08,
};

// One port's rings. Each index names the last byte stored or taken; equal indices mean
// empty or full, and only the flags tell which.
struct UartPort {
  bool IsOpen = false;
  std::uint8_t* ReceiveBuffer = nullptr;
  std::uint16_t ReceiveSize = 0;
  std::uint16_t ReceiveIn = 0;   // written by the handler only
  std::uint16_t ReceiveOut = 0;  // written by the foreground only
  std::uint8_t* TransmitBuffer = nullptr;
  std::uint16_t TransmitSize = 0;
  std::uint16_t TransmitIn = 0;   // written by the foreground only
  std::uint16_t TransmitOut = 0;  // written by the handler only
  std::uint8_t Status = InputEmpty | OutputEmpty;
};

struct UartDriverState {
  UartPort Ports[4];  // port n is Ports[n - 1]
  // The IER found in the port opened last; written back into every port that closes.
  std::uint8_t SavedInterruptEnable = 0;
  // The vector found on an IRQ when the handler was put there, indexed by IRQ number.
  InterruptHandler SavedVectors[8] = {};
};
extern UartDriverState UartState;

// Where the port buffers come from: new (std::nothrow) by default; tests replace it to see a
// heap that cannot supply a buffer. Gives nullptr when there is no room; any block it gives
// comes from UartHeapAllocate, since closing frees it with delete[].
using UartAllocator = std::uint8_t* (*)(std::uint16_t size);
std::uint8_t* UartHeapAllocate(std::uint16_t size);
extern UartAllocator UartAllocate;

bool UartOpen(std::uint8_t port, std::uint16_t receiveSize, std::uint16_t transmitSize);
void UartSetLine(std::uint8_t port, std::int32_t speed, std::uint8_t dataBits, char parity,
                 std::uint8_t stopBits);
void UartPurge(std::uint8_t port, char side);  // 'I' receive, 'O' transmit, 'B' both
void UartWriteByte(std::uint8_t port, std::uint8_t value);
void UartWriteBlock(std::uint8_t port, const std::uint8_t* bytes, std::size_t size);
std::uint8_t UartReadByte(std::uint8_t port);  // 0 when nothing is waiting
void UartDrain(std::uint8_t port);
bool UartCarrier(std::uint8_t port);
void UartClose(std::uint8_t port);
void UartCloseAll();

// The handler put on the IRQ vectors of the open ports.
void UartInterrupt();

// Driver start: every port closed, buffers freed, flags and saved values as at program
// start, the default allocator. Writes nothing to the hardware.
void UartDriverReset();

// The port interface's operations carried out by this driver.
extern const ComDriverOps UartDriverOps;
