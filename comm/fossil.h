#pragma once
// The port operations carried out by a resident FOSSIL driver: each is one or two calls of
// the serial service on interrupt 14h, for the port in FossilPortIndex. Nothing is buffered
// here; the driver owns the line.

#include <cstddef>
#include <cstdint>

#include "comm/port.h"
#include "door/platform/machine/registers.h"

// The port as the FOSSIL driver counts it (0 is COM1), passed in DX with every call.
extern std::uint16_t FossilPortIndex;
// How interrupt 14h is raised: the platform's serial service, unless a test looks on.
extern void (*FossilInterrupt)(Registers& registers);

// 8 data bits, no parity, 1 stop bit; a speed without a code of its own gets 19200.
void FossilSetSpeed(std::uint32_t speed);
void FossilSend(std::uint8_t value);
// All the bytes: a block at a time (19h), and a byte that waits for room (01h) whenever the
// driver takes none of a block.
void FossilSendBlock(const std::uint8_t* bytes, std::size_t size);
// The byte and true when one was waiting; 0 and false, without waiting, when none was.
bool FossilReceive(std::uint8_t& value);
bool FossilDataReady();
bool FossilCarrier();
// True when the driver answered with its signature.
bool FossilInit();
void FossilDeinit();
void FossilFlushOutput();
void FossilPurgeOutput();

// The FOSSIL interface as a driver of the port interface.
extern const ComDriverOps FossilDriverOps;
