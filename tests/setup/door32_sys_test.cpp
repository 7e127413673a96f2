// DOOR32.SYS: the values of its lines as the door reads them, the node of the command line,
// and the handle of line 2, which becomes the caller's line only when it is a connected
// stream socket of the process.

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "session/door_session.h"
#include "door/platform/lines/port_lines.h"
#include "setup/configuration.h"
#include "setup/door32_sys.h"
#include "setup/drop_files.h"
#include "tests/setup/session_fields.h"
#include "tests/support/test_platform.h"

namespace {

// The eleven lines, with line 2 (the handle), line 9 (time) and line 10 (emulation) as
// given; the real name on line 6, the alias on line 7.
std::string Door32Text(std::string_view handle, std::string_view minutes, std::string_view emulation,
                       std::string_view realName = "Ann Real", std::string_view alias = "John Smith") {
  return "2\r\n" + std::string(handle) + "\r\n38400\r\nTest BBS 1.0\r\n17\r\n" +
         std::string(realName) + "\r\n" + std::string(alias) + "\r\n30\r\n" +
         std::string(minutes) + "\r\n" + std::string(emulation) + "\r\n4\r\n";
}

struct Door32Case {
  friend std::ostream& operator<<(std::ostream& out, const Door32Case& c) { return out << c.Name; }
  const char* Name;
  std::string Content;
  CallerValues Expected;
  int Node;
  bool RealNames = false;  // REALNAMES in DOOR.CFG
};

// Time (line 9) as each writer writes it is in the drop-file table of the BBS programs.
const Door32Case Door32Cases[] = {
    {"TheAliasIsThePilot", Door32Text("-1", "45", "1"), {"JOHN", "SMITH", 30, 45, 1, 38400, 0, 3}, 4},
    {"RealNamesTakesTheRealName", Door32Text("-1", "45", "1"), {"ANN", "REAL", 30, 45, 1, 38400, 0, 3}, 4, true},
    {"NoAliasTakesTheRealName", Door32Text("-1", "45", "1", "Ann Real", " "),
     {"ANN", "REAL", 30, 45, 1, 38400, 0, 3}, 4},
    {"RealNamesWithoutARealNameTakesTheAlias", Door32Text("-1", "45", "1", "", "Mary Ann Smith"),
     {"MARY", "ANNSMITH", 30, 45, 1, 38400, 0, 3}, 4, true},
    // The pilot is the one word and the game addresses him by it.
    {"AnAliasOfOneWordIsTheLastName", Door32Text("-1", "45", "1", "Ann Real", " Ace "),
     {"", "ACE", 30, 45, 1, 38400, 0, 3}, 4},
    {"AsciiIsPlainText", Door32Text("-1", "45", "0"), {"JOHN", "SMITH", 30, 45, 1, 38400, 0, 1}, 4},
    {"AvatarRipAndMaxGraphicsAreAnsi", Door32Text("-1", "45", "4"),
     {"JOHN", "SMITH", 30, 45, 1, 38400, 0, 3}, 4},
    {"UnknownEmulationIsPlainText", Door32Text("-1", "45", "5"),
     {"JOHN", "SMITH", 30, 45, 1, 38400, 0, 1}, 4},
    {"BlanksAroundNumbers", Door32Text(" -1 ", " 45 ", " 1 "), {"JOHN", "SMITH", 30, 45, 1, 38400, 0, 3}, 4},
    {"ShortFile", "", {"", "", 0, 0, 1, 0, 0, 1}, 1},
};

class Door32Sys : public SessionTest, public ::testing::WithParamInterface<Door32Case> {};

TEST_P(Door32Sys, GivesTheCallerFields) {
  const Door32Case& c = GetParam();
  WriteFile("door32.sys", c.Content);
  SetConfigurationDefaults();
  Session.Door32RealNames = c.RealNames;
  Session.BbsType = Door32;
  Session.NodeNumber = 1;
  ASSERT_EQ(RunPiece(LoadDropFile), 0);
  EXPECT_EQ(CallerFields(Session), CallerFields(c.Expected, c.Node));
  EXPECT_EQ(WrittenRows(ScreenText()), "Opening \"DOOR32.SYS\".");
  EXPECT_EQ(CallerReceived(), "");
  EXPECT_EQ(LineParameter(1), "");  // no socket: the caller is on standard I/O
}

INSTANTIATE_TEST_SUITE_P(Table, Door32Sys, ::testing::ValuesIn(Door32Cases),
                         [](const auto& param) { return std::string(param.param.Name); });

void ConfigureAndLoad() {
  Session.NodeNumber = 1;
  LoadConfiguration("DOOR.CFG");
  LoadDropFile();
}

class Door32SysSetup : public SessionTest {
 protected:
  void TearDown() override {
    for (int fd : Open) close(fd);
    SessionTest::TearDown();
  }
  int Keep(int fd) {
    Open.push_back(fd);
    return fd;
  }
  std::vector<int> Open;
};

TEST_F(Door32SysSetup, TheNodeOfTheCommandLineWins) {
  WriteFile("DOOR.CFG", "BBSTYPE DOOR32\r\n");
  WriteFile("DOOR32.SYS", Door32Text("-1", "45", "1"));
  ASSERT_EQ(Run(ConfigureAndLoad, {"/n7"}), 0);
  EXPECT_EQ(Session.NodeNumber, 7);
  ASSERT_EQ(Run(ConfigureAndLoad), 0);
  EXPECT_EQ(Session.NodeNumber, 4);
}

// Missing, or there but no regular file (a FIFO nobody writes would hold the node forever).
TEST_F(Door32SysSetup, AMissingOrNonRegularFileStopsTheDoor) {
  WriteFile("DOOR.CFG", "BBSTYPE door32\r\n");
  EXPECT_EQ(Run(ConfigureAndLoad), 0);
  EXPECT_EQ(WrittenRows(ScreenText()), "Opening \"DOOR32.SYS\".\nERROR: Cannot load DOOR32.SYS");
  ResetProgramState();
  ASSERT_EQ(mkfifo((Directory() / "door32.sys").c_str(), 0600), 0);
  EXPECT_EQ(Run(ConfigureAndLoad), 0);
  EXPECT_EQ(WrittenRows(ScreenText()), "Opening \"DOOR32.SYS\".\nERROR: Cannot load DOOR32.SYS");
}

// Only a connected stream socket is the caller's line; every other handle leaves him on
// standard I/O, and a line the command line names for the port wins over the socket.
TEST_F(Door32SysSetup, TheHandleIsTheLineOnlyWhenItIsAConnectedStreamSocket) {
  int stream[2], datagram[2], closed[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, stream), 0);
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_DGRAM, 0, datagram), 0);
  Keep(stream[0]), Keep(stream[1]), Keep(datagram[0]), Keep(datagram[1]);
  const int unconnected = Keep(socket(AF_INET, SOCK_STREAM, 0));  // a socket with no peer
  const int file = Keep(open("DOOR.CFG", O_RDONLY | O_CREAT, 0600));
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, closed), 0);  // last, so no other takes its number
  Keep(closed[1]);
  close(closed[0]);
  const std::string socketLine = "socket:" + std::to_string(stream[1]);
  const struct {
    std::string Handle;
    std::vector<std::string> Arguments;
    std::string Line;
  } cases[] = {
      {std::to_string(stream[1]), {}, socketLine},
      {std::to_string(stream[1]), {"--com1=telnet:" + std::to_string(stream[1])},
       "telnet:" + std::to_string(stream[1])},
      {std::to_string(datagram[1]), {}, ""},
      {std::to_string(closed[0]), {}, ""},
      {std::to_string(unconnected), {}, ""},
      {std::to_string(file), {}, ""},
      {"0", {}, ""},
      {"-1", {}, ""},
      {"", {}, ""},
  };
  WriteFile("DOOR.CFG", "BBSTYPE DOOR32\r\n");
  for (const auto& c : cases) {
    ResetProgramState();
    WriteFile("DOOR32.SYS", Door32Text(c.Handle, "45", "1"));
    ASSERT_EQ(Run(ConfigureAndLoad, c.Arguments), 0) << c.Handle;
    EXPECT_EQ(LineParameter(1), c.Line) << "handle [" << c.Handle << "]";
    EXPECT_FALSE(Session.LocalMode) << c.Handle;
  }
  // The socket goes behind the configured port.
  ResetProgramState();
  WriteFile("DOOR.CFG", "BBSTYPE DOOR32\r\nCOMPORT 2\r\n");
  WriteFile("DOOR32.SYS", Door32Text(std::to_string(stream[1]), "45", "1"));
  ASSERT_EQ(Run(ConfigureAndLoad), 0);
  EXPECT_EQ(LineParameter(1), "");
  EXPECT_EQ(LineParameter(2), socketLine);
}

}  // namespace
