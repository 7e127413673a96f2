#pragma once
// The PC's 8259 interrupt controller as the BIOS leaves it: edge-triggered, fully nested,
// IRQ 0 the highest priority. Offset 0 is port 20h (EOI commands; reads give IRR),
// offset 1 is port 21h (the mask register, IMR).

#include <cstdint>

struct Pic8259 {
  std::uint8_t Imr = 0xB8;  // IRQ 3, 4, 5 and 7 masked, as after the BIOS
  std::uint8_t Irr = 0;     // requests latched by a rising edge
  std::uint8_t Isr = 0;     // requests the CPU took and has not ended yet
  std::uint8_t Inputs = 0;  // the level of each IRQ input, for edge detection
};

void Pic8259Reset(Pic8259& pic);

std::uint8_t Pic8259Read(const Pic8259& pic, int offset);
void Pic8259Write(Pic8259& pic, int offset, std::uint8_t value);

// An IRQ input, given as its bit, rose or fell; only a rising edge latches the request. The
// port space tells the 8259 this after every access that moved a chip's output, hence inline.
inline void Pic8259InputRose(Pic8259& pic, std::uint8_t bit) {
  if (pic.Inputs & bit) return;
  pic.Inputs |= bit;
  pic.Irr |= bit;
}
inline void Pic8259InputFell(Pic8259& pic, std::uint8_t bit) { pic.Inputs &= static_cast<std::uint8_t>(~bit); }

// A device's interrupt line changed level (or was looked at again).
inline void Pic8259SetInput(Pic8259& pic, int irq, bool level) {
  const auto bit = static_cast<std::uint8_t>(1u << irq);
  if (level) {
    Pic8259InputRose(pic, bit);
  } else {
    Pic8259InputFell(pic, bit);
  }
}

// The controller's INT output: the IRQ it would interrupt the CPU with now, -1 for none.
int Pic8259Pending(const Pic8259& pic);

// Whether Pic8259Pending would name an IRQ: the lowest unmasked request lies below the
// lowest request in service. Asked after every port access, so it is kept to a few steps.
inline bool Pic8259Asking(const Pic8259& pic) {
  const unsigned asking = pic.Irr & ~pic.Imr & 0xFFu;
  const unsigned inService = pic.Isr;
  return asking != 0 && (inService == 0 || (asking & (0u - asking)) < (inService & (0u - inService)));
}

// The CPU takes that interrupt: its request moves from IRR to ISR.
void Pic8259Acknowledge(Pic8259& pic, int irq);
