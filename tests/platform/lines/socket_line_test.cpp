#include "door/platform/lines/socket_line.h"
#include "door/platform/lines/line_pacing.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "door/platform/lines/telnet_line.h"
#include "tests/support/line_io.h"

namespace {

using namespace std::string_literals;

// Only a guard against a test that would hang; no case depends on how long anything takes.
constexpr int PatienceMs = 5000;

// Returns nothing because ASSERT_EQ needs a void function. A failure leaves only this helper, not
// the test that called it. An empty string passes as a write of 0 bytes.
void PeerWrites(int fd, const std::string& bytes) {
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

std::string EveryByte() {
  std::string bytes;
  for (int value = 0; value < 256; ++value) bytes.push_back(static_cast<char>(value));
  return bytes;
}

TEST(SocketLineTest, PassesEveryByteUnchangedBothWays) {
  const std::string cases[] = {"\0"s, "\xFF"s, "\xFF\xFF\0\r\n\x1A"s, "\r\n"s, "\x1B[1;33m\xDB\xB0"s,
                               EveryByte()};
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(testing::PrintToString(bytes));
    const auto fds = ConnectedPair(Pair::Unix);
    const auto line = MakeSocketLine(fds[0]);
    EXPECT_EQ(line->Descriptor(), fds[0]);
    DoorSends(*line, bytes);
    EXPECT_EQ(PeerReads(fds[1], bytes.size(), PatienceMs), bytes);
    PeerWrites(fds[1], bytes);
    EXPECT_EQ(DoorTakes(*line), bytes);
    EXPECT_TRUE(line->Carrier());
    // Only the caller's end is closed here: the line owns fds[0] and closes it when it is
    // destroyed.
    close(fds[1]);
  }
}

TEST(SocketLineTest, SendsAMegabyteWhileTheCallerReads) {
  std::string big(1 << 20, '\0');
  // The i / 251 term keeps the pattern from repeating every 256 bytes, so lost or swapped blocks
  // show. Byte 0 is 0, but byte 256 is 1792 + 1, which leaves 1.
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 251);
  const auto fds = ConnectedPair(Pair::Unix);
  auto line = MakeSocketLine(fds[0]);
  std::string received;
  // A megabyte is more than the socket is expected to buffer, so somebody has to read while
  // DoorSends is at work.
  std::thread caller([&] {
    char buffer[8192];
    for (ssize_t n; (n = recv(fds[1], buffer, sizeof buffer, 0)) > 0;) {
      received.append(buffer, static_cast<std::size_t>(n));
    }
  });
  DoorSends(*line, big);
  EXPECT_TRUE(line->Carrier());
  line.reset();  // closes the door's end: the reader sees the end after the last byte
  caller.join();
  close(fds[1]);
  EXPECT_EQ(received.size(), big.size());
  // Compared as a bool, so a failure does not print two megabytes.
  EXPECT_TRUE(received == big);
}

// Close ends both directions, ShutWrite ends only what the caller sends and leaves his socket
// open, and Reset breaks the connection off without an orderly end.
enum class HangUp { Close, ShutWrite, Reset };

// A modem's carrier drops with the line: once the socket shows the caller gone, the bytes he
// sent before and the door has not read go with him.
TEST(SocketLineTest, LosesTheCarrierAndHisUnreadBytesWhenTheCallerGoes) {
  const struct {
    const char* name;
    Pair kind;
    std::string lastBytes;
    HangUp how;
    bool leavesOutputUnread = false;  // a close then resets the connection
  } cases[] = {
      {"closes", Pair::Unix, "", HangUp::Close},
      {"types and closes", Pair::Unix, "bye\xFF\0"s, HangUp::Close},
      {"types and closes, output unread", Pair::Unix, "bye", HangUp::Close, true},
      {"shuts his side only", Pair::Unix, "x", HangUp::ShutWrite},
      {"closes over tcp", Pair::Tcp, "", HangUp::Close},
      {"types and closes over tcp", Pair::Tcp, "bye", HangUp::Close},
      {"types and closes over tcp, output unread", Pair::Tcp, "bye", HangUp::Close, true},
      {"shuts his side over tcp", Pair::Tcp, "", HangUp::ShutWrite},
      {"resets over tcp", Pair::Tcp, "", HangUp::Reset},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto fds = ConnectedPair(c.kind);
    const auto line = MakeSocketLine(fds[0]);
    if (c.leavesOutputUnread) {
      DoorSends(*line, "menu");
      // The menu must have arrived before the caller closes, or his close would find nothing
      // unread.
      ASSERT_TRUE(WaitReadable(fds[1], PatienceMs));
    }
    PeerWrites(fds[1], c.lastBytes);
    if (c.how == HangUp::Reset) {
      // Lingering switched on with a time of 0 makes the close below send a reset.
      const linger abortive{1, 0};
      setsockopt(fds[1], SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    }
    if (c.how == HangUp::ShutWrite) {
      shutdown(fds[1], SHUT_WR);
    } else {
      close(fds[1]);
    }
    // Waits until the hang-up has reached the door's side, so that the checks don't race with TCP.
    // Errors and full hang-ups wake poll too, without being asked for.
    pollfd gone{fds[0], POLLRDHUP, 0};
    ASSERT_EQ(poll(&gone, 1, PatienceMs), 1) << "the socket never showed the hang-up";
    // Asked before anything is read: the line must see the end behind bytes still queued. In the
    // "types and closes" cases these are then lost, and DoorTakes gives "".
    EXPECT_FALSE(line->Carrier());
    EXPECT_EQ(DoorTakes(*line), "");
    EXPECT_EQ(line->Descriptor(), -1);
    // Gone means every byte is taken and dropped: a megabyte must not wait for the caller,
    // who (having only shut his side) may never read again.
    DoorSends(*line, std::string(1 << 20, 'x'));
    EXPECT_TRUE(line->ReadyToSend());
    EXPECT_FALSE(line->Carrier());
    // In the other cases this descriptor is closed already, and its number may belong to something
    // else by now.
    if (c.how == HangUp::ShutWrite) close(fds[1]);
  }
}

TEST(SocketLineTest, SendingToACallerWhoLeftEndsTheCarrierWithoutSigpipe) {
  std::signal(SIGPIPE, SIG_DFL);  // a write to the closed socket would end this test program
  for (const Pair kind : {Pair::Unix, Pair::Tcp}) {
    SCOPED_TRACE(kind == Pair::Unix ? "unix" : "tcp");
    const auto fds = ConnectedPair(kind);
    const auto line = MakeSocketLine(fds[0]);
    close(fds[1]);
    DoorSends(*line, std::string(1 << 20, 'x'));
    // The first send runs into the closed socket. This one meets a line that should already be
    // gone and must be dropped quietly.
    DoorSends(*line, "more");
    EXPECT_FALSE(line->Carrier());
    EXPECT_EQ(line->Descriptor(), -1);
  }
}

// The emulated chip asks through its shortcuts (LineCarrier, LineTakesByte): what they answer
// must be what the line's own calls answer, also across a quiet idle wait and a hang-up.
// Woken from quiet, the line looks at the next question that reaches it; a pacer lets at
// most a stride of questions (1024) go by unlooked.
bool ChipSeesTheCarrierGo(HostLine& line) {
  for (int asked = 0; asked < 2048; ++asked) {
    if (!LineCarrier(line)) return true;
  }
  return false;
}

TEST(SocketLineTest, TheChipsShortcutsAnswerAsTheLineWould) {
  const struct {
    const char* name;
    bool quietBeforeHangUp;  // the chip asked while an idle wait had found the socket quiet
  } cases[] = {{"asked all along", false}, {"asked while quiet, then woken", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto fds = ConnectedPair(Pair::Unix);
    const auto line = MakeSocketLine(fds[0]);
    // More than a chunk byte by byte: the bytes the chip gathers itself and those the line
    // takes in its own Send reach the caller in order, and each moves the output's count.
    std::string bytes(3 * OutputGather::Chunk + 5, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13 + i / 256);
    for (const char byte : bytes) {
      const std::uint64_t before = line->OutputChanges();
      ASSERT_TRUE(LineTakesByte(*line, static_cast<std::uint8_t>(byte)));
      ASSERT_NE(line->OutputChanges(), before);
    }
    EXPECT_TRUE(line->Sending());
    line->Flush();
    EXPECT_TRUE(PeerReads(fds[1], bytes.size(), PatienceMs) == bytes);

    for (int i = 0; i < 3000; ++i) ASSERT_TRUE(LineCarrier(*line));
    if (c.quietBeforeHangUp) {
      line->SetQuiet(true);
      EXPECT_TRUE(line->Carrier());  // answered while quiet: the chip may answer on its own
      EXPECT_TRUE(LineCarrier(*line));
    }
    close(fds[1]);
    pollfd gone{fds[0], POLLRDHUP, 0};
    ASSERT_EQ(poll(&gone, 1, PatienceMs), 1) << "the socket never showed the hang-up";
    line->SetQuiet(false);
    EXPECT_TRUE(ChipSeesTheCarrierGo(*line));
    EXPECT_FALSE(line->Carrier());
    // Gone: what the chip sends is taken and dropped.
    EXPECT_TRUE(LineTakesByte(*line, 'x'));
    EXPECT_FALSE(line->Sending());
  }
}

TEST(SocketLineTest, FactoriesRefuseWhatIsNoOpenSocket) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  int closedFds[2];
  ASSERT_EQ(pipe(closedFds), 0);
  close(closedFds[0]);
  close(closedFds[1]);
  const std::string pipeEnd = std::to_string(pipeFds[0]);
  const std::string closedEnd = std::to_string(closedFds[0]);
  // The number must be the whole argument: a lenient parser would take 3 from "3x" or " 3".
  // 99999999999 does not fit a 32-bit int. The last two are proper numbers, one of an open pipe
  // and one of nothing open.
  const struct {
    std::string argument;
    std::string error;
  } cases[] = {
      {"abc", "\"abc\" is not a descriptor number"},
      {"", "\"\" is not a descriptor number"},
      {"-1", "\"-1\" is not a descriptor number"},
      {"3x", "\"3x\" is not a descriptor number"},
      {" 3", "\" 3\" is not a descriptor number"},
      {"99999999999", "\"99999999999\" is not a descriptor number"},
      {pipeEnd, "descriptor " + pipeEnd + " is not an open socket"},
      {closedEnd, "descriptor " + closedEnd + " is not an open socket"},
  };
  const struct {
    const char* name;
    std::unique_ptr<HostLine> (*make)(const std::string&, std::string&);
  } factories[] = {{"socket", MakeSocketLineFrom}, {"telnet", MakeTelnetLineFrom}};
  for (const auto& factory : factories) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(factory.name) + ":" + c.argument);
      std::string error;
      EXPECT_EQ(factory.make(c.argument, error), nullptr);
      EXPECT_EQ(error, c.error);
    }
    const auto fds = ConnectedPair(Pair::Unix);
    std::string error;
    EXPECT_NE(factory.make(std::to_string(fds[0]), error), nullptr) << factory.name;
    EXPECT_EQ(error, "");
    // The pair may have been given the numbers freed from closedFds. Both ends must be closed
    // again before the next factory runs, or closedEnd could name an open socket. The line made
    // above closed fds[0] when it was destroyed.
    close(fds[1]);
  }
  close(pipeFds[0]);
  close(pipeFds[1]);
}

}  // namespace
