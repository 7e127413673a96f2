#include "comm/fossil.h"

#include <algorithm>

#include "door/platform/machine/serial_service.h"

// The first selection deinitialises the index "from before" too: port index 0, COM1.
std::uint16_t FossilPortIndex = 0;
void (*FossilInterrupt)(Registers& registers) = SerialService;

namespace {

constexpr std::uint8_t DataReadyBit = 0x01;      // in AH after a status request
constexpr std::uint8_t CarrierDetectBit = 0x80;  // in AL after a status request

// Low five bits 00011: 8 data bits, no parity, 1 stop bit; the top three give the speed.
struct SpeedCode {
  std::uint32_t Speed;
  std::uint8_t Code;
};
constexpr SpeedCode SpeedCodes[] = {
    {300, 0x43}, {1200, 0x83}, {2400, 0xA3}, {4800, 0xC3}, {9600, 0xE3}, {19200, 0x03},
};
constexpr std::uint8_t OtherSpeedCode = 0x03;  // the 19200 code

std::uint8_t SpeedCodeFor(std::uint32_t speed) {
  for (const SpeedCode& entry : SpeedCodes)
    if (entry.Speed == speed) return entry.Code;
  return OtherSpeedCode;
}

// One call of the driver for the selected port; gives the registers it answered with.
Registers CallFossil(FossilFunction function, std::uint8_t al = 0, std::uint16_t bx = 0) {
  Registers registers;
  registers.AX = Registers::Make(static_cast<std::uint8_t>(function), al);
  registers.BX = bx;
  registers.DX = FossilPortIndex;
  FossilInterrupt(registers);
  return registers;
}

bool DataReadyIn(const Registers& status) { return (status.AH() & DataReadyBit) != 0; }

// The port interface's operations; the port is FossilPortIndex, not their argument.
bool SelectPort(std::uint16_t, std::uint16_t port) {
  FossilDeinit();  // still the index of the previous selection
  FossilPortIndex = static_cast<std::uint16_t>(port - 1);
  return FossilInit();
}
void SetSpeed(std::uint16_t, std::uint32_t speed) { FossilSetSpeed(speed); }
void SendByte(std::uint16_t, std::uint8_t value) { FossilSend(value); }
void SendBlock(std::uint16_t, const std::uint8_t* bytes, std::size_t size) { FossilSendBlock(bytes, size); }
std::uint8_t ReceiveByte(std::uint16_t) {
  std::uint8_t value = 0;
  FossilReceive(value);
  return value;
}
bool ByteAvailable(std::uint16_t) { return FossilDataReady(); }
bool CarrierPresent(std::uint16_t) { return FossilCarrier(); }
void Flush(std::uint16_t) { FossilFlushOutput(); }
void Purge(std::uint16_t) { FossilPurgeOutput(); }
void Close(std::uint16_t) { FossilDeinit(); }

}  // namespace

void FossilSetSpeed(std::uint32_t speed) { CallFossil(FossilFunction::SetLineParameters, SpeedCodeFor(speed)); }

void FossilSend(std::uint8_t value) { CallFossil(FossilFunction::TransmitWithWait, value); }

void FossilSendBlock(const std::uint8_t* bytes, std::size_t size) {
  while (size > 0) {
    Registers registers;
    registers.AX = Registers::Make(static_cast<std::uint8_t>(FossilFunction::WriteBlock), 0);
    registers.CX = static_cast<std::uint16_t>(std::min<std::size_t>(size, 0xFFFF));
    registers.DX = FossilPortIndex;
    registers.EsDi = bytes;
    FossilInterrupt(registers);
    std::size_t taken = std::min<std::size_t>(registers.AX, registers.CX);
    if (taken == 0) {
      FossilSend(*bytes);
      taken = 1;
    }
    bytes += taken;
    size -= taken;
  }
}

// Asks for status first, so that receiving never waits for a byte to arrive.
bool FossilReceive(std::uint8_t& value) {
  value = 0;
  if (!DataReadyIn(CallFossil(FossilFunction::RequestStatus))) return false;
  value = CallFossil(FossilFunction::ReceiveWithWait).AL();
  return true;
}

bool FossilDataReady() { return DataReadyIn(CallFossil(FossilFunction::RequestStatus)); }

bool FossilCarrier() { return (CallFossil(FossilFunction::RequestStatus).AL() & CarrierDetectBit) != 0; }

// BX = 0: no address of a Ctrl-C flag for the driver to set.
bool FossilInit() { return CallFossil(FossilFunction::Initialise, 0, 0).AX == FossilSignature; }

void FossilDeinit() { CallFossil(FossilFunction::Deinitialise); }

void FossilFlushOutput() { CallFossil(FossilFunction::FlushOutput); }

void FossilPurgeOutput() { CallFossil(FossilFunction::PurgeOutput); }

const ComDriverOps FossilDriverOps = {SelectPort,     SetSpeed, SendByte, ReceiveByte, ByteAvailable,
                                      CarrierPresent, Flush,    Purge,    Close,       SendBlock};
