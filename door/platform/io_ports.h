#pragma once
// The PC's I/O port space: reads and writes reach the emulated devices (the four 8250 UARTs
// at 3F8h, 2F8h, 3E8h, 2E8h and the 8259 at 20h/21h). A port no device answers reads FFh
// and ignores writes, as an empty bus does.

#include <cstdint>

std::uint8_t PortRead(std::uint16_t port);
void PortWrite(std::uint16_t port, std::uint8_t value);
