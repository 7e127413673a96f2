#include "comm/uart_driver.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <new>
#include <utility>

#include "base/ascii_case.h"
#include "base/invariant.h"
#include "door/platform/machine/io_ports.h"

UartDriverState UartState;

std::uint8_t* UartHeapAllocate(std::uint16_t size) { return new (std::nothrow) std::uint8_t[size]; }

UartAllocator UartAllocate = UartHeapAllocate;

namespace {

// UART registers, as offsets from the port's base address.
constexpr std::uint16_t Rbr = 0, Thr = 0, Dll = 0;
constexpr std::uint16_t Ier = 1, Dlm = 1;
constexpr std::uint16_t Iir = 2, Lcr = 3, Mcr = 4, Lsr = 5, Msr = 6;

constexpr std::uint8_t IerTransmitEmpty = 0x02;
constexpr std::uint8_t IerOnOpen = 0x0D;  // received data, line status, modem status
constexpr std::uint8_t IirNonePending = 0x01;
constexpr std::uint8_t LcrDlab = 0x80;
constexpr std::uint8_t McrDtrRtsOut2 = 0x0B;
constexpr std::uint8_t MsrCarrier = 0x80;

// The 8259 interrupt controller.
constexpr std::uint16_t PicCommand = 0x20;
constexpr std::uint16_t PicMask = 0x21;
constexpr std::uint8_t EndOfInterrupt = 0x20;

constexpr std::int32_t SlowestSpeed = 50;
constexpr std::int32_t FastestSpeed = 115200;

bool ValidPort(std::uint8_t port) { return port >= 1 && port <= PortTable.PortCount; }
const UartPortAddress& Address(std::uint8_t port) { return PortTable.Ports[port - 1]; }
UartPort& Record(std::uint8_t port) { return UartState.Ports[port - 1]; }
bool OpenPort(std::uint8_t port) { return ValidPort(port) && Record(port).IsOpen; }

// A UART's eight registers start at a multiple of 8, below 400h, as the table has them:
// saying so lets the compiler see which register each access reaches, and take it straight
// there.
constexpr std::uint16_t HighestBase = [] {
  std::uint16_t highest = 0;
  for (const UartPortAddress& address : PortTable.Ports) {
    if (address.Base % 8 != 0) throw "a UART's registers start at a multiple of 8";
    highest = std::max(highest, address.Base);
  }
  return highest;
}();
static_assert(HighestBase < 0x400);
// The accesses are inline always, so that the register stays known down to the bus.
[[gnu::always_inline]] inline std::uint16_t RegisterPort(std::uint8_t port, std::uint16_t reg) {
  const std::uint16_t base = Address(port).Base;
  if (base % 8 != 0 || base > HighestBase) __builtin_unreachable();
  return static_cast<std::uint16_t>(base + reg);
}

// The handler's accesses do not look whether the machine is traced, each (Trace): the handler
// looks once as it starts.
template <PortTrace Trace = PortTrace::Look>
[[gnu::always_inline]] inline std::uint8_t Read(std::uint8_t port, std::uint16_t reg) {
  return PortRead<Trace>(RegisterPort(port, reg));
}
template <PortTrace Trace = PortTrace::Look>
[[gnu::always_inline]] inline void Write(std::uint8_t port, std::uint16_t reg, std::uint8_t value) {
  PortWrite<Trace>(RegisterPort(port, reg), value);
}
// Reads whose only purpose is to clear a condition the UART still holds.
template <PortTrace Trace = PortTrace::Look>
[[gnu::always_inline]] inline void Discard(std::uint8_t port, std::initializer_list<std::uint16_t> regs) {
  for (const std::uint16_t reg : regs) static_cast<void>(Read<Trace>(port, reg));
}

bool IsSet(const UartPort& p, std::uint8_t flag) { return (p.Status & flag) != 0; }
void SetFlag(UartPort& p, std::uint8_t flag) { p.Status = static_cast<std::uint8_t>(p.Status | flag); }
void ClearFlag(UartPort& p, std::uint8_t flag) { p.Status = static_cast<std::uint8_t>(p.Status & ~flag); }

// The ring buffer rule: an index moves on by one and wraps to 0 at the buffer's size; the
// byte lives at the new index.
std::uint16_t RingAdvance(std::uint16_t index, std::uint16_t size) {
  const auto next = static_cast<std::uint16_t>(index + 1);
  return next >= size ? 0 : next;
}
void RingStore(std::uint8_t* buffer, std::uint16_t& in, std::uint16_t size, std::uint8_t value) {
  in = RingAdvance(in, size);
  buffer[in] = value;
}
// A run stored as RingStore stores its bytes one by one, as far as there is room before the
// index meets out; how many it stored. A ring whose indices meet is empty (full is told by
// its flag), so room goes round to out itself.
std::size_t RingStoreRun(std::uint8_t* buffer, std::uint16_t& in, std::uint16_t out, std::uint16_t size,
                         const std::uint8_t* bytes, std::size_t count) {
  const std::size_t room = out > in ? out - in : size - (in - out);
  const std::size_t stored = std::min(count, room);
  const std::size_t first = std::min<std::size_t>(stored, size - 1u - in);  // up to the buffer's end
  std::memcpy(buffer + in + 1, bytes, first);
  std::memcpy(buffer, bytes + first, stored - first);
  in = static_cast<std::uint16_t>(stored > first ? stored - first - 1 : in + stored);
  return stored;
}
std::uint8_t RingTake(const std::uint8_t* buffer, std::uint16_t& out, std::uint16_t size) {
  out = RingAdvance(out, size);
  return buffer[out];
}

// The ownership rules of UartPort: the handler alone moves the index it stores at (receive)
// or takes from (transmit), the foreground alone the other, and only with interrupts off,
// so neither ever sees the other's index half moved.
void HandlerSide() {
  ASTROLUX_INVARIANT(InInterruptHandler(), "a ring index of the handler is moved inside the handler only");
}
void ForegroundSide() {
  ASTROLUX_INVARIANT(!InInterruptHandler() && !InterruptsEnabled(),
                     "a ring index of the foreground is moved outside the handler, with interrupts off");
}
// A ring whose indices meet is empty or full, and the flag says which: a store needs one
// that is not full, or it would write over the bytes not yet taken.
void RoomBeforeStore(std::uint16_t in, std::uint16_t out, bool emptyFlag) {
  ASTROLUX_INVARIANT(in != out || emptyFlag, "a ring is stored into only while it has room");
}

void EmptyReceiveRing(UartPort& p) {
  p.ReceiveIn = 0;
  p.ReceiveOut = 0;
  ClearFlag(p, InputFull);
  SetFlag(p, InputEmpty);
}
void EmptyTransmitRing(UartPort& p) {
  p.TransmitIn = 0;
  p.TransmitOut = 0;
  ClearFlag(p, OutputFull);
  SetFlag(p, OutputEmpty);
}

// Gives the buffers back and leaves both rings empty: what they held is gone with them, so
// a port opened again must not take stale indices into its new blocks.
void FreeBuffers(UartPort& p) {
  delete[] p.ReceiveBuffer;
  delete[] p.TransmitBuffer;
  p.ReceiveBuffer = nullptr;
  p.TransmitBuffer = nullptr;
  EmptyReceiveRing(p);
  EmptyTransmitRing(p);
}

// What installing the handler on an IRQ changed, so that a failed open can put it back.
struct HandlerInstall {
  bool Installed = false;
  InterruptHandler PreviousSaved = nullptr;
  std::uint8_t PreviousMask = 0;
};

std::uint8_t IrqBit(std::uint8_t irq) { return static_cast<std::uint8_t>(1u << irq); }

HandlerInstall InstallHandler(std::uint8_t port) {
  const UartPortAddress& address = Address(port);
  HandlerInstall install;
  if (GetInterruptVector(address.Vector) == UartInterrupt) return install;  // shared IRQ
  install.Installed = true;
  install.PreviousSaved = UartState.SavedVectors[address.Irq];
  UartState.SavedVectors[address.Irq] = GetInterruptVector(address.Vector);
  SetInterruptVector(address.Vector, UartInterrupt);
  install.PreviousMask = PortRead(PicMask);
  PortWrite(PicMask, static_cast<std::uint8_t>(install.PreviousMask & ~IrqBit(address.Irq)));
  return install;
}

void UndoInstall(std::uint8_t port, const HandlerInstall& install) {
  if (!install.Installed) return;
  const UartPortAddress& address = Address(port);
  const std::uint8_t bit = IrqBit(address.Irq);
  PortWrite(PicMask, static_cast<std::uint8_t>(PortRead(PicMask) | (install.PreviousMask & bit)));
  SetInterruptVector(address.Vector, UartState.SavedVectors[address.Irq]);
  UartState.SavedVectors[address.Irq] = install.PreviousSaved;
}

bool IrqInUse(std::uint8_t irq) {
  for (std::uint8_t port = 1; port <= PortTable.PortCount; ++port)
    if (Record(port).IsOpen && Address(port).Irq == irq) return true;
  return false;
}

void RemoveHandler(std::uint8_t port) {
  const UartPortAddress& address = Address(port);
  PortWrite(PicMask, static_cast<std::uint8_t>(PortRead(PicMask) | IrqBit(address.Irq)));
  static_cast<void>(PortRead(PicMask));
  SetInterruptVector(address.Vector, UartState.SavedVectors[address.Irq]);
}

// Nearest whole divisor of the 115200 bit/s clock, halves rounded up.
std::uint16_t Divisor(std::int32_t speed) {
  const std::int32_t clamped =
      speed < SlowestSpeed ? SlowestSpeed : (speed > FastestSpeed ? FastestSpeed : speed);
  return static_cast<std::uint16_t>((2 * FastestSpeed + clamped) / (2 * clamped));
}

std::uint8_t DataBitsCode(std::uint8_t dataBits) {
  return dataBits >= 5 && dataBits <= 8 ? static_cast<std::uint8_t>(dataBits - 5) : 3;
}
std::uint8_t StopBitsCode(std::uint8_t stopBits) { return stopBits == 2 ? 0x04 : 0x00; }
std::uint8_t ParityCode(char parity) {
  switch (AsciiUpper(parity)) {
    case 'O': return 0x08;
    case 'E': return 0x18;
    case 'M': return 0x28;
    case 'S': return 0x38;
    default: return 0x00;  // 'N' and any other letter: no parity
  }
}

// Asks the UART to raise again whatever is still pending: the 8259 sees edges only.
template <PortTrace Trace>
void InterruptEnablePulse(std::uint8_t port) {
  const std::uint8_t ier = Read<Trace>(port, Ier);
  Write<Trace>(port, Ier, static_cast<std::uint8_t>(ier & ~IerTransmitEmpty));
  Write<Trace>(port, Ier, ier);
}

// Keeps the transmitter-empty interrupt on exactly while bytes wait to be sent.
template <PortTrace Trace>
void TransmitTail(std::uint8_t port) {
  Discard<Trace>(port, {Msr});
  const std::uint8_t ier = Read<Trace>(port, Ier);
  Write<Trace>(port, Ier,
               IsSet(Record(port), OutputEmpty) ? static_cast<std::uint8_t>(ier & ~IerTransmitEmpty)
                                                : static_cast<std::uint8_t>(ier | IerTransmitEmpty));
}

template <PortTrace Trace>
void ServeLineStatus(std::uint8_t port) {
  Discard<Trace>(port, {Lsr});  // overrun, parity, framing and break are not recorded
  InterruptEnablePulse<Trace>(port);
}

template <PortTrace Trace>
void ServeReceivedData(std::uint8_t port) {
  UartPort& p = Record(port);
  const std::uint8_t value = Read<Trace>(port, Rbr);
  const bool wasEmpty = IsSet(p, InputEmpty);
  ClearFlag(p, InputEmpty);
  if (!IsSet(p, InputFull)) {  // a full ring drops the byte
    HandlerSide();
    RoomBeforeStore(p.ReceiveIn, p.ReceiveOut, wasEmpty);
    RingStore(p.ReceiveBuffer, p.ReceiveIn, p.ReceiveSize, value);
    if (p.ReceiveIn == p.ReceiveOut) SetFlag(p, InputFull);
  }
  InterruptEnablePulse<Trace>(port);
}

template <PortTrace Trace>
void ServeTransmitterEmpty(std::uint8_t port) {
  UartPort& p = Record(port);
  if (!IsSet(p, OutputEmpty)) {
    HandlerSide();
    Write<Trace>(port, Thr, RingTake(p.TransmitBuffer, p.TransmitOut, p.TransmitSize));
    if (p.TransmitOut == p.TransmitIn) SetFlag(p, OutputEmpty);
  }
  ClearFlag(p, OutputFull);
  TransmitTail<Trace>(port);
}

// Serves one pending event; true when the scan must start again at port 1.
//
// A 16550 that another program left with its FIFO on reports C0h in the top bits and 0Ch
// for a character time-out: the low four bits still name the event, and the time-out is
// served as received data. Any other value names nothing this driver knows: the reads of
// LSR, RBR and MSR clear what such a chip may hold, and the scan goes on to the next port
// instead of starting again, so a chip that keeps the value can never hold the handler.
template <PortTrace Trace>
bool ServeEvent(std::uint8_t port, std::uint8_t iir) {
  const auto event = static_cast<std::uint8_t>(iir & 0x0F);
  if (event == 0x02) {  // asked first: it comes with every byte sent
    ServeTransmitterEmpty<Trace>(port);
    return true;
  }
  switch (event) {
    case 0x06: ServeLineStatus<Trace>(port); return true;
    case 0x04:
    case 0x0C: ServeReceivedData<Trace>(port); return true;
    case 0x00: TransmitTail<Trace>(port); return true;  // modem status
    default: Discard<Trace>(port, {Lsr, Rbr, Msr}); return false;
  }
}

}  // namespace

bool UartOpen(std::uint8_t port, std::uint16_t receiveSize, std::uint16_t transmitSize) {
  if (!ValidPort(port) || Record(port).IsOpen) return false;
  if (receiveSize == 0 || transmitSize == 0) return false;  // a ring must hold a byte
  UartPort& p = Record(port);
  DisableInterrupts();
  const std::uint8_t previousSavedIer = UartState.SavedInterruptEnable;
  UartState.SavedInterruptEnable = Read(port, Ier);
  Write(port, Ier, IerOnOpen);
  Discard(port, {Msr, Lsr, Rbr, Iir});
  const HandlerInstall install = InstallHandler(port);
  std::uint8_t* receive = UartAllocate(receiveSize);
  std::uint8_t* transmit = receive ? UartAllocate(transmitSize) : nullptr;
  if (!transmit) {  // no room on the heap: put everything back as it was
    delete[] receive;
    UndoInstall(port, install);
    Write(port, Ier, UartState.SavedInterruptEnable);
    UartState.SavedInterruptEnable = previousSavedIer;
    EnableInterrupts();
    return false;
  }
  p.ReceiveSize = receiveSize;
  p.TransmitSize = transmitSize;
  p.ReceiveBuffer = receive;
  p.TransmitBuffer = transmit;
  p.IsOpen = true;
  EnableInterrupts();
  return true;
}

void UartSetLine(std::uint8_t port, std::int32_t speed, std::uint8_t dataBits, char parity,
                 std::uint8_t stopBits) {
  if (!OpenPort(port)) return;
  DisableInterrupts();
  const std::uint16_t divisor = Divisor(speed);
  const auto lineControl = static_cast<std::uint8_t>(DataBitsCode(dataBits) +
                                                     StopBitsCode(stopBits) + ParityCode(parity));
  Discard(port, {Lsr, Rbr});
  Write(port, Lcr, lineControl);
  Write(port, Lcr, static_cast<std::uint8_t>(Read(port, Lcr) | LcrDlab));
  Write(port, Dll, static_cast<std::uint8_t>(divisor & 0xFF));
  Write(port, Dlm, static_cast<std::uint8_t>(divisor >> 8));
  Write(port, Lcr, static_cast<std::uint8_t>(Read(port, Lcr) & ~LcrDlab));
  Discard(port, {Msr, Lsr, Rbr, Iir});
  Write(port, Mcr, McrDtrRtsOut2);
  // Both rings emptied. The purge already ends with interrupts enabled; the set-up's own
  // enable after it stays, as every enable is a moment at which pending interrupts run.
  UartPurge(port, 'B');
  EnableInterrupts();
}

void UartPurge(std::uint8_t port, char side) {
  if (!OpenPort(port)) return;
  UartPort& p = Record(port);
  const char which = AsciiUpper(side);
  DisableInterrupts();
  if (which == 'I' || which == 'B') {
    EmptyReceiveRing(p);
    Discard(port, {Msr, Lsr, Rbr, Iir});
  }
  if (which == 'O' || which == 'B') {
    EmptyTransmitRing(p);
    Discard(port, {Iir, Msr, Lsr});
  }
  EnableInterrupts();
}

void UartWriteByte(std::uint8_t port, std::uint8_t value) { UartWriteBlock(port, &value, 1); }

// The ring is filled in one stretch with interrupts off, as far as it has room, and the
// transmitter started once for the stretch.
void UartWriteBlock(std::uint8_t port, const std::uint8_t* bytes, std::size_t size) {
  if (!OpenPort(port)) return;
  UartPort& p = Record(port);
  while (size > 0) {
    while (IsSet(p, OutputFull)) {  // the handler makes room
      if (!CpuWaitForRoom()) return;  // the door is ending: what finds no room is dropped
    }
    DisableInterrupts();
    ForegroundSide();
    RoomBeforeStore(p.TransmitIn, p.TransmitOut, IsSet(p, OutputEmpty));
    const std::size_t stored = RingStoreRun(p.TransmitBuffer, p.TransmitIn, p.TransmitOut, p.TransmitSize, bytes, size);
    bytes += stored;
    size -= stored;
    if (p.TransmitIn == p.TransmitOut) SetFlag(p, OutputFull);
    ClearFlag(p, OutputEmpty);
    Write(port, Ier, static_cast<std::uint8_t>(Read(port, Ier) | IerTransmitEmpty));
    EnableInterrupts();
  }
}

std::uint8_t UartReadByte(std::uint8_t port) {
  if (!OpenPort(port)) return 0;
  UartPort& p = Record(port);
  DisableInterrupts();
  std::uint8_t value = 0;
  if (!IsSet(p, InputEmpty)) {
    ForegroundSide();
    value = RingTake(p.ReceiveBuffer, p.ReceiveOut, p.ReceiveSize);
    ClearFlag(p, InputFull);
    if (p.ReceiveOut == p.ReceiveIn) SetFlag(p, InputEmpty);
  }
  EnableInterrupts();
  return value;
}

void UartDrain(std::uint8_t port) {
  if (!OpenPort(port)) return;
  const UartPort& p = Record(port);
  // Done once the handler has handed over the last byte and switched its interrupt off.
  while (!IsSet(p, OutputEmpty) || (Read(port, Ier) & IerTransmitEmpty) != 0) {
    if (!CpuWaitForRoom()) return;  // the door is ending: nothing waits for the caller
  }
}

bool UartCarrier(std::uint8_t port) {
  return ValidPort(port) && (Read(port, Msr) & MsrCarrier) != 0;
}

void UartClose(std::uint8_t port) {
  if (!OpenPort(port)) return;
  UartPort& p = Record(port);
  DisableInterrupts();
  Write(port, Ier, UartState.SavedInterruptEnable);
  p.IsOpen = false;
  if (!IrqInUse(Address(port).Irq)) RemoveHandler(port);
  Discard(port, {Msr, Lsr, Rbr, Iir});
  FreeBuffers(p);
  EnableInterrupts();
}

void UartCloseAll() {
  for (std::uint8_t port = 1; port <= PortTable.PortCount; ++port) UartClose(port);
}

namespace {

// One step of the handler's scan: port's IIR read if the port is open, and its event served;
// true when the scan must start again at port 1. The port is a constant in each step, so
// every access of the step reaches its register without a look.
template <PortTrace Trace, std::uint8_t Port>
[[gnu::always_inline]] inline bool ServedAt() {
  if (!Record(Port).IsOpen) return false;
  const std::uint8_t iir = Read<Trace>(Port, Iir);
  return (iir & IirNonePending) == 0 && ServeEvent<Trace>(Port, iir);
}
template <PortTrace Trace, std::uint8_t... Ports>
[[gnu::always_inline]] inline bool ServedInScan(std::integer_sequence<std::uint8_t, Ports...>) {
  return (ServedAt<Trace, Ports + 1>() || ...);  // from port 1 on, stopping at the first served
}
template <PortTrace Trace>
[[gnu::always_inline]] inline void Scan() {
  while (ServedInScan<Trace>(std::make_integer_sequence<std::uint8_t, PortTable.PortCount>{})) {
  }
}

}  // namespace

[[gnu::flatten]] void UartInterrupt() {
  // Called as the CPU runs it (nothing traced, no handler can be entered again), its accesses
  // need look for neither; called any other way, they look as every access does.
  if (Tracing(TraceMachine) || !InInterruptHandler()) [[unlikely]] {
    Scan<PortTrace::Look>();
  } else {
    Scan<PortTrace::Off>();
  }
  PortWrite(PicCommand, EndOfInterrupt);
}

void UartDriverReset() {
  for (UartPort& p : UartState.Ports) FreeBuffers(p);
  UartState = UartDriverState{};
  UartAllocate = UartHeapAllocate;
}

namespace {

// The port interface counts ports in 16 bits; a number past 255 names no port and must not
// wrap onto one that exists.
std::uint8_t DriverPort(std::uint16_t port) {
  return port <= 0xFF ? static_cast<std::uint8_t>(port) : 0;
}

bool SelectPort(std::uint16_t, std::uint16_t port) {
  UartCloseAll();
  return UartOpen(DriverPort(port), ComState.ComReceiveBufferSize, ComState.ComTransmitBufferSize);
}
// Speeds above the chip's fastest are held there by the divisor.
void SetSpeed(std::uint16_t port, std::uint32_t speed) {
  UartSetLine(DriverPort(port), static_cast<std::int32_t>(std::min<std::uint32_t>(speed, FastestSpeed)), 8, 'N', 1);
}
void SendByte(std::uint16_t port, std::uint8_t value) { UartWriteByte(DriverPort(port), value); }
void SendBlock(std::uint16_t port, const std::uint8_t* bytes, std::size_t size) {
  UartWriteBlock(DriverPort(port), bytes, size);
}
std::uint8_t ReceiveByte(std::uint16_t port) { return UartReadByte(DriverPort(port)); }
bool ByteAvailable(std::uint16_t port) {
  const std::uint8_t p = DriverPort(port);
  return OpenPort(p) && !IsSet(Record(p), InputEmpty);
}
bool CarrierPresent(std::uint16_t port) { return UartCarrier(DriverPort(port)); }
void FlushOutput(std::uint16_t port) { UartDrain(DriverPort(port)); }
void PurgeOutput(std::uint16_t port) { UartPurge(DriverPort(port), 'O'); }
void ClosePort(std::uint16_t) { UartCloseAll(); }

}  // namespace

const ComDriverOps UartDriverOps = {SelectPort,    SetSpeed,      SendByte,
                                    ReceiveByte,   ByteAvailable, CarrierPresent,
                                    FlushOutput,   PurgeOutput,   ClosePort, SendBlock};
