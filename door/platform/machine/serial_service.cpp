#include "door/platform/machine/serial_service.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "door/platform/clock.h"
#include "door/platform/lines/port_lines.h"
#include "door/platform/machine/interrupts.h"
#include "door/platform/trace.h"

namespace {

constexpr auto HighestFunction = static_cast<std::uint8_t>(FossilFunction::WriteBlock);
constexpr std::uint8_t Revision = 5;

// Status in AH (line status) and AL (modem status).
constexpr std::uint8_t DataReady = 0x01;         // AH: a received byte is waiting
constexpr std::uint8_t HoldingEmpty = 0x20;      // AH: the line takes a byte now
constexpr std::uint8_t TransmitterEmpty = 0x40;  // AH: and nothing is still going out
constexpr std::uint8_t TimedOut = 0x80;          // AH: receive gave up
constexpr std::uint8_t AlwaysSet = 0x08;         // AL: set by every FOSSIL driver
constexpr std::uint8_t CarrierDetect = 0x80;     // AL

constexpr int PortCount = 4;

// Bits/s for the top three bits of a line code, in the FOSSIL order: 000 and 001 are the
// two speeds above 9600, the others follow the serial BIOS.
constexpr std::array<std::uint32_t, 8> LineSpeeds = {19200, 38400, 300, 600, 1200, 2400, 4800, 9600};

// Initialising and deinitialising change nothing here: a port is served either way, as real
// FOSSIL drivers serve it, and bytes already received stay.
struct FossilPort {
  // Bytes taken from the host line and not yet read: status must be able to say that data
  // is ready without the byte being lost.
  std::array<std::uint8_t, 256> Received{};
  std::size_t Head = 0;
  std::size_t Count = 0;
  std::uint32_t LockSpeed = 0;  // 0: the speed codes decide
  HostLine* Line = nullptr;        // the port's line, as HostLineFor gave it
  std::uint64_t LineGeneration = 0;  // the lines' generation it was looked up in (0: never)
  // The line's last answers to ReadyToSend and Sending, kept while its OutputChanges stays.
  std::uint64_t OutputChanges = 0;  // 0: none kept
  bool Ready = false;
  bool Sending = false;
};
std::array<FossilPort, PortCount> Ports;

// The port a register block names and the line behind it; a DX past the last port, or a
// port without a line, gives no line.
struct Target {
  FossilPort* Port = nullptr;
  HostLine* Line = nullptr;
};

Target TargetOf(const Registers& registers) {
  if (registers.DX >= PortCount) return {};
  FossilPort& port = Ports[registers.DX];
  if (port.LineGeneration != HostLinesGeneration()) {
    port.Line = HostLineFor(registers.DX + 1);
    port.LineGeneration = HostLinesGeneration();  // making the line moves it
    port.OutputChanges = 0;
  }
  if (port.Line == nullptr) return {};
  return {&port, port.Line};
}

// ReadyToSend and Sending as the line last answered them, asked again once it says they moved.
void RefreshOutputState(FossilPort& port, HostLine& line) {
  const std::uint64_t changes = line.OutputChanges();
  if (changes != 0 && changes == port.OutputChanges) return;
  port.Ready = line.ReadyToSend();
  port.Sending = line.Sending();
  port.OutputChanges = changes;
}

// Refills the buffer from the line once it has been read empty.
bool HasReceived(FossilPort& port, HostLine& line) {
  if (port.Count == 0) {
    port.Head = 0;
    port.Count = line.Receive(port.Received.data(), port.Received.size());
  }
  return port.Count > 0;
}

std::uint8_t TakeReceived(FossilPort& port) {
  const std::uint8_t value = port.Received[port.Head++];
  --port.Count;
  return value;
}

// A port without a line looks like a line whose caller is gone: nothing comes in, nothing
// waits to go out.
std::uint16_t StatusOf(const Target& target) {
  if (target.Line == nullptr) return Registers::Make(HoldingEmpty | TransmitterEmpty, AlwaysSet);
  HostLine& line = *target.Line;
  const bool received = HasReceived(*target.Port, line);
  // The carrier first: losing it is a change the output state must see.
  const std::uint8_t modemStatus = line.Carrier() ? AlwaysSet | CarrierDetect : AlwaysSet;
  RefreshOutputState(*target.Port, line);
  const bool ready = target.Port->Ready;
  const bool sending = target.Port->Sending;
  std::uint8_t lineStatus = 0;
  if (received) lineStatus |= DataReady;
  if (ready) lineStatus |= HoldingEmpty;
  if (ready && !sending) lineStatus |= TransmitterEmpty;
  return Registers::Make(lineStatus, modemStatus);
}

void SetLine(Registers& registers, const Target& target) {
  const std::uint32_t locked = target.Port != nullptr ? target.Port->LockSpeed : 0;
  if (target.Line != nullptr) target.Line->SetSpeed(locked != 0 ? locked : LineSpeeds[registers.AL() >> 5]);
  registers.AX = StatusOf(target);
}

// Waits on the line while `busy` says so and the caller is there: what the line gathers is
// handed on, then one pass of its wait for room. Never for a caller who has hung up, nor
// once the door is ending.
template <typename Busy>
void WaitOnLine(HostLine& line, Busy busy) {
  while (busy() && line.Carrier()) {
    line.Flush();
    if (busy() && !line.WaitForRoom(RoomWaitMs)) return;
  }
}

void Transmit(Registers& registers, const Target& target) {
  if (target.Line != nullptr) {
    HostLine& line = *target.Line;
    WaitOnLine(line, [&] { return !line.ReadyToSend(); });
    const std::uint8_t value = registers.AL();
    line.Send(&value, 1);
  }
  registers.AX = StatusOf(target);
}

// Waits for a byte; once the carrier is gone and nothing is left to read, answers with the
// time-out bit instead, so that a hang-up never leaves the node waiting.
void Receive(Registers& registers, const Target& target) {
  if (target.Line != nullptr) {
    HostLine& line = *target.Line;
    for (;;) {
      if (HasReceived(*target.Port, line)) {
        registers.AX = Registers::Make(0, TakeReceived(*target.Port));
        return;
      }
      if (!line.Carrier()) break;
      CpuPause();
    }
  }
  registers.AX = Registers::Make(TimedOut, 0);
}

// Takes the CX bytes at ES:DI when the line takes bytes now, none while it is busy, and
// answers in AX how many it took. A port without a line takes and drops them, as a line
// whose caller is gone does.
void WriteBlock(Registers& registers, const Target& target) {
  std::uint16_t taken = registers.CX;
  if (target.Line != nullptr && registers.EsDi != nullptr && target.Line->ReadyToSend()) {
    target.Line->Send(registers.EsDi, registers.CX);
  } else if (target.Line != nullptr) {
    taken = 0;
  }
  registers.AX = taken;
}

void InitialiseDriver(Registers& registers, const Target& target) {
  if (target.Line == nullptr) return;  // no driver answers: AX stays as it was
  registers.AX = FossilSignature;
  registers.SetBL(HighestFunction);
  registers.SetBH(Revision);
}

void Flush(const Target& target) {
  if (target.Line == nullptr) return;
  HostLine& line = *target.Line;
  WaitOnLine(line, [&] { return line.Sending(); });
}

}  // namespace

namespace {

// A port that was not initialised is served all the same, as real FOSSIL drivers do.
// Functions this driver does not have leave every register as it was.
void Serve(Registers& registers) {
  const auto function = static_cast<FossilFunction>(registers.AH());
  // Letting go of a port changes nothing, and must not bring its line to life: the first
  // selection lets go of COM1 whichever port the caller is on.
  if (function == FossilFunction::Deinitialise) return;
  const Target target = TargetOf(registers);
  switch (function) {
    case FossilFunction::SetLineParameters: SetLine(registers, target); break;
    case FossilFunction::TransmitWithWait: Transmit(registers, target); break;
    case FossilFunction::ReceiveWithWait: Receive(registers, target); break;
    case FossilFunction::RequestStatus: registers.AX = StatusOf(target); break;
    case FossilFunction::Initialise: InitialiseDriver(registers, target); break;
    case FossilFunction::FlushOutput: Flush(target); break;
    case FossilFunction::WriteBlock: WriteBlock(registers, target); break;
    case FossilFunction::PurgeOutput:
      if (target.Line != nullptr) target.Line->Purge();  // what the line still gathers
      break;
    default: break;
  }
}

}  // namespace

void SerialService(Registers& registers) {
  if (!Tracing(TraceMachine)) [[likely]] {
    Serve(registers);
    return;
  }
  const Registers called = registers;
  Serve(registers);
  TraceSoftwareInterrupt(0x14, called.AX, called.CX, called.DX, registers.AX);
}

void SerialServiceLockSpeed(int port, std::uint32_t bitsPerSecond) {
  if (port >= 1 && port <= PortCount) Ports[static_cast<std::size_t>(port - 1)].LockSpeed = bitsPerSecond;
}

void SerialServiceReset() { Ports.fill({}); }

namespace {

// Bytes the service took from a line for a status call and nobody has read yet: no
// descriptor shows them, so a wait must not block while some are there.
constexpr IdleService SerialServiceWatch{.HoldsInput = [] {
  return std::any_of(Ports.begin(), Ports.end(), [](const FossilPort& port) { return port.Count > 0; });
}};
[[maybe_unused]] const bool Served = ServeInIdleWaits(SerialServiceWatch);

}  // namespace
