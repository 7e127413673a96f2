/*
 * Checks which registers the FOSSIL layer hands to interrupt 14h and what it makes of the answers.
 * The fixture points FossilInterrupt at a recorder that stores a copy of the register block and
 * then lets SerialService answer it, so a test sees both the call made and its effect on a
 * scripted line. ExpectCalls compares the recording with a table of wanted registers. The
 * recording, the hook and the port index are globals, so SetUp gives them known values, and a test
 * with several steps clears the recording between them.
 */
#include "comm/fossil.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "door/platform/lines/port_lines.h"
#include "door/platform/machine/serial_service.h"
#include "tests/support/scripted_line.h"

namespace {

// Every register block handed to interrupt 14h, as it was before the service answered.
std::vector<Registers> Interrupts;

void RecordingInterrupt(Registers& registers) {
  // The copy must come first, because the service answers in the same block and would overwrite
  // the request.
  Interrupts.push_back(registers);
  SerialService(registers);
}

// What a call must pass: AH and DX always, AL and BX where they carry meaning.
struct Expected {
  std::uint8_t AH;
  std::uint16_t DX;
  // An empty optional leaves the register uncompared: {0x04, 2, std::nullopt, 0} ignores AL but
  // wants BX to be 0.
  std::optional<std::uint8_t> AL = std::nullopt;
  std::optional<std::uint16_t> BX = std::nullopt;
};

void ExpectCalls(const std::vector<Expected>& expected, const char* name) {
  // A wrong count leaves this function, so the loop cannot index past the recording; the calling
  // test goes on.
  ASSERT_EQ(Interrupts.size(), expected.size()) << name;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const Registers& got = Interrupts[i];
    const Expected& want = expected[i];
    EXPECT_EQ(got.AH(), want.AH) << name << " call " << i;
    EXPECT_EQ(got.DX, want.DX) << name << " call " << i;
    if (want.AL) {
      EXPECT_EQ(got.AL(), *want.AL) << name << " call " << i;
    }
    if (want.BX) {
      EXPECT_EQ(got.BX, *want.BX) << name << " call " << i;
    }
  }
}

// COM3 (port index 2) has the line unless a test takes it away.
class FossilTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetHostLines();
    SerialServiceReset();
    // Host lines count from 1 and FossilPortIndex from 0, so 3 here and 2 below are the same COM3.
    UseHostLine(3, &line_);
    FossilPortIndex = 2;
    FossilInterrupt = RecordingInterrupt;
    Interrupts.clear();
  }
  void TearDown() override {
    FossilInterrupt = SerialService;
    FossilPortIndex = 0;
    ResetHostLines();
    SerialServiceReset();
  }

  ScriptedLine line_;
};

TEST_F(FossilTest, SpeedCodes) {
  // The top three bits of the code are the rate and the low five stay 00011, which is 8N1: 2400
  // gives 101 00011, or A3h. Speeds without a code of their own here, such as 600, 38400 and 0,
  // get 03h like 19200.
  const std::pair<std::uint16_t, std::uint8_t> cases[] = {
      {300, 0x43},   {1200, 0x83}, {2400, 0xA3},  {4800, 0xC3}, {9600, 0xE3},
      {19200, 0x03}, {19201, 0x03}, {38400, 0x03}, {0, 0x03},    {600, 0x03},
  };
  for (const auto& [speed, code] : cases) {
    Interrupts.clear();
    FossilSetSpeed(speed);
    ExpectCalls({{0x00, 2, code}}, std::to_string(speed).c_str());
  }
}

// The Ops entries are given port 3 and must still pass DX 2. Data ready and carrier are the same
// call, 03h, and differ only in the bit read from its answer.
TEST_F(FossilTest, EachOperationPassesItsRegisters) {
  const struct {
    const char* name;
    void (*run)();
    std::vector<Expected> calls;
  } cases[] = {
      {"Send", [] { FossilSend(0xB2); }, {{0x01, 2, 0xB2}}},
      {"DataReady", [] { FossilDataReady(); }, {{0x03, 2}}},
      {"Carrier", [] { FossilCarrier(); }, {{0x03, 2}}},
      {"Init", [] { FossilInit(); }, {{0x04, 2, std::nullopt, 0}}},
      {"Deinit", [] { FossilDeinit(); }, {{0x05, 2}}},
      {"FlushOutput", [] { FossilFlushOutput(); }, {{0x08, 2}}},
      {"PurgeOutput", [] { FossilPurgeOutput(); }, {{0x09, 2}}},
      {"OpsSetSpeed", [] { FossilDriverOps.SetSpeed(3, 2400); }, {{0x00, 2, 0xA3}}},
      {"OpsSendByte", [] { FossilDriverOps.SendByte(3, 'h'); }, {{0x01, 2, 'h'}}},
      {"OpsByteAvailable", [] { FossilDriverOps.ByteAvailable(3); }, {{0x03, 2}}},
      {"OpsCarrierPresent", [] { FossilDriverOps.CarrierPresent(3); }, {{0x03, 2}}},
      {"OpsFlushOutput", [] { FossilDriverOps.FlushOutput(3); }, {{0x08, 2}}},
      {"OpsPurgeOutput", [] { FossilDriverOps.PurgeOutput(3); }, {{0x09, 2}}},
      {"OpsClosePort", [] { FossilDriverOps.ClosePort(3); }, {{0x05, 2}}},
  };
  for (const auto& c : cases) {
    Interrupts.clear();
    c.run();
    ExpectCalls(c.calls, c.name);
  }
}

TEST_F(FossilTest, ReceiveWithNothingWaitingMakesOneCallAndGivesZero) {
  // 55h can only turn into 0 if the function writes the value even when it returns false.
  std::uint8_t value = 0x55;
  EXPECT_FALSE(FossilReceive(value));
  EXPECT_EQ(value, 0);
  ExpectCalls({{0x03, 2}}, "Receive");

  Interrupts.clear();
  EXPECT_EQ(FossilDriverOps.ReceiveByte(3), 0);
  ExpectCalls({{0x03, 2}}, "OpsReceiveByte");
}

TEST_F(FossilTest, ReceiveWithDataAsksStatusThenTakesTheByte) {
  // The explicit length keeps the NUL, which would otherwise end the string after "r".
  line_.Type(std::string("r\x00", 2));
  std::uint8_t value = 0;
  EXPECT_TRUE(FossilReceive(value));
  EXPECT_EQ(value, 'r');
  ExpectCalls({{0x03, 2}, {0x02, 2}}, "Receive");

  Interrupts.clear();
  value = 0x55;
  EXPECT_TRUE(FossilReceive(value));  // a received 0 is still a byte
  EXPECT_EQ(value, 0);
  ExpectCalls({{0x03, 2}, {0x02, 2}}, "ReceiveZero");
}

// The two bits are independent: a byte that came before the hang-up still counts as ready without
// carrier.
TEST_F(FossilTest, StatusQuestionsReadTheirBits) {
  const struct {
    const char* name;
    std::string incoming;
    bool carrier;
    bool dataReady;
  } cases[] = {
      {"Quiet", "", true, false},
      {"ByteWaiting", "x", true, true},
      {"HungUp", "", false, false},
      {"HungUpWithByteLeft", "x", false, true},
  };
  for (const auto& c : cases) {
    ScriptedLine line;
    line.Type(c.incoming);
    line.CarrierOn = c.carrier;
    SerialServiceReset();
    UseHostLine(3, &line);
    EXPECT_EQ(FossilDataReady(), c.dataReady) << c.name;
    EXPECT_EQ(FossilCarrier(), c.carrier) << c.name;
    EXPECT_EQ(FossilDriverOps.ByteAvailable(3), c.dataReady) << c.name;
    EXPECT_EQ(FossilDriverOps.CarrierPresent(3), c.carrier) << c.name;
  }
}

TEST_F(FossilTest, InitIsTrueOnlyWhenTheDriverAnswersWithItsSignature) {
  EXPECT_TRUE(FossilInit());
  UseHostLine(3, nullptr);
  // With no line on the port the signature is missing, and that is what makes Init false.
  EXPECT_FALSE(FossilInit());
  FossilPortIndex = 4;  // past COM4
  EXPECT_FALSE(FossilInit());
}

// Function 05h goes out with the old index and 04h with the new one. A failed selection moves the
// index too: after port 2 is refused, the last row deinitialises DX 1, not 2.
TEST_F(FossilTest, SelectingDeinitialisesThePreviousIndexThenInitialisesTheNewOne) {
  FossilPortIndex = 0;  // as at program start
  UseHostLine(2, nullptr);
  const struct {
    std::uint16_t port;
    bool ready;
    std::vector<Expected> calls;
  } selections[] = {
      {3, true, {{0x05, 0}, {0x04, 2, std::nullopt, 0}}},
      {3, true, {{0x05, 2}, {0x04, 2, std::nullopt, 0}}},  // the same port again
      {2, false, {{0x05, 2}, {0x04, 1, std::nullopt, 0}}},
      {3, true, {{0x05, 1}, {0x04, 2, std::nullopt, 0}}},
  };
  std::uint16_t previous = 1;
  for (const auto& s : selections) {
    Interrupts.clear();
    EXPECT_EQ(FossilDriverOps.SelectPort(previous, s.port), s.ready) << s.port;
    ExpectCalls(s.calls, "SelectPort");
    EXPECT_EQ(FossilPortIndex, s.port - 1);
    previous = s.port;
  }
}

TEST_F(FossilTest, BytesReachTheLineInOrder) {
  for (char value : std::string("OK\x00\xDB", 4))
    FossilDriverOps.SendByte(3, static_cast<std::uint8_t>(value));
  EXPECT_EQ(line_.Sent, std::string("OK\x00\xDB", 4));
  FossilDriverOps.SetSpeed(3, 9600);
  EXPECT_EQ(line_.Speed, 9600u);
}

// A block goes with 19h; when the driver takes none of it (the line is busy), one byte goes
// with 01h, which waits for room, and the rest with 19h again.
TEST_F(FossilTest, BlocksGoWholeAndWaitByteByByteWhileTheLineIsBusy) {
  const std::string block = "ANSI run";
  FossilDriverOps.SendBlock(3, reinterpret_cast<const std::uint8_t*>(block.data()), block.size());
  ExpectCalls({{0x19, 2}}, "free line");
  EXPECT_EQ(Interrupts[0].CX, block.size());
  Interrupts.clear();
  // One busy answer is used up by the first 19h, which takes nothing. 'A' then goes by 01h, and
  // the second 19h carries the other 7 of the 8 bytes.
  line_.BusyAsks = 1;
  FossilDriverOps.SendBlock(3, reinterpret_cast<const std::uint8_t*>(block.data()), block.size());
  ExpectCalls({{0x19, 2}, {0x01, 2, 'A'}, {0x19, 2}}, "busy line");
  EXPECT_EQ(Interrupts[2].CX, block.size() - 1);
  EXPECT_EQ(line_.Sent, block + block);
}

}  // namespace
