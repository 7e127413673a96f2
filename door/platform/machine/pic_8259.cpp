#include "door/platform/machine/pic_8259.h"

#include "base/invariant.h"

namespace {

constexpr std::uint8_t Bit(int irq) { return static_cast<std::uint8_t>(1u << irq); }

// OCW2 commands (bits 7-5) written to port 20h.
constexpr std::uint8_t Ocw2CommandBits = 0xE0;
constexpr std::uint8_t NonSpecificEoi = 0x20;
constexpr std::uint8_t SpecificEoi = 0x60;
constexpr std::uint8_t Icw1Flag = 0x10;
constexpr std::uint8_t Ocw3Flag = 0x08;

// Ends the highest-priority request in service.
void EndHighestInService(Pic8259& pic) {
  for (int irq = 0; irq < 8; ++irq) {
    if (pic.Isr & Bit(irq)) {
      pic.Isr &= static_cast<std::uint8_t>(~Bit(irq));
      return;
    }
  }
}

void WriteCommand(Pic8259& pic, std::uint8_t value) {
  // Re-initialisation (ICW1) and OCW3 are not modelled: the BIOS set-up stays.
  if (value & (Icw1Flag | Ocw3Flag)) return;
  const auto command = static_cast<std::uint8_t>(value & Ocw2CommandBits);
  if (command == NonSpecificEoi) EndHighestInService(pic);
  if (command == SpecificEoi) pic.Isr &= static_cast<std::uint8_t>(~Bit(value & 0x07));
}

}  // namespace

void Pic8259Reset(Pic8259& pic) { pic = Pic8259{}; }

std::uint8_t Pic8259Read(const Pic8259& pic, int offset) {
  return offset == 0 ? pic.Irr : pic.Imr;
}

void Pic8259Write(Pic8259& pic, int offset, std::uint8_t value) {
  if (offset == 0) {
    WriteCommand(pic, value);
  } else {
    pic.Imr = value;
  }
}

int Pic8259Pending(const Pic8259& pic) {
  for (int irq = 0; irq < 8; ++irq) {
    // A request in service blocks itself and everything of lower priority.
    if (pic.Isr & Bit(irq)) return -1;
    if ((pic.Irr & Bit(irq)) && !(pic.Imr & Bit(irq))) return irq;
  }
  return -1;
}

void Pic8259Acknowledge(Pic8259& pic, int irq) {
  // The CPU takes what the controller's INT output names, never another request.
  ASTROLUX_INVARIANT(irq == Pic8259Pending(pic), "the CPU acknowledges the request the 8259 names");
  pic.Irr &= static_cast<std::uint8_t>(~Bit(irq));
  pic.Isr |= Bit(irq);
}
