#pragma once
// A register block for the PC's software-interrupt services (video BIOS, serial service):
// the caller fills it, the service answers in it, as on the real machine.

#include <cstdint>

struct Registers {
  std::uint16_t AX = 0, BX = 0, CX = 0, DX = 0;
  // ES:DI, the far address of a caller's buffer for the block functions, as a host address.
  const std::uint8_t* EsDi = nullptr;

  static constexpr std::uint8_t High(std::uint16_t r) { return static_cast<std::uint8_t>(r >> 8); }
  static constexpr std::uint8_t Low(std::uint16_t r) { return static_cast<std::uint8_t>(r & 0xFF); }
  static constexpr std::uint16_t Make(std::uint8_t high, std::uint8_t low) {
    return static_cast<std::uint16_t>((high << 8) | low);
  }
  std::uint8_t AH() const { return High(AX); }
  std::uint8_t AL() const { return Low(AX); }
  std::uint8_t BH() const { return High(BX); }
  std::uint8_t BL() const { return Low(BX); }
  std::uint8_t CH() const { return High(CX); }
  std::uint8_t CL() const { return Low(CX); }
  std::uint8_t DH() const { return High(DX); }
  void SetBH(std::uint8_t v) { BX = Make(v, BL()); }
  void SetBL(std::uint8_t v) { BX = Make(BH(), v); }
  void SetDL(std::uint8_t v) { DX = Make(DH(), v); }
};
