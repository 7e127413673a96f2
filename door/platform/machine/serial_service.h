#pragma once
// The PC's serial service on software interrupt 14h, as a resident FOSSIL driver answers it:
// functions 00h (set line), 01h (send with wait), 02h (receive with wait), 03h (status),
// 04h (initialise: AX = 1954h when the port has a host line), 05h (deinitialise), 08h
// (flush output), 09h (purge output) and 19h (write block, no wait), for the port in DX (0 is COM1), over the host
// lines of host_line.h.

#include <cstdint>

#include "door/platform/machine/registers.h"

// The functions (in AH) both sides of the interface speak, and the signature a resident
// FOSSIL driver answers its initialisation with.
enum class FossilFunction : std::uint8_t {
  SetLineParameters = 0x00,
  TransmitWithWait = 0x01,
  ReceiveWithWait = 0x02,
  RequestStatus = 0x03,
  Initialise = 0x04,
  Deinitialise = 0x05,
  FlushOutput = 0x08,
  PurgeOutput = 0x09,
  WriteBlock = 0x19,
};
constexpr std::uint16_t FossilSignature = 0x1954;

void SerialService(Registers& registers);
// Locks port 1 to 4 at a speed, as resident drivers were locked at the speed the modem was
// set to: the driver then programs the line at that speed whatever code it is asked for, since
// the codes stop at 19200 and cannot say 38400 or 57600. 0 unlocks.
void SerialServiceLockSpeed(int port, std::uint32_t bitsPerSecond);
// Forgets every initialised port and its buffers (program start, tests).
void SerialServiceReset();
