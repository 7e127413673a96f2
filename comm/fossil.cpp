#include "comm/fossil.h"

#include "door/platform/serial_service.h"

// The first selection deinitialises the index "from before" too: port index 0, COM1.
std::uint16_t FossilPortIndex = 0;
void (*FossilInterrupt)(Registers& registers) = SerialService;

namespace {

enum FossilFunction : std::uint8_t {
  SetLineParameters = 0x00,
  TransmitWithWait = 0x01,
  ReceiveWithWait = 0x02,
  RequestStatus = 0x03,
  Initialise = 0x04,
  Deinitialise = 0x05,
  FlushOutput = 0x08,
  PurgeOutput = 0x09,
};

constexpr std::uint16_t FossilSignature = 0x1954;
constexpr std::uint8_t DataReadyBit = 0x01;      // in AH after RequestStatus
constexpr std::uint8_t CarrierDetectBit = 0x80;  // in AL after RequestStatus

// Low five bits 00011: 8 data bits, no parity, 1 stop bit; the top three give the speed.
struct SpeedCode {
  std::uint16_t Speed;
  std::uint8_t Code;
};
constexpr SpeedCode SpeedCodes[] = {
    {300, 0x43}, {1200, 0x83}, {2400, 0xA3}, {4800, 0xC3}, {9600, 0xE3}, {19200, 0x03},
};
constexpr std::uint8_t OtherSpeedCode = 0x03;  // the 19200 code

std::uint8_t SpeedCodeFor(std::uint16_t speed) {
  for (const SpeedCode& entry : SpeedCodes)
    if (entry.Speed == speed) return entry.Code;
  return OtherSpeedCode;
}

// One call of the driver for the selected port; gives the registers it answered with.
Registers CallFossil(std::uint8_t function, std::uint8_t al = 0, std::uint16_t bx = 0) {
  Registers registers;
  registers.AX = Registers::Make(function, al);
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
void SetSpeed(std::uint16_t, std::uint16_t speed) { FossilSetSpeed(speed); }
void SendByte(std::uint16_t, std::uint8_t value) { FossilSend(value); }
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

void FossilSetSpeed(std::uint16_t speed) { CallFossil(SetLineParameters, SpeedCodeFor(speed)); }

void FossilSend(std::uint8_t value) { CallFossil(TransmitWithWait, value); }

// Asks for status first, so that receiving never waits for a byte to arrive.
bool FossilReceive(std::uint8_t& value) {
  value = 0;
  if (!DataReadyIn(CallFossil(RequestStatus))) return false;
  value = CallFossil(ReceiveWithWait).AL();
  return true;
}

bool FossilDataReady() { return DataReadyIn(CallFossil(RequestStatus)); }

bool FossilCarrier() { return (CallFossil(RequestStatus).AL() & CarrierDetectBit) != 0; }

// BX = 0: no address of a Ctrl-C flag for the driver to set.
bool FossilInit() { return CallFossil(Initialise, 0, 0).AX == FossilSignature; }

void FossilDeinit() { CallFossil(Deinitialise); }

void FossilFlushOutput() { CallFossil(FlushOutput); }

void FossilPurgeOutput() { CallFossil(PurgeOutput); }

const ComDriverOps FossilDriverOps = {SelectPort,     SetSpeed, SendByte, ReceiveByte, ByteAvailable,
                                      CarrierPresent, Flush,    Purge,    Close};
