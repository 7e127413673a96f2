// The door that calls its BBS back (--com1=connect:HOST:PORT): the BBS side here is a socket
// listening on 127.0.0.1, as ENiGMA's socket doors wait for the door to connect.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>

#include "tests/support/door_process.h"
#include "tests/support/door_run.h"
#include "tests/support/loopback_port.h"

namespace fs = std::filesystem;

namespace {

class ConnectLine : public TempDirectoryTest<> {
 protected:
  ConnectLine() : TempDirectoryTest("astrolux-connect") {}
};

TEST_F(ConnectLine, ARefusedConnectionIsASetUpErrorThatSaysWhy) {
  InstallGame(Directory, "", DoorSys("38400"));
  // A port on 127.0.0.1 that nobody listens on.
  const std::string address = "127.0.0.1:" + std::to_string(FreeLoopbackPort());
  DoorLaunch launch;
  launch.Command = {ASTROLUX_BINARY, "--com1=connect:" + address};
  launch.Directory = Directory;
  launch.ErrorFile = Directory / "err.txt";
  const DoorEnd end = WaitForDoor(StartDoor(launch), std::chrono::seconds(20));
  ASSERT_TRUE(end.Ended) << "the door did not end";
  EXPECT_TRUE(end.ExitedWith(0)) << end.Status;
  EXPECT_EQ(ReadFile(Directory / "err.txt"), "ERROR: COM1: connect:" + address + ": cannot connect to " +
                                                  address + ": " + std::strerror(ECONNREFUSED) + "\n");
  EXPECT_EQ(ReadFile(Directory / "NAMES.DAT"), "") << "nobody played";
}

}  // namespace
