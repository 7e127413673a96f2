#include "door/platform/machine/uart_8250.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

#include "door/platform/lines/port_lines.h"
#include "tests/support/broken_invariant.h"
#include "tests/support/scripted_line.h"

namespace {

constexpr std::uint8_t Dtr = 0x01, Out2 = 0x08;

class Uart8250Test : public ::testing::Test {
 protected:
  void SetUp() override {
    chip.LinePort = 1;
    UseHostLine(1, &line);
  }
  void TearDown() override { ResetHostLines(); }

  std::uint8_t Read(int offset) { return Uart8250Read(chip, offset); }
  void Write(int offset, std::uint8_t value) { Uart8250Write(chip, offset, value); }

  // Every source of the chip pending at once, IER left at the given value. A break
  // indication stands for the line errors no host line can produce: its LSR bit and the
  // line status source it raises.
  void RaiseAllSources(std::uint8_t ier) {
    line.Type("x");
    Write(UartMcr, Dtr);
    ASSERT_TRUE(Uart8250Serve(chip));  // the byte, and CTS, DSR and DCD coming on
    chip.Lsr |= 0x10;
    chip.Sources |= 0x04;
    Write(UartIer, 0x0F);  // THR is empty: the transmitter source rises
    Write(UartIer, ier);
  }

  ScriptedLine line;
  Uart8250 chip;
};

TEST_F(Uart8250Test, RegistersAfterReset) {
  Write(UartLcr, 0x1B);
  Write(UartScratch, 0x5A);
  EXPECT_EQ(Read(UartScratch), 0x5A);
  Uart8250Reset(chip);
  const std::pair<int, std::uint8_t> registers[] = {
      {UartIer, 0x00}, {UartIirFcr, 0x01}, {UartLcr, 0x00}, {UartMcr, 0x00}, {UartLsr, 0x60},
  };
  for (const auto& [offset, value] : registers) EXPECT_EQ(Read(offset), value) << offset;
  EXPECT_EQ(Uart8250Divisor(chip), 0);
  EXPECT_EQ(chip.LinePort, 1);
}

TEST_F(Uart8250Test, LineAndModemStatusIgnoreWrites) {
  Write(UartLsr, 0x01);
  Write(UartMsr, 0xFF);
  EXPECT_EQ(Read(UartLsr), 0x60);
  EXPECT_EQ(Read(UartMsr), 0xBB);  // the line's first look: CTS, DSR, DCD and their deltas
}

TEST_F(Uart8250Test, IirReportsTheHighestEnabledSource) {
  const std::pair<std::uint8_t, std::uint8_t> cases[] = {
      {0x0F, 0x06}, {0x0B, 0x04}, {0x0A, 0x02}, {0x08, 0x00}, {0x00, 0x01},
      {0x04, 0x06}, {0x01, 0x04}, {0x02, 0x02}, {0x09, 0x04},
  };
  for (const auto& [ier, iir] : cases) {
    Uart8250Reset(chip);
    RaiseAllSources(ier);
    EXPECT_EQ(Read(UartIirFcr), iir) << "IER " << int{ier};
  }
}

TEST_F(Uart8250Test, EachSourceIsClearedByItsOwnRead) {
  RaiseAllSources(0x0F);
  struct Step {
    std::uint8_t Iir;
    int ClearedBy;  // the register whose read ends the source; -1: the IIR read itself
    std::uint8_t ClearingRead;
  };
  const Step steps[] = {
      {0x06, UartLsr, 0x71}, {0x04, UartRbrThr, 'x'}, {0x02, -1, 0}, {0x00, UartMsr, 0xBB},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(Read(UartIirFcr), step.Iir);
    if (step.ClearedBy >= 0) {
      EXPECT_EQ(Read(step.ClearedBy), step.ClearingRead) << int{step.Iir};
    }
  }
  EXPECT_EQ(Read(UartIirFcr), 0x01);
  EXPECT_EQ(Read(UartLsr), 0x60);
  EXPECT_EQ(Read(UartMsr), 0xB0);
}

TEST_F(Uart8250Test, TransmitterSourceRisesWhenEnabledOnAnEmptyThr) {
  Write(UartIer, 0x02);
  EXPECT_EQ(Read(UartIirFcr), 0x02);
  EXPECT_EQ(Read(UartIirFcr), 0x01);  // the IIR read that reported it ended it
  // The IER pulse of the driver brings it back.
  Write(UartIer, 0x00);
  Write(UartIer, 0x02);
  EXPECT_EQ(Read(UartIirFcr), 0x02);
  // Writing IER with bit 1 again, without a pulse, raises it too, also as the value it holds.
  Write(UartIer, 0x03);
  EXPECT_EQ(Read(UartIirFcr), 0x02);
  Write(UartIer, 0x03);
  EXPECT_EQ(Read(UartIirFcr), 0x02);
}

TEST_F(Uart8250Test, ThrWriteGoesToAReadyLineAtOnce) {
  Write(UartIer, 0x02);
  EXPECT_EQ(Read(UartIirFcr), 0x02);
  Write(UartRbrThr, 'A');
  EXPECT_EQ(line.Sent, "A");
  EXPECT_EQ(Read(UartLsr), 0x60);
  EXPECT_EQ(Read(UartIirFcr), 0x02);  // empty again, so the transmitter asks for more
}

TEST_F(Uart8250Test, BusyLineHoldsThrUntilReady) {
  Write(UartIer, 0x02);
  Read(UartIirFcr);
  line.BusyAsks = 2;  // the write and the next serve find the line busy
  Write(UartRbrThr, 'A');
  EXPECT_EQ(line.Sent, "");
  EXPECT_EQ(Read(UartLsr), 0x00);
  Write(UartIer, 0x02);  // enabling on a full THR raises nothing
  EXPECT_EQ(Read(UartIirFcr), 0x01);
  EXPECT_FALSE(Uart8250Serve(chip));
  EXPECT_EQ(line.Sent, "");
  EXPECT_TRUE(Uart8250Serve(chip));
  EXPECT_EQ(line.Sent, "A");
  EXPECT_EQ(Read(UartLsr), 0x60);
  EXPECT_EQ(Read(UartIirFcr), 0x02);
}

// The program ends while the line is still busy: the byte in THR is not lost.
TEST_F(Uart8250Test, FinishHandsTheHeldByteToABusyLine) {
  line.BusyAsks = 1 << 30;
  Write(UartRbrThr, 'Z');
  ASSERT_EQ(line.Sent, "");
  Uart8250Finish(chip);
  EXPECT_EQ(line.Sent, "Z");
  EXPECT_EQ(Read(UartLsr), 0x60);
}

TEST_F(Uart8250Test, WithoutALineBytesAreDropped) {
  UseHostLine(1, nullptr);
  Write(UartIer, 0x02);
  Read(UartIirFcr);
  Write(UartRbrThr, 'A');
  EXPECT_EQ(Read(UartLsr), 0x60);
  EXPECT_EQ(Read(UartIirFcr), 0x02);
  EXPECT_EQ(Read(UartMsr), 0x00);
  UseHostLine(1, &line);
  EXPECT_EQ(line.Sent, "");
}

TEST_F(Uart8250Test, DivisorLatchSetsTheLineSpeed) {
  const std::pair<std::uint16_t, std::uint32_t> cases[] = {
      {12, 9600}, {2304, 50}, {6, 19200}, {384, 300}, {1, 115200},
  };
  for (const auto& [divisor, speed] : cases) {
    Uart8250Reset(chip);
    Write(UartIer, 0x05);
    Write(UartLcr, 0x83);
    Write(UartRbrThr, static_cast<std::uint8_t>(divisor & 0xFF));
    Write(UartIer, static_cast<std::uint8_t>(divisor >> 8));
    EXPECT_EQ(line.Speed, speed) << divisor;
    EXPECT_EQ(Read(UartRbrThr), divisor & 0xFF);
    EXPECT_EQ(Read(UartIer), divisor >> 8);
    Write(UartLcr, 0x03);
    EXPECT_EQ(Read(UartIer), 0x05);
    EXPECT_EQ(Uart8250Divisor(chip), divisor);
    EXPECT_EQ(Read(UartLcr), 0x03);
  }
  EXPECT_EQ(line.Sent, "");  // divisor bytes never reach the line
}

TEST_F(Uart8250Test, ZeroDivisorLeavesTheSpeedAlone) {
  Write(UartLcr, 0x80);
  Write(UartRbrThr, 0);
  Write(UartIer, 0);
  EXPECT_EQ(line.SpeedChanges, 0);
}

TEST_F(Uart8250Test, ReceiverTakesBytesOnlyWhileDtrIsOn) {
  line.Type("ab");
  Write(UartMcr, Out2);
  EXPECT_FALSE(Uart8250Serve(chip));
  EXPECT_EQ(line.Incoming.size(), 2u);
  EXPECT_EQ(Read(UartLsr) & 0x01, 0);

  Write(UartMcr, Dtr);
  EXPECT_TRUE(Uart8250Serve(chip));
  EXPECT_FALSE(Uart8250Serve(chip));  // RBR is full: the second byte waits on the line
  EXPECT_EQ(line.Incoming.size(), 1u);
  EXPECT_EQ(Read(UartLsr), 0x61);
  EXPECT_EQ(Read(UartRbrThr), 'a');
  EXPECT_EQ(Read(UartLsr), 0x60);
  EXPECT_TRUE(Uart8250Serve(chip));
  EXPECT_EQ(Read(UartRbrThr), 'b');
}

TEST_F(Uart8250Test, CarrierChangeRaisesModemStatus) {
  Write(UartMcr, Dtr | Out2);
  Write(UartIer, 0x08);
  EXPECT_EQ(Read(UartMsr), 0xBB);
  EXPECT_FALSE(Uart8250Irq(chip));

  line.CarrierOn = false;
  Uart8250Serve(chip);
  EXPECT_TRUE(Uart8250Irq(chip));
  EXPECT_EQ(Read(UartIirFcr), 0x00);
  EXPECT_EQ(Read(UartMsr), 0x38);  // CTS, DSR, and the delta of DCD
  EXPECT_FALSE(Uart8250Irq(chip));

  line.CarrierOn = true;
  EXPECT_EQ(Read(UartMsr), 0xB8);  // a read looks at the line too
  EXPECT_EQ(Read(UartMsr), 0xB0);
}

TEST_F(Uart8250Test, InterruptOutputNeedsOut2) {
  line.Type("x");
  Write(UartIer, 0x01);
  const std::pair<std::uint8_t, bool> cases[] = {
      {Dtr, false}, {Dtr | Out2, true}, {0x0B, true}, {Out2, true}, {0x07, false},
  };
  Write(UartMcr, Dtr);
  Uart8250Serve(chip);
  for (const auto& [mcr, irq] : cases) {
    Write(UartMcr, mcr);
    EXPECT_EQ(Uart8250Irq(chip), irq) << int{mcr};
  }
  Read(UartRbrThr);
  EXPECT_FALSE(Uart8250Irq(chip));
}

TEST_F(Uart8250Test, FifoModeShowsInIir) {
  struct Case {
    std::uint8_t Fcr;
    bool DataWaiting;
    std::uint8_t Iir;
  };
  const Case cases[] = {
      {0x00, false, 0x01}, {0x00, true, 0x04}, {0x01, false, 0xC1}, {0x01, true, 0xC4},
      {0xC1, true, 0xCC},  {0x41, true, 0xCC}, {0xC0, true, 0x04},  {0xC1, false, 0xC1},
  };
  for (const Case& c : cases) {
    Uart8250Reset(chip);
    Write(UartIer, 0x01);
    Write(UartIirFcr, c.Fcr);
    if (c.DataWaiting) {
      line.Type("x");
      Write(UartMcr, Dtr);
      Uart8250Serve(chip);
    }
    EXPECT_EQ(Read(UartIirFcr), c.Iir) << int{c.Fcr} << " " << c.DataWaiting;
  }
}

// ---- The register rules, broken on purpose: the sanitizer build asserts each ----

// A register changed behind the model's back, so that the next access finds the rule broken.
struct BrokenRule {
  const char* Name;
  void (*Break)(Uart8250& chip);
  const char* Assertion;
};

void PrintTo(const BrokenRule& c, std::ostream* out) { *out << c.Name; }

const BrokenRule BrokenRules[] = {
    // Data ready set without the received-data source that follows it.
    {"SourcesFollowLsr", [](Uart8250& chip) { chip.Lsr |= 0x01; },
     "the 8250's pending sources follow LSR and MSR"},
    // The transmitter's interrupt up, then disabled without the output being worked out again.
    {"OutputFollowsIer",
     [](Uart8250& chip) {
       Uart8250Write(chip, UartMcr, Out2);
       Uart8250Write(chip, UartIer, 0x02);
       chip.Ier = 0x00;
     },
     "the 8250's interrupt output follows its registers"},
    // A gate that lets IER through while OUT2 is off.
    {"GateFollowsIerAndOut2", [](Uart8250& chip) { chip.Gated = 0x0F; }, "the 8250's OUT2 gates IER"},
};

class Uart8250DeathTest : public Uart8250Test, public ::testing::WithParamInterface<BrokenRule> {};

TEST_P(Uart8250DeathTest, TheNextAccessFindsTheRuleBroken) {
  if (!InvariantsChecked) GTEST_SKIP() << InvariantsCompiledOut;
  const BrokenRule& rule = GetParam();
  rule.Break(chip);
  EXPECT_DEATH(Read(UartScratch), rule.Assertion);
}

INSTANTIATE_TEST_SUITE_P(Rules, Uart8250DeathTest, ::testing::ValuesIn(BrokenRules),
                         [](const auto& p) { return std::string(p.param.Name); });

}  // namespace
