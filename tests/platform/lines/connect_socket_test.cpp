#include "door/platform/lines/connect_socket.h"

#include <gtest/gtest.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>

#include "door/platform/lines/network_address.h"
#include "door/platform/lines/port_lines.h"
#include "door/platform/process.h"
#include "tests/support/line_io.h"
#include "tests/support/loopback_port.h"

namespace {

using namespace std::string_literals;

constexpr int PatienceMs = 5000;  // only a guard against a test that would hang

TEST(ConnectSocketTest, ConnectsToTheWaitingBbsAndPassesRawBytesBothWays) {
  WaitingPort bbs;  // the BBS's side
  ASSERT_GT(bbs.Port, 0);
  std::string error;
  const auto line = MakeConnectLineFrom(bbs.Address(), error);
  ASSERT_NE(line, nullptr) << error;
  // The connection is made before it is accepted: the kernel completes it for a listening port, so
  // the call above can return without a second thread.
  const int door = bbs.Accept(std::chrono::milliseconds(PatienceMs));
  ASSERT_GE(door, 0);
  // No telnet on this line: IAC goes out single and comes in as it was sent.
  const std::string bytes = "\xFF\xFB\x01\x1B[1;33m\xDB\r\n\0"s;
  DoorSends(*line, bytes);
  EXPECT_EQ(PeerReads(door, bytes.size(), PatienceMs), bytes);
  ASSERT_EQ(write(door, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ASSERT_TRUE(WaitReadable(line->Descriptor(), PatienceMs));
  EXPECT_EQ(DoorTakes(*line), bytes);
  EXPECT_TRUE(line->Carrier());
  close(door);
}

TEST(ConnectSocketTest, SaysWhyAnAddressCannotBeConnectedTo) {
  WaitingPort gone;
  // Taken while the port still listens, so that after the Close it names a real port that now
  // refuses.
  const std::string refused = gone.Address();
  gone.Close();  // nobody waits there any more
  const struct {
    std::string Argument;
    std::string Error;
  } cases[] = {
      {refused, "cannot connect to " + refused + ": " + std::strerror(ECONNREFUSED)},
      {"127.0.0.1", "\"127.0.0.1\" is not HOST:PORT"},
      {":2323", "\":2323\" is not HOST:PORT"},
      {"127.0.0.1:0", "port \"0\" is not a number from 1 to 65535"},
      {"127.0.0.1:srvport", "port \"srvport\" is not a number from 1 to 65535"},
      {"::1:2323", "\"::1:2323\": an IPv6 address goes in brackets, [IPv6]:PORT"},
      {"[localhost]:2323", "cannot find the address localhost: "s + gai_strerror(EAI_NONAME)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Argument);
    std::string error;
    EXPECT_EQ(MakeConnectLineFrom(c.Argument, error), nullptr);
    EXPECT_EQ(error, c.Error);
  }
}

// The program entry takes and returns nothing, so the line it gets comes back to the test through
// this global.
HostLine* Made = nullptr;
void MakeCom1() { Made = HostLineFor(1); }

// The --com1= parameter: the line, or for the sysop the reason there is none.
TEST(ConnectSocketTest, TheComParameterMakesTheLineOrKeepsTheReason) {
  WaitingPort bbs;
  ASSERT_GT(bbs.Port, 0);
  ResetHostLines();
  ProgramRun({"--com1=connect:" + bbs.Address()}, MakeCom1);
  EXPECT_NE(Made, nullptr) << HostLineFailure(1);
  EXPECT_EQ(HostLineFailure(1), "");
  EXPECT_EQ(HostLinePeer(1), bbs.Address());  // where the caller is, for the log
  const std::string address = bbs.Address();
  bbs.Close();

  ResetHostLines();
  ProgramRun({"--com1=connect:" + address}, MakeCom1);
  EXPECT_EQ(Made, nullptr);
  EXPECT_EQ(HostLineFailure(1), "COM1: connect:" + address + ": cannot connect to " + address + ": " +
                                    std::strerror(ECONNREFUSED));
  ResetHostLines();
  EXPECT_EQ(HostLinePeer(1), "");
}

// Only a TCP socket's other end is an address: a local socket, a pipe or no descriptor has none.
TEST(ConnectSocketTest, OnlyATcpSocketHasAPeerAddress) {
  int local[2], pipeEnds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, local), 0);
  ASSERT_EQ(pipe(pipeEnds), 0);
  for (const int fd : {local[0], pipeEnds[0], -1}) EXPECT_EQ(PeerAddress(fd), "") << fd;
  for (const int fd : {local[0], local[1], pipeEnds[0], pipeEnds[1]}) close(fd);
}

}  // namespace
