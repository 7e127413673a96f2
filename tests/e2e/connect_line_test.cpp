// The door that calls its BBS back (--com1=connect:HOST:PORT): the BBS side here is a socket
// listening on 127.0.0.1, as ENiGMA's socket doors wait for the door to connect.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

#include "tests/support/door_process.h"
#include "tests/support/door_run.h"

namespace fs = std::filesystem;

namespace {

// A port on 127.0.0.1 that nobody listens on any more.
int ClosedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), size);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  close(fd);
  return ntohs(address.sin_port);
}

TEST(ConnectLine, ARefusedConnectionIsASetUpErrorThatSaysWhy) {
  const fs::path directory = NewTempDirectory("astrolux-connect");
  ASSERT_FALSE(directory.empty());
  InstallGame(directory, "", DoorSys("38400"));
  const std::string address = "127.0.0.1:" + std::to_string(ClosedPort());
  DoorLaunch launch;
  launch.Command = {ASTROLUX_BINARY, "--com1=connect:" + address};
  launch.Directory = directory;
  launch.ErrorFile = directory / "err.txt";
  const DoorEnd end = WaitForDoor(StartDoor(launch), std::chrono::seconds(20));
  ASSERT_TRUE(end.Ended) << "the door did not end";
  EXPECT_TRUE(end.ExitedWith(0)) << end.Status;
  EXPECT_EQ(ReadFile(directory / "err.txt"), "ERROR: COM1: connect:" + address + ": cannot connect to " +
                                                  address + ": " + std::strerror(ECONNREFUSED) + "\n");
  EXPECT_EQ(ReadFile(directory / "NAMES.DAT"), "") << "nobody played";
  fs::remove_all(directory);
}

}  // namespace
