#pragma once
// The PC's serial service on software interrupt 14h, as a resident FOSSIL driver answers it:
// functions 00h (set line), 01h (send with wait), 02h (receive with wait), 03h (status),
// 04h (initialise: AX = 1954h when the port has a host line), 05h (deinitialise), 08h
// (flush output) and 09h (purge output), for the port in DX (0 is COM1), over the host
// lines of host_line.h.

#include "door/platform/registers.h"

void SerialService(Registers& registers);
// Forgets every initialised port and its buffers (program start, tests).
void SerialServiceReset();
