#include "door/platform/machine/pic_8259.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "tests/support/broken_invariant.h"

namespace {

TEST(Pic8259, StartsAsTheBiosLeavesIt) {
  Pic8259 pic;
  pic.Imr = 0;
  pic.Irr = 0x10;
  pic.Isr = 0x08;
  Pic8259Reset(pic);
  EXPECT_EQ(Pic8259Read(pic, 1), 0xB8);
  EXPECT_EQ(Pic8259Read(pic, 0), 0x00);
  EXPECT_EQ(pic.Isr, 0x00);
}

TEST(Pic8259, PendingFollowsMaskPriorityAndService) {
  struct Case {
    std::uint8_t Imr, Irr, Isr;
    int Pending;
  };
  const Case cases[] = {
      {0xB8, 0x10, 0x00, -1},  // IRQ 4 masked
      {0xA8, 0x10, 0x00, 4},   //   and let through
      {0xA0, 0x18, 0x00, 3},   // IRQ 3 before IRQ 4
      {0xA8, 0x18, 0x00, 4},   // IRQ 3 masked: IRQ 4 goes
      {0xA0, 0x10, 0x10, -1},  // no second IRQ 4 while one is in service
      {0xA0, 0x10, 0x08, -1},  // IRQ 3 in service holds IRQ 4 back
      {0xA0, 0x08, 0x10, 3},   // IRQ 3 may break in on IRQ 4
      {0xA0, 0x10, 0x80, 4},   // service of a lower priority holds nothing back
      {0x00, 0x00, 0x00, -1},
  };
  for (const Case& c : cases) {
    const Pic8259 pic{c.Imr, c.Irr, c.Isr, 0};
    EXPECT_EQ(Pic8259Pending(pic), c.Pending)
        << "IMR " << int{c.Imr} << " IRR " << int{c.Irr} << " ISR " << int{c.Isr};
  }
}

TEST(Pic8259, OnlyARisingEdgeLatchesARequest) {
  Pic8259 pic;
  Pic8259Write(pic, 1, 0xA8);
  Pic8259SetInput(pic, 4, true);
  EXPECT_EQ(Pic8259Read(pic, 0), 0x10);
  Pic8259Acknowledge(pic, 4);
  EXPECT_EQ(Pic8259Read(pic, 0), 0x00);
  Pic8259Write(pic, 0, 0x20);
  Pic8259SetInput(pic, 4, true);  // still high: no new edge
  EXPECT_EQ(Pic8259Pending(pic), -1);
  Pic8259SetInput(pic, 4, false);
  Pic8259SetInput(pic, 4, true);
  EXPECT_EQ(Pic8259Pending(pic), 4);
}

TEST(Pic8259, MaskedRequestWaitsForTheUnmask) {
  Pic8259 pic;
  Pic8259SetInput(pic, 3, true);
  Pic8259SetInput(pic, 3, false);
  EXPECT_EQ(Pic8259Pending(pic), -1);
  Pic8259Write(pic, 1, 0xB0);
  EXPECT_EQ(Pic8259Read(pic, 1), 0xB0);
  EXPECT_EQ(Pic8259Pending(pic), 3);
}

TEST(Pic8259, CommandsEndTheRightService) {
  struct Case {
    std::uint8_t Isr, Command, IsrAfter;
  };
  const Case cases[] = {
      {0x18, 0x20, 0x10},  // non-specific EOI ends the highest priority
      {0x10, 0x20, 0x00}, {0x81, 0x20, 0x80}, {0x00, 0x20, 0x00},
      {0x18, 0x64, 0x08},  // specific EOI for IRQ 4
      {0x18, 0x11, 0x18},  // ICW1 is ignored
      {0x18, 0x0B, 0x18},  // so is OCW3
  };
  for (const Case& c : cases) {
    Pic8259 pic;
    pic.Isr = c.Isr;
    Pic8259Write(pic, 0, c.Command);
    EXPECT_EQ(pic.Isr, c.IsrAfter) << int{c.Isr} << " " << int{c.Command};
    EXPECT_EQ(pic.Imr, 0xB8);
  }
}

TEST(Pic8259, ServiceInOrderOfPriority) {
  Pic8259 pic;
  Pic8259Write(pic, 1, 0xA0);
  Pic8259SetInput(pic, 4, true);
  Pic8259SetInput(pic, 3, true);
  int served[2] = {-1, -1};
  for (int& irq : served) {
    irq = Pic8259Pending(pic);
    ASSERT_GE(irq, 0);
    Pic8259Acknowledge(pic, irq);
    EXPECT_EQ(Pic8259Pending(pic), -1);
    Pic8259Write(pic, 0, 0x20);
  }
  EXPECT_EQ(served[0], 3);
  EXPECT_EQ(served[1], 4);
}

}  // namespace

namespace {

// The quick question asked after every port access agrees with the full priority scan.
TEST(Pic8259, AskingAgreesWithPendingForEveryRequestAndServiceState) {
  Pic8259 pic;
  for (const unsigned imr : {0x00u, 0xB8u, 0xE7u, 0xFFu}) {
    for (unsigned irr = 0; irr < 256; ++irr) {
      for (unsigned isr = 0; isr < 256; ++isr) {
        pic.Imr = static_cast<std::uint8_t>(imr);
        pic.Irr = static_cast<std::uint8_t>(irr);
        pic.Isr = static_cast<std::uint8_t>(isr);
        ASSERT_EQ(Pic8259Asking(pic), Pic8259Pending(pic) >= 0) << imr << " " << irr << " " << isr;
      }
    }
  }
}

// The CPU taking a request the controller does not name (nothing is latched here) would run
// a handler for an interrupt that never came: the sanitizer build asserts it.
TEST(Pic8259DeathTest, AcknowledgingARequestTheControllerDoesNotName) {
  if (!InvariantsChecked) GTEST_SKIP() << InvariantsCompiledOut;
  Pic8259 pic;
  Pic8259Write(pic, 1, 0x00);
  EXPECT_DEATH(Pic8259Acknowledge(pic, 4), "the CPU acknowledges the request the 8259 names");
}

}  // namespace
