#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "door/platform/backends.h"
#include "door/platform/lines/port_lines.h"
#include "door/platform/machine/interrupts.h"
#include "door/platform/machine/io_ports.h"
#include "door/platform/process.h"
#include "door/platform/machine/pic_8259.h"
#include "door/platform/machine/uart_8250.h"
#include "tests/support/machine_clock.h"
#include "tests/support/scripted_line.h"

namespace {

constexpr std::uint16_t Com1 = 0x3F8, Com2 = 0x2F8, Com3 = 0x3E8, Com4 = 0x2E8;
constexpr std::uint16_t PicCommand = 0x20, PicMask = 0x21;

// A clock whose waits cost nothing and are counted.
struct CountingClock final : ClockBackend {
  int Waits = 0;
  TimeOfDay Now() override { return {}; }
  void Sleep(int) override {}
  InputWait WaitForInput(int milliseconds, const int*, int) override {
    ++Waits;
    return {false, false, milliseconds};
  }
};

// What the handlers saw; the handlers are plain vectors, so they report here.
struct Trace {
  std::vector<std::string> Events;
  std::vector<std::uint16_t> Bases = {Com1};  // the ports the tiny driver serves
  std::string Received;
  std::deque<std::uint8_t> ToSend;
  std::vector<bool> FlagInside;
  int Depth = 0, MaxDepth = 0;
};
Trace T;

void EndOfInterrupt() { PortWrite(PicCommand, 0x20); }

// Serves one pending event of the first port that has one, as the door's driver does.
bool ServeOnePort() {
  for (const std::uint16_t base : T.Bases) {
    const std::uint8_t iir = PortRead(static_cast<std::uint16_t>(base + 2));
    if (iir & 0x01) continue;
    T.Events.push_back("port " + std::to_string(base));
    switch (iir & 0x0F) {
      case 0x04:
      case 0x0C:
        T.Received.push_back(static_cast<char>(PortRead(base)));
        break;
      case 0x02:
        if (!T.ToSend.empty()) {
          PortWrite(base, T.ToSend.front());
          T.ToSend.pop_front();
        } else {
          const auto base1 = static_cast<std::uint16_t>(base + 1);
          PortWrite(base1, static_cast<std::uint8_t>(PortRead(base1) & ~0x02));
        }
        break;
      case 0x06:
        PortRead(static_cast<std::uint16_t>(base + 5));
        break;
      default:
        PortRead(static_cast<std::uint16_t>(base + 6));
        break;
    }
    return true;
  }
  return false;
}

// A tiny driver: scan until nothing is pending, then one EOI.
void TinyDriver() {
  T.FlagInside.push_back(InterruptsEnabled());
  while (ServeOnePort()) {
  }
  EndOfInterrupt();
}

void RecordVector0B() {
  T.Events.push_back("0B");
  EndOfInterrupt();
}
void RecordVector0C() {
  T.Events.push_back("0C");
  EndOfInterrupt();
}

// IRQ 4's handler: while it runs IRQ 3 (higher priority) is raised and the flag toggled.
void BusyIrq4() {
  T.MaxDepth = std::max(T.MaxDepth, ++T.Depth);
  T.Events.push_back("4 in");
  PortWrite(Com2 + 1, 0x02);  // COM2's transmitter asks: IRQ 3
  DisableInterrupts();
  EnableInterrupts();
  PortRead(Com1 + 5);
  T.Events.push_back("4 out");
  EndOfInterrupt();
  --T.Depth;
}
void BusyIrq3() {
  T.MaxDepth = std::max(T.MaxDepth, ++T.Depth);
  T.Events.push_back("3");
  PortWrite(Com2 + 1, 0x00);
  EndOfInterrupt();
  --T.Depth;
}

// A handler in which the program ends (a signal acted on, a run-time error).
void EndingHandler() {
  T.Events.push_back("end");
  throw ProgramExit{0};
}

class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = UseClockOnFreshMachine(clock_);
    for (int port = 1; port <= 4; ++port) UseHostLine(port, &lines_[port - 1]);
    T = Trace{};
  }
  void TearDown() override {
    MachineReset();
    ResetHostLines();
    UsePlatformBackends(saved_);
  }

  // A port as the door's driver leaves it: its IRQ unmasked on the tiny driver, DTR, RTS
  // and OUT2 on, the given interrupts enabled.
  static void OpenPort(std::uint16_t base, std::uint8_t ier) {
    SetInterruptVector(0x0B, TinyDriver);
    SetInterruptVector(0x0C, TinyDriver);
    PortWrite(PicMask, static_cast<std::uint8_t>(PortRead(PicMask) & ~0x18));
    PortWrite(static_cast<std::uint16_t>(base + 1), ier);
    PortWrite(static_cast<std::uint16_t>(base + 4), 0x0B);
  }

  ScriptedLine& Line(int port) { return lines_[port - 1]; }

  CountingClock clock_;
  PlatformBackends saved_{};
  ScriptedLine lines_[4];
};

TEST_F(MachineTest, PortSpaceAnswersWhereDevicesSit) {
  const std::pair<std::uint16_t, std::uint8_t> reads[] = {
      {PicMask, 0xB8}, {PicCommand, 0x00}, {Com1 + 5, 0x60}, {Com2 + 5, 0x60}, {Com3 + 5, 0x60},
      {Com4 + 5, 0x60}, {Com1 + 2, 0x01}, {0x0000, 0xFF}, {0x0022, 0xFF}, {0x03F7, 0xFF},
      {0x0300, 0xFF}, {0x03F0, 0xFF}, {0x2F0, 0xFF}, {0x0400, 0xFF}, {0xFFFF, 0xFF},
  };
  for (const auto& [port, value] : reads) EXPECT_EQ(PortRead(port), value) << port;
  PortWrite(0x0300, 0x12);
  EXPECT_EQ(PortRead(0x0300), 0xFF);
  PortWrite(Com4 + 7, 0x12);
  EXPECT_EQ(PortRead(Com4 + 7), 0x12);
  EXPECT_EQ(PortRead(Com3 + 7), 0x00);
}

TEST_F(MachineTest, EachUartReachesItsIrqVectorThroughOut2) {
  const std::pair<std::uint16_t, const char*> ports[] = {
      {Com1, "0C"}, {Com2, "0B"}, {Com3, "0C"}, {Com4, "0B"},
  };
  for (const auto& [base, vector] : ports) {
    MachineReset();
    T = Trace{};
    SetInterruptVector(0x0B, RecordVector0B);
    SetInterruptVector(0x0C, RecordVector0C);
    PortWrite(PicMask, 0xA0);
    PortWrite(static_cast<std::uint16_t>(base + 1), 0x02);
    PortWrite(static_cast<std::uint16_t>(base + 4), 0x03);
    EXPECT_TRUE(T.Events.empty()) << base;
    PortWrite(static_cast<std::uint16_t>(base + 4), 0x0B);
    EXPECT_EQ(T.Events, std::vector<std::string>{vector}) << base;
  }
}

TEST_F(MachineTest, SharedIrqLineIsTheOrOfItsChips) {
  const std::uint8_t irq4 = 0x10;
  PortWrite(Com1 + 4, 0x08);
  PortWrite(Com3 + 4, 0x08);
  struct Step {
    std::uint16_t Port;
    bool Write;
    std::uint8_t Value;
    bool LineHigh;
  };
  const Step steps[] = {
      {Com1 + 1, true, 0x02, true},   // COM1 asks
      {Com3 + 1, true, 0x02, true},   // COM3 asks too
      {Com1 + 2, false, 0, true},     // COM1 served: COM3 still holds the line
      {Com3 + 2, false, 0, false},    // COM3 served
      {Com3 + 1, true, 0x02, true},
      {Com3 + 4, true, 0x00, false},  // OUT2 off takes COM3 off the line
  };
  for (const Step& step : steps) {
    if (step.Write) {
      PortWrite(step.Port, step.Value);
    } else {
      PortRead(step.Port);
    }
    EXPECT_EQ((BoardPic().Inputs & irq4) != 0, step.LineHigh) << step.Port;
  }
}

TEST_F(MachineTest, OneRunServesBothPortsOfASharedIrq) {
  T.Bases = {Com1, Com3};
  DisableInterrupts();
  OpenPort(Com1, 0x01);
  OpenPort(Com3, 0x01);
  Line(1).Type("a");
  Line(3).Type("b");
  MachineIdlePass();  // both chips take their byte; nothing runs while the flag is clear
  EnableInterrupts();
  EXPECT_EQ(T.Received, "ab");
  EXPECT_EQ(T.FlagInside.size(), 1u);
  EXPECT_EQ(BoardPic().Isr, 0);
}

TEST_F(MachineTest, NothingRunsWhileTheFlagIsClear) {
  DisableInterrupts();
  OpenPort(Com1, 0x02);
  PortRead(Com1 + 5);
  CpuPause();
  MachineIdlePass();
  EXPECT_TRUE(T.FlagInside.empty());
  EXPECT_FALSE(InterruptsEnabled());
  EnableInterrupts();
  ASSERT_EQ(T.FlagInside.size(), 1u);
  EXPECT_FALSE(T.FlagInside[0]);  // a handler runs with the flag cleared
  EXPECT_TRUE(InterruptsEnabled());
}

TEST_F(MachineTest, HandlersNeverNest) {
  SetInterruptVector(0x0C, BusyIrq4);
  SetInterruptVector(0x0B, BusyIrq3);
  PortWrite(PicMask, 0xA0);
  PortWrite(Com2 + 4, 0x08);
  PortWrite(Com1 + 4, 0x08);
  PortWrite(Com1 + 1, 0x02);
  EXPECT_EQ(T.Events, (std::vector<std::string>{"4 in", "4 out", "3"}));
  EXPECT_EQ(T.MaxDepth, 1);
  EXPECT_TRUE(InterruptsEnabled());
}

TEST_F(MachineTest, AnEndInsideAHandlerLeavesTheCpuTakingInterrupts) {
  SetInterruptVector(0x0C, EndingHandler);
  PortWrite(PicMask, 0xA8);
  PortWrite(Com1 + 4, 0x08);
  EXPECT_THROW(PortWrite(Com1 + 1, 0x02), ProgramExit);
  EXPECT_EQ(T.Events, std::vector<std::string>{"end"});
  EXPECT_TRUE(InterruptsEnabled());
  // No handler counts as running any more: the next IRQ is taken.
  SetInterruptVector(0x0B, RecordVector0B);
  PortWrite(PicMask, 0xA0);
  PortWrite(Com2 + 4, 0x08);
  PortWrite(Com2 + 1, 0x02);
  EXPECT_EQ(T.Events, (std::vector<std::string>{"end", "0B"}));
}

TEST_F(MachineTest, EmptyVectorEndsTheInterrupt) {
  PortWrite(PicMask, 0xA8);
  PortWrite(Com1 + 4, 0x08);
  PortWrite(Com1 + 1, 0x02);  // delivered to the empty vector 0Ch
  EXPECT_EQ(BoardPic().Isr, 0);
  EXPECT_EQ(BoardPic().Irr, 0);
  SetInterruptVector(0x0C, RecordVector0C);
  PortRead(Com1 + 2);         // ends COM1's request: its line falls
  PortWrite(Com1 + 1, 0x02);  // and rises again
  EXPECT_EQ(T.Events, std::vector<std::string>{"0C"});
}

TEST_F(MachineTest, ReceivingHappensOnlyAtForegroundMoments) {
  const struct {
    const char* Name;
    void (*Moment)();
  } moments[] = {
      {"idle pass", MachineIdlePass},
      {"pause", CpuPause},
      {"enables", [] {
         for (int i = 0; i < EnablesPerLineService; ++i) {
           DisableInterrupts();
           EnableInterrupts();
         }
       }},
  };
  for (const auto& moment : moments) {
    MachineReset();
    T = Trace{};
    OpenPort(Com1, 0x01);
    Line(1).Type("abc");
    for (int i = 0; i < 10; ++i) PortRead(Com1 + 5);
    EXPECT_EQ(Line(1).Incoming.size(), 3u) << moment.Name;
    moment.Moment();
    EXPECT_EQ(T.Received, "abc") << moment.Name;
    // Each handler run took one byte.
    EXPECT_EQ(T.FlagInside.size(), 3u) << moment.Name;
  }
}

// Enabling runs what is already pending, but the lines wait for the next wait or the
// EnablesPerLineService-th enabling: a driver enables for every byte it stores.
TEST_F(MachineTest, AnEnablingRunsWhatIsPendingAndLeavesTheLinesForLater) {
  OpenPort(Com1, 0x01);
  Line(1).Type("k");
  DisableInterrupts();
  PortWrite(Com1 + 1, 0x03);  // the transmitter asks at once
  for (int i = 1; i < EnablesPerLineService; ++i) {
    DisableInterrupts();
    EnableInterrupts();
  }
  EXPECT_EQ(T.FlagInside.size(), 1u) << "the pending interrupt ran at the first enabling";
  EXPECT_EQ(T.Received, "");
  DisableInterrupts();
  EnableInterrupts();
  EXPECT_EQ(T.Received, "k");
}

TEST_F(MachineTest, BurstReachesTheDriverInOrder) {
  OpenPort(Com1, 0x01);
  std::string burst;
  for (int i = 0; i < 1000; ++i) burst.push_back(static_cast<char>(i * 7 % 256));
  Line(1).Type(burst);
  MachineIdlePass();
  EXPECT_EQ(T.Received.size(), 256u);  // one idle pass does a bounded amount of work
  for (int pass = 0; pass < 3; ++pass) MachineIdlePass();
  EXPECT_EQ(T.Received, burst);
  EXPECT_TRUE(Line(1).Incoming.empty());
}

TEST_F(MachineTest, UnopenedPortsLeaveTheirLineAlone) {
  Line(2).Type("keep");
  OpenPort(Com1, 0x01);
  MachineIdlePass();
  CpuPause();
  EXPECT_EQ(Line(2).Incoming.size(), 4u);
}

TEST_F(MachineTest, AChipFollowsTheLineBehindItsPortAsItChanges) {
  OpenPort(Com1, 0x01);
  PortWrite(Com1, 'a');
  ScriptedLine other;
  UseHostLine(1, &other);
  PortWrite(Com1, 'b');
  UseHostLine(1, nullptr);
  PortWrite(Com1, 'c');  // no line: dropped
  UseHostLine(1, &Line(1));
  PortWrite(Com1, 'd');
  EXPECT_EQ(Line(1).Sent, "ad");
  EXPECT_EQ(other.Sent, "b");
  EXPECT_EQ(PortRead(Com1 + 5), 0x60);
}

TEST_F(MachineTest, BusyLineHoldsTheTransmitterWhileThePauseWaits) {
  OpenPort(Com1, 0x01);
  Line(1).BusyAsks = 3;
  T.ToSend = {'H', 'E', 'L', 'L', 'O'};
  PortWrite(Com1 + 1, 0x03);  // the transmitter asks at once; 'H' waits for the line
  EXPECT_EQ(Line(1).Sent, "");
  EXPECT_EQ(PortRead(Com1 + 5) & 0x60, 0);
  for (int i = 0; i < 20 && (PortRead(Com1 + 1) & 0x02); ++i) CpuPause();
  EXPECT_EQ(Line(1).Sent, "HELLO");
  EXPECT_GT(clock_.Waits, 0);
  EXPECT_EQ(PortRead(Com1 + 5), 0x60);
}

TEST_F(MachineTest, PauseWaitsOnlyWhenNothingHappened) {
  const std::pair<const char*, int> cases[] = {{"", 1}, {"x", 0}};
  for (const auto& [input, waits] : cases) {
    MachineReset();
    T = Trace{};
    OpenPort(Com1, 0x01);
    Line(1).Type(input);
    clock_.Waits = 0;
    CpuPause();
    EXPECT_EQ(clock_.Waits, waits) << input;
    EXPECT_EQ(T.Received, input);
  }
}

TEST_F(MachineTest, ResetReturnsThePowerOnState) {
  OpenPort(Com1, 0x0F);
  PortWrite(Com1 + 3, 0x83);
  PortWrite(PicMask, 0x00);
  DisableInterrupts();
  MachineReset();
  EXPECT_EQ(GetInterruptVector(0x0C), nullptr);
  EXPECT_EQ(GetInterruptVector(0x0B), nullptr);
  EXPECT_TRUE(InterruptsEnabled());
  const std::pair<std::uint16_t, std::uint8_t> reads[] = {
      {PicMask, 0xB8}, {PicCommand, 0x00}, {Com1 + 1, 0x00}, {Com1 + 2, 0x01},
      {Com1 + 3, 0x00}, {Com1 + 4, 0x00},  {Com1 + 5, 0x60},
  };
  for (const auto& [port, value] : reads) EXPECT_EQ(PortRead(port), value) << port;
  EXPECT_EQ(BoardPic().Isr, 0);
  EXPECT_EQ(Uart8250Divisor(BoardUart(1)), 0);
  EXPECT_EQ(HostLineFor(1), &Line(1));
}

}  // namespace
