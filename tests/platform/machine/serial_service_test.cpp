#include "door/platform/machine/serial_service.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <atomic>
#include <thread>
#include <utility>

#include "door/platform/backends.h"
#include "door/platform/lines/port_lines.h"
#include "door/platform/machine/interrupts.h"
#include "door/platform/lines/socket_line.h"
#include "tests/support/machine_clock.h"
#include "tests/support/scripted_line.h"
#include "tests/support/test_backends.h"

namespace {

// COM1 (DX = 0) has the line; waits run on the virtual clock.
class SerialServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = UseClockOnFreshMachine(clock_);
    ResetHostLines();
    SerialServiceReset();
    UseHostLine(1, &line_);
  }
  void TearDown() override {
    ResetHostLines();
    SerialServiceReset();
    UsePlatformBackends(saved_);
  }

  static Registers Call(std::uint8_t function, std::uint8_t al = 0, std::uint16_t dx = 0) {
    Registers registers;
    registers.AX = Registers::Make(function, al);
    registers.DX = dx;
    SerialService(registers);
    return registers;
  }

  ScriptedLine line_;
  TestClock clock_;
  PlatformBackends saved_{};
};

TEST_F(SerialServiceTest, InitialiseAnswersWithTheSignatureOnlyWhereThereIsALine) {
  ScriptedLine fourth;
  UseHostLine(4, &fourth);
  UseHostLine(2, nullptr);
  const struct {
    std::uint16_t dx;
    bool answers;
  } cases[] = {{0, true}, {3, true}, {1, false}, {4, false}, {0xFFFF, false}};
  for (const auto& c : cases) {
    Registers registers;
    registers.AX = 0x0400;
    registers.BX = 0x1234;
    registers.DX = c.dx;
    SerialService(registers);
    if (c.answers) {
      EXPECT_EQ(registers.AX, 0x1954) << c.dx;
      EXPECT_EQ(registers.BH(), 5) << c.dx;
      EXPECT_EQ(registers.BL(), 0x19) << c.dx;
    } else {
      EXPECT_EQ(registers.AX, 0x0400) << c.dx;
      EXPECT_EQ(registers.BX, 0x1234) << c.dx;
    }
  }
}

TEST_F(SerialServiceTest, BytesGoOutInOrderAndComeInInOrder) {
  for (char c : std::string("AT\x00\xFF", 4)) Call(0x01, static_cast<std::uint8_t>(c));
  EXPECT_EQ(line_.Sent, std::string("AT\x00\xFF", 4));

  line_.Type(std::string("xy\x00z", 4));
  std::string received;
  for (int i = 0; i < 4; ++i) {
    const Registers r = Call(0x02);
    EXPECT_EQ(r.AH(), 0) << i;
    received.push_back(static_cast<char>(r.AL()));
  }
  EXPECT_EQ(received, std::string("xy\x00z", 4));
}

TEST_F(SerialServiceTest, StatusReportsDataWithoutLosingIt) {
  line_.Type("ab");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Call(0x03).AH() & 0x01, 0x01) << i;
  EXPECT_EQ(Call(0x02).AL(), 'a');
  EXPECT_EQ(Call(0x03).AH() & 0x01, 0x01);
  EXPECT_EQ(Call(0x02).AL(), 'b');
  EXPECT_EQ(Call(0x03).AH() & 0x01, 0x00);
}

TEST_F(SerialServiceTest, StatusBits) {
  const struct {
    const char* name;
    std::string incoming;
    bool carrier;
    int busyAsks, pendingSends;
    std::uint16_t ax;
  } cases[] = {
      {"Idle", "", true, 0, 0, 0x6088},
      {"DataWaiting", "q", true, 0, 0, 0x6188},
      {"LineBusy", "", true, 1, 0, 0x0088},
      {"StillSending", "", true, 0, 1, 0x2088},
      {"CarrierLost", "", false, 0, 0, 0x6008},
      {"BytesLeftAfterHangUp", "q", false, 0, 0, 0x6108},
  };
  for (const auto& c : cases) {
    ScriptedLine line;
    line.Type(c.incoming);
    line.CarrierOn = c.carrier;
    line.BusyAsks = c.busyAsks;
    line.PendingSends = c.pendingSends;
    SerialServiceReset();
    UseHostLine(1, &line);
    EXPECT_EQ(Call(0x03).AX, c.ax) << c.name;
  }
}

TEST_F(SerialServiceTest, ReceiveGivesUpOnceTheCarrierIsLost) {
  line_.Type("k");
  line_.CarrierOn = false;
  const Registers first = Call(0x02);
  EXPECT_EQ(first.AH(), 0);
  EXPECT_EQ(first.AL(), 'k');
  EXPECT_EQ(Call(0x02).AH(), 0x80);
}

// What happens on the line while receive waits: the caller types, or hangs up.
TEST_F(SerialServiceTest, ReceiveWaitsForAByteOrAHangUp) {
  const struct {
    const char* name;
    void (*duringWait)(ScriptedLine&);
    std::uint16_t ax;
  } cases[] = {
      {"Typed", [](ScriptedLine& line) { line.Type("w"); }, 0x0077},
      {"HungUp", [](ScriptedLine& line) { line.CarrierOn = false; }, 0x8000},
  };
  for (const auto& c : cases) {
    ScriptedLine line;
    UseHostLine(1, &line);
    int waits = 0;
    clock_.WhenStarved = [&] {
      if (++waits == 3) c.duringWait(line);
    };
    EXPECT_EQ(Call(0x02).AX, c.ax) << c.name;
    EXPECT_EQ(waits, 3) << c.name;
  }
  clock_.WhenStarved = nullptr;
}

TEST_F(SerialServiceTest, TransmitWaitsWhileTheLineIsBusy) {
  line_.BusyAsks = 3;
  Call(0x01, 'Q');
  EXPECT_EQ(line_.BusyAsks, 0);
  EXPECT_EQ(line_.Sent, "Q");
}

// 19h takes the block whole while the line takes bytes, none while it is busy (the caller
// then waits with 01h), and drops it where no caller is there to get it.
TEST_F(SerialServiceTest, WriteBlockTakesAllOrNothingAndSaysHowMany) {
  const std::string block = "run of bytes";
  const auto write = [&](std::uint16_t dx) {
    Registers registers;
    registers.AX = Registers::Make(0x19, 0);
    registers.CX = static_cast<std::uint16_t>(block.size());
    registers.DX = dx;
    registers.EsDi = reinterpret_cast<const std::uint8_t*>(block.data());
    SerialService(registers);
    return registers.AX;
  };
  EXPECT_EQ(write(0), block.size());
  EXPECT_EQ(line_.Sent, block);
  line_.BusyAsks = 1;
  EXPECT_EQ(write(0), 0u);
  EXPECT_EQ(line_.Sent, block);
  line_.CarrierOn = false;  // a gone caller's line takes everything and drops it
  EXPECT_EQ(write(0), block.size());
  UseHostLine(2, nullptr);
  EXPECT_EQ(write(1), block.size());
}

TEST_F(SerialServiceTest, FlushWaitsWhileSendingButNotForAGoneCaller) {
  line_.PendingSends = 3;
  Call(0x08);
  EXPECT_EQ(line_.PendingSends, 0);

  line_.PendingSends = 1000;
  line_.CarrierOn = false;
  Call(0x08);
  EXPECT_GT(line_.PendingSends, 0);
}

TEST_F(SerialServiceTest, LineCodesProgramTheirSpeed) {
  const std::pair<std::uint8_t, std::uint32_t> cases[] = {
      {0x43, 300},   {0x83, 1200}, {0xA3, 2400},  {0xC3, 4800},
      {0xE3, 9600},  {0x03, 19200}, {0x23, 38400}, {0x63, 600},
  };
  for (const auto& [code, speed] : cases) {
    const Registers r = Call(0x00, code);
    EXPECT_EQ(line_.Speed, speed) << int{code};
    EXPECT_EQ(r.AX, 0x6088) << int{code};
  }
  EXPECT_EQ(line_.SpeedChanges, 8);
}

// A port locked at the drop file's speed keeps it whatever code comes; the lock is the
// port's own, and 0 gives the codes back their say.
TEST_F(SerialServiceTest, ALockedPortKeepsItsSpeedWhateverCodeIsAsked) {
  ScriptedLine second;
  UseHostLine(2, &second);
  SerialServiceLockSpeed(1, 57600);
  for (const std::uint8_t code : {std::uint8_t{0x03}, std::uint8_t{0x23}, std::uint8_t{0xA3}}) {
    Call(0x00, code);
    EXPECT_EQ(line_.Speed, 57600u) << int{code};
  }
  Call(0x00, 0x03, 1);
  EXPECT_EQ(second.Speed, 19200u) << "COM2 is not locked";
  SerialServiceLockSpeed(1, 0);
  Call(0x00, 0x03);
  EXPECT_EQ(line_.Speed, 19200u);
  SerialServiceLockSpeed(5, 57600);  // no such port: nothing changes, nothing breaks
  UseHostLine(2, nullptr);
}

// A DX past COM4, or a port without a line, touches no line and never waits.
TEST_F(SerialServiceTest, PortsWithoutALineAnswerAsIfTheCallerWereGone) {
  ScriptedLine others[3];
  for (int port = 2; port <= 4; ++port) UseHostLine(port, &others[port - 2]);
  UseHostLine(2, nullptr);
  line_.Type("z");
  for (std::uint16_t dx : {std::uint16_t{1}, std::uint16_t{4}, std::uint16_t{0xFFFF}}) {
    EXPECT_EQ(Call(0x00, 0xE3, dx).AX, 0x6008) << dx;
    EXPECT_EQ(Call(0x01, 'x', dx).AX, 0x6008) << dx;
    EXPECT_EQ(Call(0x02, 0, dx).AH(), 0x80) << dx;
    EXPECT_EQ(Call(0x03, 0, dx).AX, 0x6008) << dx;
    EXPECT_EQ(Call(0x08, 0, dx).AX, 0x0800) << dx;
  }
  for (const ScriptedLine* line : {&line_, &others[1], &others[2]}) {
    EXPECT_EQ(line->Sent, "");
    EXPECT_EQ(line->SpeedChanges, 0);
  }
  EXPECT_EQ(line_.Incoming.size(), 1u);
}

TEST_F(SerialServiceTest, PortsAreServedWhetherInitialisedOrNot) {
  Call(0x01, 'a');
  Call(0x04);
  Call(0x01, 'b');
  Call(0x05);
  Call(0x01, 'c');
  Call(0x09);
  EXPECT_EQ(line_.Sent, "abc");
}

TEST_F(SerialServiceTest, FunctionsItDoesNotHaveLeaveTheRegistersAlone) {
  for (std::uint8_t function : std::initializer_list<std::uint8_t>{0x06, 0x07, 0x0A, 0x18, 0x1B, 0xFF}) {
    Registers registers;
    registers.AX = Registers::Make(function, 0x5A);
    registers.BX = 0x1111;
    registers.CX = 0x2222;
    SerialService(registers);
    EXPECT_EQ(registers.AX, Registers::Make(function, 0x5A)) << int{function};
    EXPECT_EQ(registers.BX, 0x1111) << int{function};
    EXPECT_EQ(registers.CX, 0x2222) << int{function};
    EXPECT_EQ(registers.DX, 0) << int{function};
  }
}

TEST_F(SerialServiceTest, ResetForgetsReceivedBytes) {
  line_.Type("ab");
  Call(0x03);
  SerialServiceReset();
  line_.CarrierOn = false;
  EXPECT_EQ(Call(0x02).AH(), 0x80);
}

// The door's first selection lets go of COM1 whatever port the caller is on: that must not
// start COM1's line (standard I/O by default), whose input the idle wait would then watch.
TEST_F(SerialServiceTest, LettingGoOfAPortStartsNoLineForIt) {
  ResetHostLines();
  Call(0x05, 0, 1);
  int descriptors[4];
  EXPECT_EQ(HostLineDescriptors(descriptors, 4), 0);
}

// A line that gathers output: what a purge throws away never reaches the caller, and what
// is sent after it does.
TEST_F(SerialServiceTest, PurgeDropsTheOutputTheLineStillGathers) {
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
  std::unique_ptr<HostLine> socketLine = MakeSocketLine(ends[0]);
  UseHostLine(2, socketLine.get());
  for (const char c : std::string("stopped picture")) Call(0x01, static_cast<std::uint8_t>(c), 1);
  Call(0x09, 0, 1);
  Call(0x01, 'x', 1);
  Call(0x08, 0, 1);
  char got[64] = {};
  const ssize_t n = recv(ends[1], got, sizeof got, MSG_DONTWAIT);
  EXPECT_EQ(std::string(got, n > 0 ? static_cast<std::size_t>(n) : 0), "x");
  UseHostLine(2, nullptr);
  close(ends[1]);
}

// The status keeps the line's output state only until the line says it moved: over a real
// socket line it follows a byte gathered, the flush, a socket that fills, the caller reading,
// his hang-up, and a new line put behind the port.
TEST_F(SerialServiceTest, StatusFollowsALineThatSaysWhenItsOutputMoved) {
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
  std::unique_ptr<HostLine> socketLine = MakeSocketLine(ends[0]);
  UseHostLine(2, socketLine.get());
  const auto status = [] { return Call(0x03, 0, 1).AX; };
  EXPECT_EQ(status(), 0x6088) << "idle";
  Call(0x01, 'a', 1);
  EXPECT_EQ(status(), 0x2088) << "gathered, not gone";
  HostLinesFlush();
  EXPECT_EQ(status(), 0x6088) << "flushed";
  const std::string block(4096, 'b');
  Registers write;
  write.EsDi = reinterpret_cast<const std::uint8_t*>(block.data());
  for (int i = 0; i < 1000 && (status() & 0x2000) != 0; ++i) {
    write.AX = Registers::Make(0x19, 0);
    write.CX = static_cast<std::uint16_t>(block.size());
    write.DX = 1;
    SerialService(write);
  }
  EXPECT_EQ(status(), 0x0088) << "the socket and the gather full";
  {
    // The caller reads on his own while the line hands on all it holds, more than one read
    // of his takes.
    std::atomic<bool> done{false};
    std::thread caller([&] {
      char sink[65536];
      while (!done) {
        if (recv(ends[1], sink, sizeof sink, MSG_DONTWAIT) <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      while (recv(ends[1], sink, sizeof sink, MSG_DONTWAIT) > 0) {
      }
    });
    HostLinesFlush();
    done = true;
    caller.join();
  }
  EXPECT_EQ(status(), 0x6088) << "the caller read it all";
  close(ends[1]);
  for (int i = 0; i < 100 && (status() & 0x80) != 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(status() & 0x80, 0) << "hung up";
  ScriptedLine busy;
  busy.BusyAsks = 1;
  UseHostLine(2, &busy);
  EXPECT_EQ(status(), 0x0088) << "another line behind the port";
  UseHostLine(2, nullptr);
}

}  // namespace
