// The tty line on a pseudo-terminal the test opens: the master plays the caller's modem,
// the slave is the device the line opens by name.

#include "door/platform/lines/tty_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "door/platform/lines/port_lines.h"
#include "door/platform/process.h"

namespace fs = std::filesystem;

namespace {

constexpr int PatienceMs = 5000;  // bounds every wait for the pty, so a fault fails, not hangs

const std::uint8_t* Bytes(const std::string& text) {
  return reinterpret_cast<const std::uint8_t*>(text.data());
}

class TtyLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&Master, &Slave, nullptr, nullptr, nullptr), 0);
    Device = ttyname(Slave);
    // A device as a BBS may leave it: line mode, echo, and a hang-up when it is closed.
    termios cooked{};
    ASSERT_EQ(tcgetattr(Slave, &cooked), 0);
    cooked.c_cflag |= HUPCL;
    cooked.c_lflag |= ECHO | ICANON | ISIG;
    cooked.c_oflag |= OPOST | ONLCR;
    cooked.c_iflag |= ICRNL | IXON;
    ASSERT_EQ(tcsetattr(Slave, TCSANOW, &cooked), 0);
    std::string error;
    Line = MakeTtyLine(Device, error);
    ASSERT_NE(Line, nullptr) << error;
  }
  void TearDown() override {
    Line.reset();
    HangUp();
    close(Slave);
  }
  void HangUp() {
    if (Master >= 0) close(Master);
    Master = -1;
  }

  termios Settings() const {
    termios settings{};
    EXPECT_EQ(tcgetattr(Slave, &settings), 0);
    return settings;
  }

  // What reaches the caller, until the text ends with `end` (or the pty stays quiet).
  std::string ReadFromMasterUntil(const std::string& end) const {
    std::string got;
    while (!got.ends_with(end)) {
      pollfd p{Master, POLLIN, 0};
      if (poll(&p, 1, PatienceMs) <= 0) break;
      char buffer[4096];
      const ssize_t n = read(Master, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }

  // What the line takes from the caller, until count bytes have come.
  std::string ReceiveOnLine(std::size_t count) const {
    std::string got;
    while (got.size() < count) {
      pollfd p{Line->Descriptor(), POLLIN, 0};
      if (poll(&p, 1, PatienceMs) <= 0) break;
      std::uint8_t buffer[256];
      const std::size_t n = Line->Receive(buffer, sizeof buffer);
      if (n == 0) break;
      got.append(reinterpret_cast<const char*>(buffer), n);
    }
    return got;
  }

  int Master = -1, Slave = -1;
  std::string Device;
  std::unique_ptr<HostLine> Line;
};

// ---- Bytes both ways ----

struct BytesCase {
  const char* Name;
  std::string Bytes;
};

class TtyLineBytes : public TtyLineTest, public ::testing::WithParamInterface<BytesCase> {};

// The caller's bytes come back to the caller through the door: whatever a cooked device would
// echo, translate or swallow shows up as extra, missing or changed bytes before the marker.
TEST_P(TtyLineBytes, PassUnchangedBothWaysWithoutEcho) {
  const std::string& bytes = GetParam().Bytes;
  ASSERT_EQ(write(Master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  const std::string received = ReceiveOnLine(bytes.size());
  EXPECT_EQ(received, bytes);

  const std::string marker = "#end";
  Line->Send(Bytes(received), received.size());
  Line->Send(Bytes(marker), marker.size());
  EXPECT_EQ(ReadFromMasterUntil(marker), bytes + marker);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TtyLineBytes,
    ::testing::Values(BytesCase{"NulAndFF", std::string("\x00\xFF\x00", 3)},
                      BytesCase{"LineEnds", "\r\n\r\r\n\n"},
                      // interrupt, suspend, end of file, XON, XOFF, erase, quit, backspace
                      BytesCase{"ControlKeys", "\x03\x1A\x04\x11\x13\x7F\x1C\x08"},
                      BytesCase{"HighBytes", "\x80\xB0\xDB\xFE"},
                      BytesCase{"AnsiSequence", "\x1B[1;37mA\x1B[0m\r\n"}),
    [](const auto& row) { return std::string(row.param.Name); });

// ---- Settings ----

TEST_F(TtyLineTest, OpensTheDeviceRawEightBitsWithoutHangUpOnClose) {
  const termios s = Settings();
  struct Flag {
    const char* Name;
    tcflag_t Field, Bit;
    bool On;
  };
  const Flag flags[] = {
      {"ECHO", s.c_lflag, ECHO, false},     {"ICANON", s.c_lflag, ICANON, false},
      {"ISIG", s.c_lflag, ISIG, false},     {"IEXTEN", s.c_lflag, IEXTEN, false},
      {"ICRNL", s.c_iflag, ICRNL, false},   {"IXON", s.c_iflag, IXON, false},
      {"ISTRIP", s.c_iflag, ISTRIP, false}, {"OPOST", s.c_oflag, OPOST, false},
      {"PARENB", s.c_cflag, PARENB, false}, {"CSTOPB", s.c_cflag, CSTOPB, false},
      {"HUPCL", s.c_cflag, HUPCL, false},   {"CREAD", s.c_cflag, CREAD, true},
  };
  for (const Flag& flag : flags) EXPECT_EQ((flag.Field & flag.Bit) != 0, flag.On) << flag.Name;
  EXPECT_EQ(s.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_EQ(s.c_cc[VMIN], 1);
  EXPECT_EQ(s.c_cc[VTIME], 0);
}

// ---- Speed ----

struct SpeedCase {
  std::uint32_t BitsPerSecond;
  speed_t Expected;
};

class TtyLineSpeed : public TtyLineTest, public ::testing::WithParamInterface<SpeedCase> {};

constexpr speed_t SpeedBefore = B300;  // set first: what a request that changes nothing leaves

TEST_P(TtyLineSpeed, ProgramsTheNearestStandardSpeedAtOrBelow) {
  Line->SetSpeed(300);
  Line->SetSpeed(GetParam().BitsPerSecond);
  const termios settings = Settings();
  EXPECT_EQ(cfgetospeed(&settings), GetParam().Expected);
  EXPECT_EQ(cfgetispeed(&settings), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TtyLineSpeed,
    ::testing::Values(
        // the standard speeds as they are
        SpeedCase{50, B50}, SpeedCase{75, B75}, SpeedCase{110, B110}, SpeedCase{134, B134},
        SpeedCase{150, B150}, SpeedCase{200, B200}, SpeedCase{600, B600}, SpeedCase{1200, B1200},
        SpeedCase{1800, B1800}, SpeedCase{2400, B2400}, SpeedCase{4800, B4800},
        SpeedCase{9600, B9600}, SpeedCase{19200, B19200}, SpeedCase{38400, B38400},
        SpeedCase{57600, B57600}, SpeedCase{115200, B115200},
        // others run at the standard speed below them: 115200 over divisors 5 and 7, modem rates
        SpeedCase{14400, B9600}, SpeedCase{23040, B19200}, SpeedCase{16457, B9600},
        SpeedCase{28800, B19200}, SpeedCase{2399, B1800}, SpeedCase{230400, B115200},
        // nothing below 50: the speed stays (B0 would hang the line up)
        SpeedCase{49, SpeedBefore}, SpeedCase{0, SpeedBefore}),
    [](const auto& row) { return std::to_string(row.param.BitsPerSecond); });

// ---- Carrier ----

TEST_F(TtyLineTest, CarrierIsOnWhileTheCallerHoldsTheOtherSide) {
  EXPECT_TRUE(Line->Carrier());
  EXPECT_GE(Line->Descriptor(), 0);
  EXPECT_TRUE(Line->ReadyToSend());
  std::uint8_t byte = 0;
  EXPECT_EQ(Line->Receive(&byte, 1), 0u) << "nothing typed: nothing received, no waiting";
  EXPECT_TRUE(Line->Carrier()) << "an empty line is no hang-up";
}

// Whichever the door does first after the caller hangs up, it finds the carrier gone, and
// from then on nothing about the line can make it wait.
enum class FirstUse { AskCarrier, Receive, Send };

class TtyLineHangUp : public TtyLineTest, public ::testing::WithParamInterface<FirstUse> {};

TEST_P(TtyLineHangUp, IsNoticedAndNothingWaitsAfterIt) {
  HangUp();
  std::uint8_t byte = 'x';
  switch (GetParam()) {
    case FirstUse::AskCarrier: EXPECT_FALSE(Line->Carrier()); break;
    case FirstUse::Receive: EXPECT_EQ(Line->Receive(&byte, 1), 0u); break;
    case FirstUse::Send: Line->Send(&byte, 1); break;
  }
  EXPECT_EQ(Line->Descriptor(), -1) << "the idle wait would keep waking on a dead descriptor";
  EXPECT_FALSE(Line->Carrier());
  EXPECT_TRUE(Line->ReadyToSend());
  EXPECT_FALSE(Line->Sending());
  EXPECT_EQ(Line->Receive(&byte, 1), 0u);
  // Far more than the pty holds: a line that still tried to deliver it would never return.
  const std::string flood(1 << 20, 'A');
  Line->Send(Bytes(flood), flood.size());
  Line->SetSpeed(2400);
  EXPECT_FALSE(Line->Carrier());
}

std::string FirstUseName(const ::testing::TestParamInfo<FirstUse>& row) {
  switch (row.param) {
    case FirstUse::AskCarrier: return "AskCarrier";
    case FirstUse::Receive: return "Receive";
    case FirstUse::Send: return "Send";
  }
  return "Unknown";
}

INSTANTIATE_TEST_SUITE_P(Table, TtyLineHangUp,
                         ::testing::Values(FirstUse::AskCarrier, FirstUse::Receive, FirstUse::Send),
                         FirstUseName);

// ---- A full device ----

TEST_F(TtyLineTest, AFullDeviceIsNotReadyAndSendWaitsForRoomInsteadOfDroppingBytes) {
  // Fill the device from the test's own descriptor until it takes no more.
  ASSERT_EQ(fcntl(Slave, F_SETFL, fcntl(Slave, F_GETFL) | O_NONBLOCK), 0);
  std::string filler;
  const std::string block(1024, '.');
  for (;;) {
    const ssize_t n = write(Slave, block.data(), block.size());
    if (n <= 0) break;
    filler.append(block, 0, static_cast<std::size_t>(n));
  }
  ASSERT_FALSE(filler.empty());
  EXPECT_FALSE(Line->ReadyToSend());

  std::string message;
  for (int i = 0; message.size() < 200000; ++i) message += std::to_string(i) + ',';
  message += "#end";
  std::string caller;
  std::thread reader([&] { caller = ReadFromMasterUntil("#end"); });
  Line->Send(Bytes(message), message.size());
  reader.join();
  EXPECT_EQ(caller.size(), filler.size() + message.size());
  EXPECT_TRUE(caller == filler + message) << "bytes were lost or reordered";

  pollfd p{Line->Descriptor(), POLLOUT, 0};
  ASSERT_EQ(poll(&p, 1, PatienceMs), 1);
  EXPECT_TRUE(Line->ReadyToSend());
  EXPECT_TRUE(Line->Carrier());
}

// A stopped display while the caller is behind: what the device still queues is thrown
// away (the caller gets less than was written before the purge), what follows arrives.
TEST_F(TtyLineTest, PurgeDropsWhatTheDeviceStillQueues) {
  ASSERT_EQ(fcntl(Slave, F_SETFL, fcntl(Slave, F_GETFL) | O_NONBLOCK), 0);
  std::size_t queued = 0;
  const std::string block(1024, '=');
  for (ssize_t n = 1; n > 0; queued += n > 0 ? static_cast<std::size_t>(n) : 0) {
    n = write(Slave, block.data(), block.size());
  }
  ASSERT_FALSE(Line->ReadyToSend());
  Line->Purge();
  std::string caller;
  std::thread reader([&] { caller = ReadFromMasterUntil("#end"); });
  Line->Send(Bytes("#end"), 4);
  reader.join();
  ASSERT_TRUE(caller.ends_with("#end")) << caller.size();
  EXPECT_LT(caller.size() - 4, queued) << "nothing was thrown away";
  EXPECT_EQ(caller.find_first_not_of('='), caller.size() - 4) << "a purge must not garble what goes on";
}

// ---- Opening ----

TEST(TtyLineOpen, NamesWhyADeviceCannotServe) {
  const fs::path file = fs::temp_directory_path() / ("astrolux-tty-" + std::to_string(getpid()));
  std::ofstream(file) << "not a device\n";
  const fs::path directory = fs::temp_directory_path();
  struct Case {
    std::string Argument, Error;
  };
  const Case cases[] = {
      {"/nonexistent/ttyS9", "cannot open /nonexistent/ttyS9: No such file or directory"},
      {file.string(), file.string() + " is not a terminal device"},
      {"/dev/null", "/dev/null is not a terminal device"},
      {directory.string(), "cannot open " + directory.string() + ": Is a directory"},
      {"", "no device named (tty:PATH)"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(MakeTtyLineFrom(c.Argument, error), nullptr) << c.Argument;
    EXPECT_EQ(error, c.Error);
  }
  fs::remove(file);
}

// ---- The --comN= parameter ----

HostLine* Made = nullptr;
void MakeCom2() { Made = HostLineFor(2); }

TEST_F(TtyLineTest, TheComParameterMakesTheLineOrKeepsTheReasonForTheSysop) {
  struct Case {
    std::string Parameter;
    bool Made;
    std::string Message;
  };
  const Case cases[] = {
      {"tty:" + Device, true, ""},
      {"tty:/nonexistent/ttyS9",
       false, "COM2: tty:/nonexistent/ttyS9: cannot open /nonexistent/ttyS9: No such file or directory"},
      {"tty:", false, "COM2: tty:: no device named (tty:PATH)"},
  };
  for (const Case& c : cases) {
    ResetHostLines();
    Made = nullptr;
    ProgramRun({"--com2=" + c.Parameter}, MakeCom2);
    EXPECT_EQ(HostLineFailure(2), c.Message) << c.Parameter;
    ASSERT_EQ(Made != nullptr, c.Made) << c.Parameter;
    if (!Made) continue;
    const std::string text = "hello";
    Made->Send(Bytes(text), text.size());
    EXPECT_EQ(ReadFromMasterUntil(text), text);
    EXPECT_TRUE(Made->Carrier());
  }
  ResetHostLines();
}

}  // namespace
