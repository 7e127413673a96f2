#pragma once
// The PC's I/O port space: reads and writes reach the emulated devices (the four 8250 UARTs
// at 3F8h, 2F8h, 3E8h, 2E8h and the 8259 at 20h/21h). A port no device answers reads FFh
// and ignores writes, as an empty bus does.

#include <cstdint>

std::uint8_t PortRead(std::uint16_t port);
void PortWrite(std::uint16_t port, std::uint8_t value);

// The board behind the ports: its devices, for the machine's moments (interrupts.cpp) and
// for host lines that follow what the driver programmed into their chip.
struct Uart8250;
struct Pic8259;
Uart8250& BoardUart(int port);  // serial port 1 to 4
Pic8259& BoardPic();
// Brings the 8259's inputs up to the UARTs' interrupt outputs: COM1 and COM3 share IRQ 4,
// COM2 and COM4 share IRQ 3, each input the OR of its two chips.
void BoardUpdateIrqLines();
// One round of every chip with its line; true when a byte moved.
bool BoardServeLines();
// The program ends: every chip hands on the byte it still holds for its line.
void BoardFinish();
// Every device back to its power-on state.
void BoardReset();
