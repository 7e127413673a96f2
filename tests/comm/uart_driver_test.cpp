// The internal serial driver on the emulated board: its rings, its handler on the shared
// IRQs, the line it programs, what it gives back when a port closes, and the port
// interface's operations carried out through it.

#include "comm/uart_driver.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>

#include "comm/port.h"
#include "door/platform/clock.h"
#include "door/platform/lines/port_lines.h"
#include "door/platform/machine/interrupts.h"
#include "door/platform/machine/io_ports.h"
#include "tests/support/broken_invariant.h"
#include "tests/support/scripted_line.h"

namespace {

// Register offsets and the 8259 as the board has them.
constexpr std::uint16_t RegData = 0, RegIer = 1, RegIir = 2, RegLcr = 3, RegMcr = 4;
constexpr std::uint16_t PicMaskPort = 0x21;
// A set bit masks its IRQ. B8h is 1011 1000, so IRQ 3 and IRQ 4 both start masked.
constexpr std::uint8_t MaskAtReset = 0xB8;

struct BoardPort {
  std::uint8_t Port;
  std::uint16_t Base;
  std::uint8_t Irq;
};
// Ports 1 and 3 share IRQ 4, and ports 2 and 4 share IRQ 3; the sharing tests rest on these pairs.
constexpr BoardPort Board[] = {{1, 0x3F8, 4}, {2, 0x2F8, 3}, {3, 0x3E8, 4}, {4, 0x2E8, 3}};
// Ports count from 1, so only 1 to 4 may be passed; the tests of bad port numbers must not come
// through here.
const BoardPort& BoardOf(std::uint8_t port) { return Board[port - 1]; }

// Only its address matters: it differs from both null and UartInterrupt, so a restored vector can
// be told from a cleared one.
void OtherHandler() {}  // what stood on a vector before the driver came

std::uint8_t Reg(std::uint8_t port, std::uint16_t offset) {
  return PortRead(static_cast<std::uint16_t>(BoardOf(port).Base + offset));
}
void SetReg(std::uint8_t port, std::uint16_t offset, std::uint8_t value) {
  PortWrite(static_cast<std::uint16_t>(BoardOf(port).Base + offset), value);
}
// With DLAB (80h in LCR) set, offsets 0 and 1 are the low and high divisor bytes: 2304 reads as
// 00h and 09h, and 9 << 8 gives 2304 again. LCR goes back before interrupts come on. They are
// switched on whatever their state was before the call.
std::uint16_t ReadDivisor(std::uint8_t port) {
  DisableInterrupts();  // the handler must not read RBR while DLAB is set
  const std::uint8_t lcr = Reg(port, RegLcr);
  SetReg(port, RegLcr, static_cast<std::uint8_t>(lcr | 0x80));
  const auto divisor = static_cast<std::uint16_t>(Reg(port, 0) | (Reg(port, 1) << 8));
  SetReg(port, RegLcr, lcr);
  EnableInterrupts();
  return divisor;
}
bool IrqMasked(std::uint8_t irq) { return (PortRead(PicMaskPort) >> irq) & 1; }
InterruptHandler VectorOf(std::uint8_t port) {
  // The 8259 puts IRQ 0 to 7 on vectors 8 to 0Fh, so IRQ 3 is 0Bh and IRQ 4 is 0Ch.
  return GetInterruptVector(static_cast<std::uint8_t>(BoardOf(port).Irq + 8));
}
// This refers to the live record, so a test that wants the state from before a call has to copy
// it.
const UartPort& Record(std::uint8_t port) { return UartState.Ports[port - 1]; }
bool Flag(std::uint8_t port, std::uint8_t flag) { return (Record(port).Status & flag) != 0; }

// Bytes 0 to 255 over and over, shifted so that neighbours differ from port to port.
std::string Pattern(std::size_t size, int start = 0) {
  std::string bytes;
  // Since 7 and 256 share no factor, all 256 values come before any repeats, and a lost, doubled
  // or swapped byte shows in the comparison. From start 3 the bytes run 3, 10, 17 and so on.
  for (std::size_t i = 0; i < size; ++i) bytes += static_cast<char>((start + static_cast<int>(i) * 7) & 0xFF);
  return bytes;
}

class UartDriverTest : public ::testing::Test {
 protected:
  ScriptedLine Lines[4];

  void SetUp() override {
    MachineReset();
    for (int port = 1; port <= 4; ++port) UseHostLine(port, &Lines[port - 1]);
    UartDriverReset();
    // These are the vectors of IRQ 3 and IRQ 4. They are filled after the resets, so that the
    // driver finds OtherHandler on them when it opens a port.
    for (std::uint8_t vector : {std::uint8_t{0x0B}, std::uint8_t{0x0C}})
      SetInterruptVector(vector, OtherHandler);
  }
  void TearDown() override {
    UartDriverReset();
    MachineReset();
    // The lines are members of the fixture, so the host table has to let go of them before the
    // fixture is destroyed.
    ResetHostLines();
  }

  ScriptedLine& Line(std::uint8_t port) { return Lines[port - 1]; }

  // An open port with its line set as the port interface sets it.
  void OpenReady(std::uint8_t port, std::int32_t speed = 9600) {
    // A failed ASSERT here leaves only this helper; the test that called it goes on with a closed
    // port.
    ASSERT_TRUE(UartOpen(port, 2048, 256));
    UartSetLine(port, speed, 8, 'N', 1);
  }
  // Lets the board move what the lines hold (a pass takes up to 256 bytes per chip).
  static void Pump(int passes = 32) {
    // 32 passes can move 8192 bytes per chip, well above the 2049 that the longest input here
    // needs.
    for (int i = 0; i < passes; ++i) MachineIdlePass();
  }
  // The loop asks the flag and not the value, because a received 0 looks the same as the answer of
  // an empty ring.
  static std::string ReadAll(std::uint8_t port) {
    std::string bytes;
    while (!Flag(port, InputEmpty)) bytes += static_cast<char>(UartReadByte(port));
    return bytes;
  }
};

// ---- Opening and closing: vectors, the 8259 mask, IER ----

class EveryPort : public UartDriverTest, public ::testing::WithParamInterface<std::uint8_t> {};

TEST_P(EveryPort, OpenInstallsTheHandlerAndCloseGivesEverythingBack) {
  const std::uint8_t port = GetParam();
  const std::uint8_t irq = BoardOf(port).Irq;
  // A value other than the reset state shows that close writes back what open found, not simply 0.
  SetReg(port, RegIer, 0x05);
  ASSERT_TRUE(IrqMasked(irq));

  ASSERT_TRUE(UartOpen(port, 2048, 256));
  EXPECT_TRUE(Record(port).IsOpen);
  // 0Dh is 01h for received data, 04h for line status and 08h for modem status. The transmit bit,
  // 02h, is still off on a port that has nothing to send.
  EXPECT_EQ(Reg(port, RegIer), 0x0D) << "received data, line status and modem status on";
  EXPECT_EQ(VectorOf(port), &UartInterrupt);
  // Saved vectors are indexed by IRQ number, not by vector number.
  EXPECT_EQ(UartState.SavedVectors[irq], &OtherHandler);
  EXPECT_EQ(UartState.SavedInterruptEnable, 0x05);
  EXPECT_FALSE(IrqMasked(irq));
  EXPECT_NE(Record(port).ReceiveBuffer, nullptr);
  EXPECT_NE(Record(port).TransmitBuffer, nullptr);
  EXPECT_EQ(Record(port).ReceiveSize, 2048);
  EXPECT_EQ(Record(port).TransmitSize, 256);

  UartClose(port);
  EXPECT_FALSE(Record(port).IsOpen);
  EXPECT_EQ(Reg(port, RegIer), 0x05);
  EXPECT_EQ(VectorOf(port), &OtherHandler);
  // The whole mask byte is compared, so a change to the bit of an unrelated IRQ would show as
  // well.
  EXPECT_EQ(PortRead(PicMaskPort), MaskAtReset);
  EXPECT_EQ(Record(port).ReceiveBuffer, nullptr);
  EXPECT_EQ(Record(port).TransmitBuffer, nullptr);
}

TEST_P(EveryPort, ReceivesAndSendsOnItsOwnLine) {
  const std::uint8_t port = GetParam();
  OpenReady(port);
  Line(port).Type("ping");
  Pump();
  EXPECT_EQ(ReadAll(port), "ping");
  for (char c : std::string("pong")) UartWriteByte(port, static_cast<std::uint8_t>(c));
  // Drain returns once the queued bytes have gone out, so no Pump is needed before looking at the
  // line.
  UartDrain(port);
  EXPECT_EQ(Line(port).Sent, "pong");
  for (std::uint8_t other = 1; other <= 4; ++other)
    if (other != port) {
      // int() is needed because a std::uint8_t streams as a character, not as a number.
      EXPECT_EQ(Line(other).Sent, "") << "port " << int(other);
    }
}

INSTANTIATE_TEST_SUITE_P(Ports, EveryPort, ::testing::Values(1, 2, 3, 4),
                         [](const auto& p) { return "Port" + std::to_string(p.param); });

struct RefusedOpen {
  // GoogleTest uses this operator to print the parameter by name; without it a failure would show
  // the raw bytes of the struct.
  friend std::ostream& operator<<(std::ostream& out, const RefusedOpen& c) { return out << c.name; }
  const char* name;
  std::uint8_t port;
  std::uint16_t receiveSize, transmitSize;
};

class OpenRefused : public UartDriverTest, public ::testing::WithParamInterface<RefusedOpen> {};

// A port number outside 1 to 4 and a ring of size zero must both be refused before any register,
// vector or mask bit is touched.
TEST_P(OpenRefused, GivesFalseAndChangesNothing) {
  const RefusedOpen& c = GetParam();
  const UartDriverState before = UartState;
  EXPECT_FALSE(UartOpen(c.port, c.receiveSize, c.transmitSize));
  for (std::uint8_t port = 1; port <= 4; ++port) {
    EXPECT_FALSE(Record(port).IsOpen);
    EXPECT_EQ(Reg(port, RegIer), 0) << "port " << int(port);
  }
  EXPECT_EQ(UartState.SavedInterruptEnable, before.SavedInterruptEnable);
  // Null is the state after UartDriverReset, so an open that saved the vector before checking its
  // arguments would leave OtherHandler here.
  EXPECT_EQ(UartState.SavedVectors[3], nullptr);
  EXPECT_EQ(UartState.SavedVectors[4], nullptr);
  EXPECT_EQ(GetInterruptVector(0x0B), &OtherHandler);
  EXPECT_EQ(GetInterruptVector(0x0C), &OtherHandler);
  EXPECT_EQ(PortRead(PicMaskPort), MaskAtReset);
}

INSTANTIATE_TEST_SUITE_P(
    Ports, OpenRefused,
    ::testing::Values(RefusedOpen{"PortZero", 0, 2048, 256}, RefusedOpen{"PortFive", 5, 2048, 256},
                      RefusedOpen{"PortTwoHundredFiftyFive", 255, 2048, 256},
                      RefusedOpen{"NoReceiveRoom", 1, 0, 256},
                      RefusedOpen{"NoTransmitRoom", 2, 2048, 0}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(UartDriverTest, OpenOnAnOpenPortGivesFalseAndKeepsWhatItSaved) {
  SetReg(1, RegIer, 0x04);
  ASSERT_TRUE(UartOpen(1, 2048, 256));
  std::uint8_t* const receive = Record(1).ReceiveBuffer;
  // The other sizes would show if the second open replaced the rings. If it saved the IER again it
  // would store 0Dh, and the close would then leave the driver's interrupts enabled on the chip.
  EXPECT_FALSE(UartOpen(1, 100, 10));
  EXPECT_EQ(UartState.SavedInterruptEnable, 0x04) << "not the driver's own 0Dh";
  EXPECT_EQ(UartState.SavedVectors[4], &OtherHandler);
  EXPECT_EQ(Record(1).ReceiveBuffer, receive);
  EXPECT_EQ(Record(1).ReceiveSize, 2048);
  UartClose(1);
  EXPECT_EQ(Reg(1, RegIer), 0x04);
}

// Opening port 2 saves 05h, and opening port 1 then replaces it with 00h. Port 2 therefore gets
// 00h when it closes, although it was found with 05h.
TEST_F(UartDriverTest, TheInterruptEnableFoundLastIsWhatEveryClosedPortGetsBack) {
  SetReg(2, RegIer, 0x05);
  ASSERT_TRUE(UartOpen(2, 2048, 256));
  SetReg(1, RegIer, 0x00);
  ASSERT_TRUE(UartOpen(1, 2048, 256));
  UartClose(2);
  EXPECT_EQ(Reg(2, RegIer), 0x00) << "one saved value for the whole driver";
}

TEST_F(UartDriverTest, CloseLeavesTheLineAsSet) {
  OpenReady(1, 2400);
  UartClose(1);
  // 0Bh is DTR 01h, RTS 02h and OUT2 08h. With DTR still up, a modem is not told to hang up when
  // the port closes.
  EXPECT_EQ(Reg(1, RegMcr), 0x0B) << "DTR, RTS and OUT2 stay on";
  EXPECT_EQ(Reg(1, RegLcr), 0x03);
  // 115200 / 2400 = 48.
  EXPECT_EQ(ReadDivisor(1), 48);
}

TEST_F(UartDriverTest, CloseAllClosesEveryOpenPortAndRestoresBothIrqs) {
  for (std::uint8_t port = 1; port <= 4; ++port) ASSERT_TRUE(UartOpen(port, 2048, 256));
  // Bits 3 and 4 (18h) are cleared and the others stay: B8h becomes A0h.
  EXPECT_EQ(PortRead(PicMaskPort), MaskAtReset & ~0x18);
  UartCloseAll();
  for (std::uint8_t port = 1; port <= 4; ++port) EXPECT_FALSE(Record(port).IsOpen);
  EXPECT_EQ(GetInterruptVector(0x0B), &OtherHandler);
  EXPECT_EQ(GetInterruptVector(0x0C), &OtherHandler);
  EXPECT_EQ(PortRead(PicMaskPort), MaskAtReset);
  UartCloseAll();  // nothing left to close
  EXPECT_EQ(PortRead(PicMaskPort), MaskAtReset);
}

// ---- Two ports on one IRQ ----

struct SharedIrq {
  friend std::ostream& operator<<(std::ostream& out, const SharedIrq& c) { return out << c.name; }
  const char* name;
  std::uint8_t first, second;  // both on one IRQ; first is closed first
};

class SharingAnIrq : public UartDriverTest, public ::testing::WithParamInterface<SharedIrq> {};

TEST_P(SharingAnIrq, TheHandlerStaysUntilTheLastPortCloses) {
  const SharedIrq& c = GetParam();
  const std::uint8_t irq = BoardOf(c.first).Irq;
  ASSERT_EQ(irq, BoardOf(c.second).Irq);
  OpenReady(c.first);
  OpenReady(c.second);
  // The second open finds UartInterrupt on the vector. If it saved that, the last close would put
  // the driver's own handler back in place of OtherHandler.
  EXPECT_EQ(UartState.SavedVectors[irq], &OtherHandler) << "the second open saves nothing";

  Line(c.first).Type("first");
  Line(c.second).Type("second");
  // Both lines have bytes before the board runs, so both chips can ask on the one IRQ, and the
  // handler has to look at each open port that shares it.
  Pump();
  EXPECT_EQ(ReadAll(c.first), "first") << "one interrupt serves both ports";
  EXPECT_EQ(ReadAll(c.second), "second");

  UartClose(c.first);
  EXPECT_EQ(VectorOf(c.second), &UartInterrupt);
  EXPECT_FALSE(IrqMasked(irq));
  // The closed partner still gets bytes on its line. They must neither disturb the open port nor
  // be readable from the closed one, which answers 0.
  Line(c.first).Type("ignored");
  Line(c.second).Type("still here");
  Pump();
  EXPECT_EQ(ReadAll(c.second), "still here");
  EXPECT_EQ(UartReadByte(c.first), 0);

  UartClose(c.second);
  EXPECT_EQ(VectorOf(c.second), &OtherHandler);
  EXPECT_TRUE(IrqMasked(irq));
  EXPECT_EQ(PortRead(PicMaskPort), MaskAtReset);
}

// Each pair is closed in both orders, since neither port of a pair may own the handler by itself.
INSTANTIATE_TEST_SUITE_P(Pairs, SharingAnIrq,
                         ::testing::Values(SharedIrq{"OneThenThree", 1, 3},
                                           SharedIrq{"ThreeThenOne", 3, 1},
                                           SharedIrq{"TwoThenFour", 2, 4},
                                           SharedIrq{"FourThenTwo", 4, 2}),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- The heap that cannot supply a buffer ----

int AllocationsLeft = 0;  // the allocation that finds no room is the one after these
std::uint8_t* ScarceHeap(std::uint16_t size) {
  // With 1 left, the first call sees 1 > 0 and is served, and the second sees 0 > 0 and gets null.
  // The count keeps falling below zero, so later calls fail too.
  return AllocationsLeft-- > 0 ? UartHeapAllocate(size) : nullptr;
}

struct HeapShortage {
  friend std::ostream& operator<<(std::ostream& out, const HeapShortage& c) { return out << c.name; }
  const char* name;
  int allocationsBeforeFailure;
  bool partnerOpen;  // port 3, on the same IRQ, is open already
};

class HeapRunsOut : public UartDriverTest, public ::testing::WithParamInterface<HeapShortage> {};

// When the second allocation fails, open already holds one buffer, and both pointers must still
// end up null. On a shared IRQ the undoing must also leave the partner's handler and mask bit
// alone.
TEST_P(HeapRunsOut, OpenGivesFalseAndPutsEverythingBack) {
  const HeapShortage& c = GetParam();
  SetReg(2, RegIer, 0x09);
  // Port 2 sits on IRQ 3, so it sets a saved IER without touching the vector and mask bit of IRQ 4
  // that are checked below.
  ASSERT_TRUE(UartOpen(2, 2048, 256));  // leaves a saved IER of 09h
  if (c.partnerOpen) {
    ASSERT_TRUE(UartOpen(3, 2048, 256));
  }
  // This is read after the partner's open because that open saves again: the value is 09h without
  // the partner and port 3's 00h with it.
  const std::uint8_t savedIer = UartState.SavedInterruptEnable;
  const InterruptHandler vector = GetInterruptVector(0x0C);
  const std::uint8_t mask = PortRead(PicMaskPort);
  SetReg(1, RegIer, 0x01);

  AllocationsLeft = c.allocationsBeforeFailure;
  UartAllocate = ScarceHeap;
  EXPECT_FALSE(UartOpen(1, 2048, 256));
  EXPECT_FALSE(Record(1).IsOpen);
  EXPECT_EQ(Record(1).ReceiveBuffer, nullptr);
  EXPECT_EQ(Record(1).TransmitBuffer, nullptr);
  EXPECT_EQ(Record(1).ReceiveSize, 0);
  EXPECT_EQ(Reg(1, RegIer), 0x01);
  EXPECT_EQ(UartState.SavedInterruptEnable, savedIer);
  EXPECT_EQ(GetInterruptVector(0x0C), vector);
  // Without a partner the slot returns to null. With one it must keep OtherHandler, which port 3's
  // close still has to restore.
  EXPECT_EQ(UartState.SavedVectors[4], c.partnerOpen ? &OtherHandler : nullptr);
  EXPECT_EQ(PortRead(PicMaskPort), mask);

  UartAllocate = UartHeapAllocate;
  // A second try finds anything left half open, since an open port refuses to open again.
  EXPECT_TRUE(UartOpen(1, 2048, 256)) << "the port opens once the heap has room";
  UartCloseAll();
  EXPECT_EQ(GetInterruptVector(0x0C), &OtherHandler);
  EXPECT_EQ(PortRead(PicMaskPort), MaskAtReset);
}

INSTANTIATE_TEST_SUITE_P(
    Shortages, HeapRunsOut,
    ::testing::Values(HeapShortage{"NoReceiveBuffer", 0, false},
                      HeapShortage{"NoTransmitBuffer", 1, false},
                      HeapShortage{"NoReceiveBufferOnASharedIrq", 0, true},
                      HeapShortage{"NoTransmitBufferOnASharedIrq", 1, true}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- The line: divisor and framing ----

struct LineSetting {
  friend std::ostream& operator<<(std::ostream& out, const LineSetting& c) { return out << c.name; }
  const char* name;
  std::int32_t speed;
  std::uint8_t dataBits;
  char parity;
  std::uint8_t stopBits;
  std::uint16_t divisor;
  // Bits 0 and 1 are the data bits less 5, 04h means two stop bits, 08h turns parity on, 10h
  // selects even and 20h makes the parity bit fixed.
  std::uint8_t lineControl;
};

class SetLine : public UartDriverTest, public ::testing::WithParamInterface<LineSetting> {};

TEST_P(SetLine, ProgramsDivisorFramingAndModemControl) {
  const LineSetting& c = GetParam();
  ASSERT_TRUE(UartOpen(2, 2048, 256));
  UartSetLine(2, c.speed, c.dataBits, c.parity, c.stopBits);
  // This is read before ReadDivisor, which sets and restores DLAB itself; a DLAB left on would
  // give 80h more than expected.
  EXPECT_EQ(Reg(2, RegLcr), c.lineControl) << "DLAB is off again";
  EXPECT_EQ(ReadDivisor(2), c.divisor);
  EXPECT_EQ(Reg(2, RegMcr), 0x0B);
  // The line gets the speed that the divisor really gives, not the one asked for: 46080 becomes
  // divisor 3, which is 38400.
  EXPECT_EQ(Line(2).Speed, 115200u / c.divisor);
}

// The divisor is 115200 / speed, rounded to the nearest with halves upward, and the speed is held
// between 50 and 115200. So 110 gives 1047.27, or 1047; 46080 gives 2.5, or 3; and 76800 gives
// 1.5, or 2. Zero and negative speeds count as the slowest, which also avoids a division by zero.
INSTANTIATE_TEST_SUITE_P(
    Speeds, SetLine,
    ::testing::Values(LineSetting{"Zero", 0, 8, 'N', 1, 2304, 0x03},
                      LineSetting{"Negative", -9600, 8, 'N', 1, 2304, 0x03},
                      LineSetting{"BelowTheSlowest", 49, 8, 'N', 1, 2304, 0x03},
                      LineSetting{"Slowest", 50, 8, 'N', 1, 2304, 0x03},
                      LineSetting{"S110RoundsDown", 110, 8, 'N', 1, 1047, 0x03},
                      LineSetting{"S300", 300, 8, 'N', 1, 384, 0x03},
                      LineSetting{"S1200", 1200, 8, 'N', 1, 96, 0x03},
                      LineSetting{"S2400", 2400, 8, 'N', 1, 48, 0x03},
                      LineSetting{"S9600", 9600, 8, 'N', 1, 12, 0x03},
                      LineSetting{"S19200", 19200, 8, 'N', 1, 6, 0x03},
                      LineSetting{"S46080HalfRoundsUp", 46080, 8, 'N', 1, 3, 0x03},
                      LineSetting{"S76800HalfRoundsUp", 76800, 8, 'N', 1, 2, 0x03},
                      LineSetting{"Fastest", 115200, 8, 'N', 1, 1, 0x03},
                      LineSetting{"AboveTheFastest", 1000000, 8, 'N', 1, 1, 0x03}),
    [](const auto& p) { return std::string(p.param.name); });

// Seven data bits with even parity are 02h + 18h = 1Ah, and eight with space parity and two stop
// bits are 03h + 38h + 04h = 3Fh. Values outside the known ones fall back one by one:
// "UnknownParityIsNone" loses its parity but keeps its seven bits, 02h.
INSTANTIATE_TEST_SUITE_P(
    Framing, SetLine,
    ::testing::Values(LineSetting{"SevenEvenOne", 2400, 7, 'E', 1, 48, 0x1A},
                      LineSetting{"LowerCaseEven", 2400, 7, 'e', 1, 48, 0x1A},
                      LineSetting{"FiveOddTwo", 2400, 5, 'O', 2, 48, 0x0C},
                      LineSetting{"SixMarkOne", 2400, 6, 'm', 1, 48, 0x29},
                      LineSetting{"EightSpaceTwo", 2400, 8, 'S', 2, 48, 0x3F},
                      LineSetting{"LowerCaseNone", 2400, 8, 'n', 1, 48, 0x03},
                      LineSetting{"NineDataBitsAreEight", 2400, 9, 'N', 1, 48, 0x03},
                      LineSetting{"FourDataBitsAreEight", 2400, 4, 'N', 1, 48, 0x03},
                      LineSetting{"ThreeStopBitsAreOne", 2400, 8, 'N', 3, 48, 0x03},
                      LineSetting{"UnknownParityIsNone", 2400, 7, 'X', 1, 48, 0x02}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(UartDriverTest, SetLineEmptiesBothRings) {
  OpenReady(1);
  Line(1).BusyAsks = 1 << 30;  // the first byte stays in THR, the rest in the ring
  Line(1).Type("abc");
  Pump();
  for (char c : std::string("xyz")) UartWriteByte(1, static_cast<std::uint8_t>(c));
  ASSERT_FALSE(Flag(1, InputEmpty));
  ASSERT_FALSE(Flag(1, OutputEmpty));
  UartSetLine(1, 2400, 8, 'N', 1);
  EXPECT_EQ(Record(1).ReceiveIn, 0);
  EXPECT_EQ(Record(1).ReceiveOut, 0);
  EXPECT_EQ(Record(1).TransmitIn, 0);
  EXPECT_EQ(Record(1).TransmitOut, 0);
  // Equal indices alone would fit a full ring as well as an empty one, so the flags must tell them
  // apart. The exact comparison also shows that both full flags are off.
  EXPECT_EQ(Record(1).Status, InputEmpty | OutputEmpty);
}

// ---- Receiving ----

TEST_F(UartDriverTest, TheFirstByteAfterAPurgeGoesToIndexOne) {
  OpenReady(1);
  Line(1).Type("Q");
  Pump();
  // An index moves first and is used afterwards: ReceiveIn goes from 0 to 1 and the byte lands in
  // slot 1. Reading moves ReceiveOut to 1 in the same way, and the indices meet again with the
  // ring empty.
  EXPECT_EQ(Record(1).ReceiveIn, 1);
  EXPECT_EQ(Record(1).ReceiveBuffer[1], 'Q');
  EXPECT_EQ(UartReadByte(1), 'Q');
  EXPECT_EQ(Record(1).ReceiveOut, 1);
  EXPECT_TRUE(Flag(1, InputEmpty));
}

TEST_F(UartDriverTest, AFullReceiveRingDropsUntilTheForegroundTakesOne) {
  OpenReady(1);
  const std::string sent = Pattern(2049);
  Line(1).Type(sent);
  Pump();
  // The host line has handed over all its bytes, so the one missing later was dropped at the ring
  // and is not still waiting outside.
  ASSERT_TRUE(Line(1).Incoming.empty());
  EXPECT_TRUE(Flag(1, InputFull));
  EXPECT_TRUE(UartDriverOps.ByteAvailable(1)) << "a full ring still has bytes";
  EXPECT_EQ(UartReadByte(1), static_cast<std::uint8_t>(sent[0]));
  EXPECT_FALSE(Flag(1, InputFull));

  Line(1).Type("Z");
  Pump();
  EXPECT_TRUE(Flag(1, InputFull)) << "the byte after a read is stored again";
  // 2047 old bytes and the "Z" make 2048, the ring's full size.
  EXPECT_EQ(ReadAll(1), sent.substr(1, 2047) + "Z") << "the 2049th byte was dropped";
  EXPECT_FALSE(UartDriverOps.ByteAvailable(1));
}

// The value 0 says nothing by itself, so a caller has to ask ByteAvailable before it reads.
TEST_F(UartDriverTest, AReceivedZeroAndAnEmptyRingReadAlike) {
  OpenReady(1);
  Line(1).Type(std::string(1, '\0'));
  Pump();
  EXPECT_TRUE(UartDriverOps.ByteAvailable(1));
  EXPECT_EQ(UartReadByte(1), 0);
  EXPECT_FALSE(UartDriverOps.ByteAvailable(1));
  EXPECT_EQ(UartReadByte(1), 0);
  EXPECT_TRUE(Flag(1, InputEmpty));
}

TEST_F(UartDriverTest, ReceivesManyTimesTheRingInOrder) {
  OpenReady(2);
  // Five chunks of 1500 are 7500 bytes through a ring of 2048, so the indices wrap several times
  // and at different places within a chunk.
  for (int chunk = 0; chunk < 5; ++chunk) {
    const std::string bytes = Pattern(1500, chunk);
    Line(2).Type(bytes);
    Pump();
    EXPECT_EQ(ReadAll(2), bytes) << "chunk " << chunk;
  }
}

// ---- Sending ----

TEST_F(UartDriverTest, SentBytesReachTheLineInOrder) {
  OpenReady(1);
  // 1000 bytes are almost four times the transmit ring, so the order must hold across wraps and
  // across writes that find the ring full.
  const std::string bytes = Pattern(1000, 3);
  for (char c : bytes) UartWriteByte(1, static_cast<std::uint8_t>(c));
  UartDrain(1);
  EXPECT_EQ(Line(1).Sent, bytes);
  EXPECT_TRUE(Flag(1, OutputEmpty));
  EXPECT_EQ(Reg(1, RegIer) & 0x02, 0) << "an idle port raises no transmit interrupts";
}

TEST_F(UartDriverTest, AWriteToAFullRingWaitsForTheHandler) {
  OpenReady(1);
  // BusyAsks is the number of times the line still answers that it is busy; a count this large
  // holds it for the whole fill.
  Line(1).BusyAsks = 1 << 30;
  const std::string bytes = Pattern(258, 1);
  for (std::size_t i = 0; i < 257; ++i) UartWriteByte(1, static_cast<std::uint8_t>(bytes[i]));
  ASSERT_TRUE(Flag(1, OutputFull)) << "one byte held in THR, 256 in the ring";
  ASSERT_EQ(Line(1).Sent, "");

  // The line refuses 50 more asks. The 258th byte finds the ring full, so its write can return
  // only after those are used up and the handler has taken a byte.
  Line(1).BusyAsks = 50;
  UartWriteByte(1, static_cast<std::uint8_t>(bytes[257]));
  EXPECT_EQ(Line(1).BusyAsks, 0) << "the write waited until the line took bytes";
  EXPECT_FALSE(Line(1).Sent.empty());
  UartDrain(1);
  EXPECT_EQ(Line(1).Sent, bytes) << "nothing queued was overwritten";
}

// A line that takes a few bytes, then is busy for a while, over and over: the handler empties
// the ring only in part, so runs meet a ring whose indices stand anywhere.
struct LineInBursts final : HostLine {
  std::string Sent;
  int Asks = 0;
  int Descriptor() const override { return -1; }
  std::size_t Receive(std::uint8_t*, std::size_t) override { return 0; }
  void Send(const std::uint8_t* bytes, std::size_t size) override { Sent.append(reinterpret_cast<const char*>(bytes), size); }
  // Asks 1 to 6 are accepted and 7 to 9 refused; from then on seven accepted asks (10 to 16)
  // alternate with three refused ones.
  bool ReadyToSend() override { return ++Asks % 10 < 7; }
  bool Carrier() override { return true; }
};

TEST_F(UartDriverTest, BlocksThatWrapTheRingOrFillItArriveWholeAndInOrder) {
  LineInBursts line;
  UseHostLine(1, &line);
  OpenReady(1);
  const std::string bytes = Pattern(3000, 4);
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  std::size_t at = 0;
  // The runs add up to the 3000 bytes of the pattern. Some are a single byte, one is 255, just
  // short of the ring, and three are larger than the whole ring and cannot be queued in one go.
  for (const std::size_t run : {1u, 200u, 255u, 3u, 541u, 1000u, 999u, 1u}) {
    UartWriteBlock(1, data + at, run);
    at += run;
  }
  UartDrain(1);
  EXPECT_EQ(line.Sent, bytes);
}

// ---- Purging ----

struct PurgeSide {
  friend std::ostream& operator<<(std::ostream& out, const PurgeSide& c) { return out << c.name; }
  const char* name;
  // Either letter case is accepted; a character other than I, O or B must empty nothing.
  char side;
  bool receiveEmptied, transmitEmptied;
};

class Purge : public UartDriverTest, public ::testing::WithParamInterface<PurgeSide> {};

TEST_P(Purge, EmptiesOnlyTheSidesNamed) {
  const PurgeSide& c = GetParam();
  OpenReady(1);
  // The line stays busy so that "outgoing" is still queued when the purge comes: "o" in THR and
  // the other seven letters in the ring.
  Line(1).BusyAsks = 1 << 30;
  Line(1).Type("incoming");
  Pump();
  for (char ch : std::string("outgoing")) UartWriteByte(1, static_cast<std::uint8_t>(ch));
  // This has to be a copy, because Record gives a reference that would show the state after the
  // purge.
  const UartPort before = Record(1);

  UartPurge(1, c.side);
  const UartPort& after = Record(1);
  if (c.receiveEmptied) {
    EXPECT_EQ(after.ReceiveIn, 0);
    EXPECT_EQ(after.ReceiveOut, 0);
    EXPECT_TRUE(Flag(1, InputEmpty));
  } else {
    EXPECT_EQ(after.ReceiveIn, before.ReceiveIn);
    EXPECT_EQ(after.ReceiveOut, before.ReceiveOut);
    EXPECT_FALSE(Flag(1, InputEmpty));
  }
  if (c.transmitEmptied) {
    EXPECT_EQ(after.TransmitIn, 0);
    EXPECT_EQ(after.TransmitOut, 0);
    EXPECT_TRUE(Flag(1, OutputEmpty));
  } else {
    EXPECT_EQ(after.TransmitIn, before.TransmitIn);
    EXPECT_EQ(after.TransmitOut, before.TransmitOut);
    EXPECT_FALSE(Flag(1, OutputEmpty));
  }

  Line(1).BusyAsks = 0;
  UartDrain(1);
  // The purge empties the ring but cannot call back a byte the chip already holds, so "o" still
  // goes out once the line is free.
  EXPECT_EQ(Line(1).Sent, c.transmitEmptied ? "o" : "outgoing") << "only THR's byte survives a purge";
  EXPECT_EQ(ReadAll(1), c.receiveEmptied ? "" : "incoming");
}

INSTANTIATE_TEST_SUITE_P(
    Sides, Purge,
    ::testing::Values(PurgeSide{"Input", 'I', true, false}, PurgeSide{"LowerInput", 'i', true, false},
                      PurgeSide{"Output", 'O', false, true}, PurgeSide{"LowerOutput", 'o', false, true},
                      PurgeSide{"Both", 'B', true, true}, PurgeSide{"LowerBoth", 'b', true, true},
                      PurgeSide{"OtherLetter", 'X', false, false}, PurgeSide{"Nul", '\0', false, false}),
    [](const auto& p) { return std::string(p.param.name); });

// ---- A port that is not open ----

TEST_F(UartDriverTest, OperationsOnAClosedPortDoNothing) {
  Line(2).Type("x");
  UartSetLine(2, 2400, 7, 'E', 2);
  UartWriteByte(2, 'A');
  UartPurge(2, 'B');
  UartDrain(2);
  UartClose(2);
  Pump();
  EXPECT_EQ(UartReadByte(2), 0);
  EXPECT_EQ(Reg(2, RegLcr), 0);
  EXPECT_EQ(Reg(2, RegMcr), 0);
  EXPECT_EQ(Reg(2, RegIer), 0);
  EXPECT_EQ(Line(2).Sent, "");
  EXPECT_EQ(Line(2).Speed, 0u);
  EXPECT_EQ(GetInterruptVector(0x0B), &OtherHandler);
  EXPECT_EQ(PortRead(PicMaskPort), MaskAtReset);
}

struct CarrierCase {
  friend std::ostream& operator<<(std::ostream& out, const CarrierCase& c) { return out << c.name; }
  const char* name;
  std::uint8_t port;
  bool open, lineCarrier, expected;
};

class Carrier : public UartDriverTest, public ::testing::WithParamInterface<CarrierCase> {};

TEST_P(Carrier, IsReadFromTheUartAtTheCall) {
  const CarrierCase& c = GetParam();
  // All four lines get the same carrier, so the false for ports 0 and 5 comes from the port number
  // and not from a line that happened to be down.
  for (ScriptedLine& line : Lines) line.CarrierOn = c.lineCarrier;
  if (c.open) OpenReady(c.port);
  EXPECT_EQ(UartCarrier(c.port), c.expected);
  EXPECT_EQ(UartDriverOps.CarrierPresent(c.port), c.expected);
}

// A closed port still reports its carrier, because the answer comes from the chip's modem status
// and needs neither rings nor handler.
INSTANTIATE_TEST_SUITE_P(
    Lines, Carrier,
    ::testing::Values(CarrierCase{"OpenWithCarrier", 1, true, true, true},
                      CarrierCase{"OpenWithout", 1, true, false, false},
                      CarrierCase{"ClosedWithCarrier", 3, false, true, true},
                      CarrierCase{"ClosedWithout", 3, false, false, false},
                      CarrierCase{"PortZero", 0, false, true, false},
                      CarrierCase{"PortFive", 5, false, true, false}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(UartDriverTest, CarrierFollowsTheLine) {
  OpenReady(4);
  EXPECT_TRUE(UartCarrier(4));
  // No pass of the board runs between the change and the question, so a state remembered from an
  // earlier interrupt would give the wrong answer.
  Line(4).CarrierOn = false;
  EXPECT_FALSE(UartCarrier(4));
  Line(4).CarrierOn = true;
  EXPECT_TRUE(UartCarrier(4));
}

// ---- A 16550 whose FIFO was left on ----

struct FifoCase {
  friend std::ostream& operator<<(std::ostream& out, const FifoCase& c) { return out << c.name; }
  const char* name;
  std::uint8_t fcr;
};

class FifoLeftOn : public UartDriverTest, public ::testing::WithParamInterface<FifoCase> {};

TEST_P(FifoLeftOn, EventsAreStillServed) {
  const FifoCase& c = GetParam();
  // Offset 2 is the FIFO control register when written and the interrupt identification register
  // when read.
  SetReg(1, RegIir, c.fcr);
  OpenReady(1);
  // With the FIFO on, bits 6 and 7 of IIR are set, so received data reads as C4h and not 04h. A
  // handler that compared the whole byte would miss its events. The check also shows that opening
  // the port did not switch the FIFO off.
  ASSERT_EQ(Reg(1, RegIir) & 0xC0, 0xC0);
  Line(1).Type("hello");
  Pump();
  EXPECT_EQ(ReadAll(1), "hello");
  for (char ch : std::string("world")) UartWriteByte(1, static_cast<std::uint8_t>(ch));
  Pump();
  EXPECT_EQ(Line(1).Sent, "world");
  EXPECT_TRUE(Flag(1, OutputEmpty));
  EXPECT_EQ(Reg(1, RegIer) & 0x02, 0);
}

// C1h sets the receive trigger to 14 bytes. The five of "hello" stay below it, so they are
// announced by the character time-out, which has an identification of its own.
INSTANTIATE_TEST_SUITE_P(Modes, FifoLeftOn,
                         ::testing::Values(FifoCase{"FifoOn", 0x01},
                                           FifoCase{"FifoWithCharacterTimeOut", 0xC1}),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- Closing and opening again ----

TEST_F(UartDriverTest, AReopenedPortHoldsNothingFromBefore) {
  OpenReady(1);
  Line(1).BusyAsks = 1 << 30;
  Line(1).Type("unread");
  Pump();
  for (char ch : std::string("unsent")) UartWriteByte(1, static_cast<std::uint8_t>(ch));
  // The close comes with unread bytes in one ring and unsent ones in the other, and neither may
  // appear after the port opens again.
  UartClose(1);
  Line(1).BusyAsks = 0;
  Pump();
  const std::string beforeReopen = Line(1).Sent;  // at most the byte that was in THR

  ASSERT_TRUE(UartOpen(1, 2048, 256));
  EXPECT_EQ(Record(1).Status, InputEmpty | OutputEmpty);
  EXPECT_FALSE(UartDriverOps.ByteAvailable(1));
  EXPECT_EQ(UartReadByte(1), 0);
  UartWriteByte(1, '!');
  UartDrain(1);
  // If queued output had survived, letters of "unsent" would stand before the "!".
  EXPECT_EQ(Line(1).Sent, beforeReopen + "!");
}

// ---- Through the port interface ----

class ThroughThePortInterface : public UartDriverTest {
 protected:
  void SetUp() override {
    // The base class resets the machine and attaches the lines first; the port interface is then
    // reset and given the driver.
    UartDriverTest::SetUp();
    ComReset();
    ComInstallDriver(ComDriverInternal, &UartDriverOps);
  }
  void TearDown() override {
    // The interface lets go of the driver before the base class resets it, in the reverse of the
    // order in SetUp.
    ComInstallDriver(ComDriverInternal, nullptr);
    ComReset();
    UartDriverTest::TearDown();
  }
  static std::string Receive() {
    std::string bytes;
    // The loop asks before each byte, so a received 0 is kept as data and does not end the string.
    while (ComByteAvailable()) {
      std::uint8_t value = 0;
      ComReceiveByte(value);
      bytes += static_cast<char>(value);
    }
    return bytes;
  }
  static void Send(const std::string& bytes) {
    for (char c : bytes) ComSendByte(static_cast<std::uint8_t>(c));
  }
};

TEST_F(ThroughThePortInterface, APortClosedAndSelectedAgainKeepsItsSpeedAndFraming) {
  ComSelectPort(1);
  ASSERT_TRUE(ComState.ComPortReady);
  ComSetSpeed(2400);
  Send("before");
  ComFlushOutput();
  ComClosePort();
  EXPECT_FALSE(Record(1).IsOpen);
  EXPECT_EQ(GetInterruptVector(0x0C), &OtherHandler);
  EXPECT_TRUE(IrqMasked(4));

  ComSelectPort(1);  // as after a shell: no new speed
  ASSERT_TRUE(ComState.ComPortReady);
  EXPECT_EQ(GetInterruptVector(0x0C), &UartInterrupt);
  EXPECT_FALSE(IrqMasked(4));
  // Close leaves LCR and the divisor in the chip as they were, so the port can be selected again
  // without a new ComSetSpeed.
  EXPECT_EQ(Reg(1, RegLcr), 0x03);
  EXPECT_EQ(ReadDivisor(1), 48);
  EXPECT_EQ(Line(1).Speed, 2400u);
  Line(1).Type("again");
  Pump();
  EXPECT_EQ(Receive(), "again");
  Send(" after");
  ComFlushOutput();
  EXPECT_EQ(Line(1).Sent, "before after");
}

TEST_F(ThroughThePortInterface, SelectingAgainClosesTheFirstPort) {
  ComSelectPort(1);
  ComSetSpeed(9600);
  ComSelectPort(2);
  ASSERT_TRUE(ComState.ComPortReady);
  EXPECT_FALSE(Record(1).IsOpen);
  EXPECT_TRUE(Record(2).IsOpen);
  EXPECT_EQ(GetInterruptVector(0x0C), &OtherHandler);
  EXPECT_EQ(GetInterruptVector(0x0B), &UartInterrupt);
  // B8h without bit 3 is B0h: IRQ 3 is open for port 2, and IRQ 4 is masked again now that port 1
  // has closed.
  EXPECT_EQ(PortRead(PicMaskPort), MaskAtReset & ~0x08);
}

TEST_F(ThroughThePortInterface, SpeedSetsEightNoneOne) {
  ComSelectPort(3);
  ComSetSpeed(19200);
  EXPECT_EQ(Reg(3, RegLcr), 0x03);
  // 115200 / 19200 = 6.
  EXPECT_EQ(ReadDivisor(3), 6);
  EXPECT_EQ(Reg(3, RegMcr), 0x0B);
}

TEST_F(ThroughThePortInterface, AFullReceiveRingIsReadInOrderOfArrival) {
  ComSelectPort(1);
  ComSetSpeed(9600);
  // 2048 bytes fill the ring exactly, so the indices meet as they do in an empty one; a reader
  // that looked only at the indices would find nothing.
  const std::string bytes = Pattern(2048, 5);
  Line(1).Type(bytes);
  Pump();
  ASSERT_TRUE(Flag(1, InputFull));
  EXPECT_EQ(Receive(), bytes);
}

TEST_F(ThroughThePortInterface, PurgeOutputDropsOnlyTheQueuedOutput) {
  ComSelectPort(1);
  ComSetSpeed(9600);
  // The busy line keeps "d" in THR and the rest of "dropped" in the ring, where the purge can
  // reach it.
  Line(1).BusyAsks = 1 << 30;
  Line(1).Type("kept");
  Pump();
  Send("dropped");
  ComPurgeOutput();
  Line(1).BusyAsks = 0;
  ComFlushOutput();
  EXPECT_EQ(Line(1).Sent, "d") << "only the byte already in THR";
  EXPECT_EQ(Receive(), "kept");
}

// The rest of an escape sequence arrives while the key reader pauses after the ESC: when the
// pause ends it must be in the ring, as a real pause would have let the interrupts run.
TEST_F(ThroughThePortInterface, BytesThatArriveDuringAPauseAreReceivedByItsEnd) {
  ComSelectPort(1);
  ComSetSpeed(2400);
  Line(1).Type("[A");
  // No Pump is called here, so the bytes can reach the ring only if Delay itself lets the board
  // run.
  Delay(20);
  EXPECT_EQ(Receive(), "[A");
}

class NoSuchPort : public ThroughThePortInterface,
                   public ::testing::WithParamInterface<std::uint16_t> {};

TEST_P(NoSuchPort, OpensNothingAndAnswersNothing) {
  Line(1).Type("x");
  ComSelectPort(GetParam());
  EXPECT_FALSE(ComState.ComPortReady);
  // With no port ready, each of these calls has to return without effect; a flush that waited for
  // output would never end.
  ComSetSpeed(2400);
  Send("lost");
  ComFlushOutput();
  ComPurgeOutput();
  Pump();
  EXPECT_FALSE(ComByteAvailable());
  EXPECT_FALSE(ComCarrierPresent());
  // The 7 must be overwritten with 0, so a caller never takes an old value for a received byte.
  std::uint8_t value = 7;
  ComReceiveByte(value);
  EXPECT_EQ(value, 0);
  for (std::uint8_t port = 1; port <= 4; ++port) {
    EXPECT_FALSE(Record(port).IsOpen);
    EXPECT_EQ(Line(port).Sent, "");
  }
  EXPECT_EQ(PortRead(PicMaskPort), MaskAtReset);
  ComClosePort();
}

// 257 and 259 would be ports 1 and 3 if the number were cut to a byte.
INSTANTIATE_TEST_SUITE_P(Numbers, NoSuchPort, ::testing::Values(0, 5, 257, 259, 65535),
                         [](const auto& p) { return "Port" + std::to_string(p.param); });

// ---- The ring's rules, broken on purpose: the sanitizer build asserts each ----

using UartDriverDeathTest = UartDriverTest;

// A handler put on the driver's vector that reads the ring as the foreground does.
void HandlerThatReadsTheRing() {
  // With a byte in the ring this moves ReceiveOut while the handler is running, which only the
  // foreground may do.
  UartReadByte(1);
  UartInterrupt();
}

TEST_F(UartDriverDeathTest, TheHandlersIndexMovedOutsideTheHandler) {
  // Without the compiled-in checks nothing would end the process, and EXPECT_DEATH would fail.
  if (!InvariantsChecked) GTEST_SKIP() << InvariantsCompiledOut;
  OpenReady(1);
  // The statement runs in a child process, so the disabled interrupts and the broken state do not
  // reach the tests that follow.
  EXPECT_DEATH(
      {
        DisableInterrupts();  // the byte reaches RBR, its interrupt waits
        Line(1).Type("x");
        MachineIdlePass();
        UartInterrupt();  // the foreground calls the handler itself
      },
      "a ring index of the handler is moved inside the handler only");
}

TEST_F(UartDriverDeathTest, TheForegroundsIndexMovedInsideTheHandler) {
  if (!InvariantsChecked) GTEST_SKIP() << InvariantsCompiledOut;
  OpenReady(1);
  // "a" is received by the normal handler first, so the replaced one surely finds a byte to take;
  // reading an empty ring would move no index.
  Line(1).Type("a");
  Pump();
  SetInterruptVector(0x0C, HandlerThatReadsTheRing);
  Line(1).Type("b");
  EXPECT_DEATH(Pump(), "a ring index of the foreground is moved outside the handler");
}

// A flag that says there is room where the indices say the ring is full, as a fault that
// clears it without taking a byte leaves it: the next store would overwrite a byte not yet
// taken.
struct FullRingCase {
  const char* Name;
  std::uint16_t ReceiveSize, TransmitSize;
  void (*Fill)(ScriptedLine& line);
  // This status bit is cleared by hand after Fill, while the indices still describe a full ring.
  std::uint8_t FlagThatLies;
  void (*Store)(ScriptedLine& line);
};

// GoogleTest finds this function by the type of its argument and prints the case's name instead of
// its bytes.
void PrintTo(const FullRingCase& c, std::ostream* out) { *out << c.Name; }

const FullRingCase FullRings[] = {
    {"Transmit", 2048, 4,
     [](ScriptedLine& line) {
       line.BusyAsks = 1 << 30;  // THR stays held: the handler takes nothing more
       while ((UartState.Ports[0].Status & OutputFull) == 0) UartWriteByte(1, 'x');
     },
     OutputFull, [](ScriptedLine&) { UartWriteByte(1, 'y'); }},
    {"Receive", 4, 256,
     [](ScriptedLine& line) {
       // Four bytes fill the four slots exactly, and the "e" sent by Store is the first one
       // without room.
       line.Type("abcd");
       // These are the passes of Pump written out, because a lambda outside the fixture cannot
       // reach its protected members.
       for (int i = 0; i < 32; ++i) MachineIdlePass();
     },
     InputFull,
     [](ScriptedLine& line) {
       line.Type("e");
       for (int i = 0; i < 32; ++i) MachineIdlePass();
     }},
};

class FullRingDeathTest : public UartDriverTest, public ::testing::WithParamInterface<FullRingCase> {};

TEST_P(FullRingDeathTest, AStoreIntoARingWithoutRoom) {
  if (!InvariantsChecked) GTEST_SKIP() << InvariantsCompiledOut;
  const FullRingCase& c = GetParam();
  // OpenReady is not used because it always asks for rings of 2048 and 256, while the case needs
  // one of only 4 bytes.
  ASSERT_TRUE(UartOpen(1, c.ReceiveSize, c.TransmitSize));
  UartSetLine(1, 9600, 8, 'N', 1);
  c.Fill(Line(1));
  ASSERT_TRUE(Flag(1, c.FlagThatLies));
  // Only the flag changes and no byte is taken, so the next store trusts the flag and goes ahead,
  // and the check on the indices has to stop it.
  UartState.Ports[0].Status = static_cast<std::uint8_t>(UartState.Ports[0].Status & ~c.FlagThatLies);
  EXPECT_DEATH(c.Store(Line(1)), "a ring is stored into only while it has room");
}

INSTANTIATE_TEST_SUITE_P(BothRings, FullRingDeathTest, ::testing::ValuesIn(FullRings),
                         [](const auto& p) { return std::string(p.param.Name); });

}  // namespace
