#include "door/platform/lines/listen_socket.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include "door/platform/lines/port_lines.h"
#include "door/platform/process.h"
#include "tests/support/line_io.h"

namespace {

using namespace std::string_literals;

// IAC WILL ECHO, IAC WILL SUPPRESS-GO-AHEAD, IAC DO SUPPRESS-GO-AHEAD, IAC WILL BINARY,
// IAC DO BINARY.
const std::string DoorOffers = "\xFF\xFB\x01\xFF\xFB\x03\xFF\xFD\x03\xFF\xFB\x00\xFF\xFD\x00"s;

sockaddr_in Loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  return address;
}

// A socket listening on 127.0.0.1:port (0: any free port), without SO_REUSEADDR.
int ListenOnLoopback(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = Loopback(port);
  // Without SO_REUSEADDR, bind fails on a port that still has a listener; the signal test relies
  // on that to find out whether the door let its socket go.
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 1) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// After a bind to port 0 the system has chosen the number, and getsockname is the way to learn it.
int PortOf(int fd) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  return ntohs(address.sin_port);
}

// A port nobody listens on: a caller must know the port, so port 0 is no use to the door.
int FreePort() {
  // The port is not reserved once the probe is closed, so ask for one just before it is used.
  const int probe = ListenOnLoopback(0);
  const int port = PortOf(probe);
  close(probe);
  return port;
}

// Gives a connected descriptor, which the user of this function closes, or -1. A failed socket is
// closed here because the dialling thread may try up to 1000 times.
int Connect(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in address = Loopback(port);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
  close(fd);
  return -1;
}

TEST(ListenSocketTest, WaitsForOneCallerAndServesHimAsTelnet) {
  const int port = FreePort();
  const std::string where = "127.0.0.1:" + std::to_string(port);
  int caller = -1;
  // The thread writes caller without a lock, so the test reads it only after the join. With 5 ms
  // between attempts it keeps trying for at least 5 seconds.
  std::thread dialling([&] {  // keeps calling until the door listens
    for (int attempt = 0; attempt < 1000 && caller < 0; ++attempt) {
      caller = Connect(port);
      if (caller < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  testing::internal::CaptureStderr();
  std::string error;
  const auto line = MakeListenLineFrom(where, error);
  const std::string told = testing::internal::GetCapturedStderr();
  // Joined before the first ASSERT: a failing ASSERT returns from the test, and destroying a
  // thread that is still joinable ends the whole program.
  dialling.join();
  ASSERT_NE(line, nullptr) << error;
  ASSERT_GE(caller, 0);
  EXPECT_EQ(told, "Waiting for a telnet caller on " + where + "\n");
  EXPECT_EQ(PeerReads(caller, DoorOffers.size(), 5000), DoorOffers);
  EXPECT_EQ(Connect(port), -1) << "the door listens on after its caller came";
  EXPECT_TRUE(line->Carrier());
  close(caller);
}

TEST(ListenSocketTest, RefusesAddressesItCannotListenOn) {
  // Kept open until the loop is over, so that the last case meets a port in use.
  const int taken = ListenOnLoopback(0);
  const std::string inUse = "127.0.0.1:" + std::to_string(PortOf(taken));
  const struct {
    std::string argument;
    std::string error;
  } cases[] = {
      {"127.0.0.1", "\"127.0.0.1\" is not HOST:PORT"},
      {"", "\"\" is not HOST:PORT"},
      {":2323", "\":2323\" is not HOST:PORT (0.0.0.0 or [::] listen on every address)"},
      {"127.0.0.1:", "port \"\" is not a number from 1 to 65535"},
      {"127.0.0.1:0", "port \"0\" is not a number from 1 to 65535"},
      {"127.0.0.1:65536", "port \"65536\" is not a number from 1 to 65535"},
      {"127.0.0.1:23x", "port \"23x\" is not a number from 1 to 65535"},
      {"127.0.0.1:telnet", "port \"telnet\" is not a number from 1 to 65535"},
      {"::1:2323", "\"::1:2323\": an IPv6 address goes in brackets, [IPv6]:PORT"},
      {"[::1:2323", "\"[::1:2323\" is not HOST:PORT ([IPv6]:PORT for an IPv6 address)"},
      {"[::1]2323", "\"[::1]2323\" is not HOST:PORT ([IPv6]:PORT for an IPv6 address)"},
      {"[]:2323", "\"[]:2323\" is not HOST:PORT (0.0.0.0 or [::] listen on every address)"},
      {"[localhost]:2323",
       "cannot find the address localhost: "s + gai_strerror(EAI_NONAME)},
      {inUse, "cannot listen on " + inUse + ": " + std::strerror(EADDRINUSE)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.argument);
    testing::internal::CaptureStderr();
    std::string error;
    // Nobody dials here, so an argument that was accepted by mistake would leave this call waiting
    // for a caller.
    EXPECT_EQ(MakeListenLineFrom(c.argument, error), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "it must not say it waits";
    EXPECT_EQ(error, c.error);
  }
  close(taken);
}

// The program's entry for the signal case: a signal comes, then the door waits for a caller.
int SignalToSend = 0;
bool GotPastTheWait = false;
void SignalThenWait() {
  // The signal is raised before the wait starts, so the wait has to notice one that has already
  // come, not just one that interrupts it.
  std::raise(SignalToSend);
  HostLineFor(1);
  GotPastTheWait = true;
}

TEST(ListenSocketTest, ATerminationSignalEndsTheWaitAndTheProgram) {
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    const int port = FreePort();
    // Drops lines left from an earlier run, so that HostLineFor(1) goes by this run's --com1=
    // parameter.
    ResetHostLines();
    SignalToSend = signal;
    GotPastTheWait = false;
    testing::internal::CaptureStderr();
    const int code = ProgramRun({"--com1=listen:127.0.0.1:" + std::to_string(port)}, SignalThenWait);
    const std::string told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 0);
    // HostLineFor must not return to the entry function: the run ends from within the wait, and
    // still with code 0.
    EXPECT_FALSE(GotPastTheWait);
    EXPECT_EQ(told, "Waiting for a telnet caller on 127.0.0.1:" + std::to_string(port) + "\n");
    const int again = ListenOnLoopback(port);
    EXPECT_GE(again, 0) << "the door kept its listening socket";
    close(again);
    ResetHostLines();
  }
}

}  // namespace
