// The drop-file step as a whole: what it makes of any reader's fields, and the drop-file
// directory that the command line names.

#include <algorithm>
#include <filesystem>
#include <string>

#include "door/door_session.h"
#include "setup/configuration.h"
#include "setup/drop_files.h"
#include "tests/setup/session_fields.h"
#include "tests/support/test_platform.h"

namespace {

struct ConsistencyCase {
  friend std::ostream& operator<<(std::ostream& out, const ConsistencyCase& c) {
    return out << c.Name;
  }
  const char* Name;
  int Minutes, MaxTime, Graphics, Node;
  int MinutesAfter, NodeAfter;
};

const ConsistencyCase ConsistencyCases[] = {
    {"MinutesAboveMaxTime", 1500, 999, 3, 1, 999, 1},
    {"MinutesAboveSmallMaxTime", 1500, 30, 2, 1, 30, 1},
    {"MinutesWithinMaxTime", 45, 999, 4, 2, 45, 2},
    {"NegativeMinutesStay", -5, 999, 1, 0, -5, 1},
    {"MaxTimeAboveInt16Range", 30000, 40000, 0, 7, 30000, 7},
    {"MaxTimeZero", 45, 0, 3, 0, 0, 1},
};

class DropFileStep : public SessionTest, public ::testing::WithParamInterface<ConsistencyCase> {};

// BbsType 6 has no reader, so only what follows every reader happens.
TEST_P(DropFileStep, MakesTheCallerFieldsConsistent) {
  const ConsistencyCase& c = GetParam();
  SetConfigurationDefaults();
  Session.BbsType = 6;
  Session.MaxTime = static_cast<std::uint16_t>(c.MaxTime);
  Session.UserFirstName = "mary-ann";
  Session.UserLastName = "o'smith";
  Session.MinutesAllowed = static_cast<std::int16_t>(c.Minutes);
  Session.GraphicsLevel = static_cast<std::uint8_t>(c.Graphics);
  Session.AnsiColour = c.Graphics < 3;
  Session.NodeNumber = static_cast<std::uint8_t>(c.Node);
  Session.BaudRate = 9600;
  Session.ComPort = 2;
  Session.LocalMode = true;
  ASSERT_EQ(RunPiece(LoadDropFile), 0);
  const CallerValues expected{"MARY-ANN", "O'SMITH", 0, c.MinutesAfter, 2, 0, 1, c.Graphics};
  EXPECT_EQ(CallerFields(Session), CallerFields(expected, c.NodeAfter));
}

INSTANTIATE_TEST_SUITE_P(Table, DropFileStep, ::testing::ValuesIn(ConsistencyCases),
                         [](const auto& param) { return std::string(param.param.Name); });

class DropFileStepLogons : public SessionTest {};

// The three logons that need no drop file all make a local session.
TEST_F(DropFileStepLogons, RunInPlaceOfAReader) {
  const struct {
    BbsType Type;
    CallerValues Expected;
  } cases[] = {
      {Maint, {"SYSTEM", "MAINT", 0, 120, 1, 0, 1, 3}},
      {Local, {"ANNA", "QUIRM", 255, 120, 1, 0, 1, 3}},
      {Sysop, {"ANNA", "QUIRM", 255, 120, 1, 0, 1, 3}},
  };
  for (const auto& c : cases) {
    ResetProgramState();
    SetConfigurationDefaults();
    Session.SysopFirstName = "anna";
    Session.NodeNumber = 1;
    Session.BbsType = c.Type;
    Session.BaudRate = 2400;
    if (c.Type == Local) Keys("\r");
    ASSERT_EQ(RunPiece(LoadDropFile), 0);
    EXPECT_EQ(CallerFields(Session), CallerFields(c.Expected)) << int(c.Type);
  }
}

const std::string DoorSysFile =
    "COM1:\r\n2400\r\n8\r\n1\r\n38400\r\nY\r\nY\r\nY\r\nY\r\nJohn Smith\r\nAustin, TX\r\n"
    "512 555-1212\r\n512 555-1213\r\nSECRET\r\n50\r\n12\r\n01/01/94\r\n90000\r\n1500\r\nGR\r\n";

void ConfigureAndLoad() {
  Session.NodeNumber = 1;
  LoadConfiguration("DOOR.CFG");
  LoadDropFile();
}

class DropFileSetup : public SessionTest {};

TEST_F(DropFileSetup, MaxTimeOfTheConfigurationBoundsTheDropFile) {
  WriteFile("DOOR.CFG", "BBSTYPE DOORSYS\r\nMAXTIME 30\r\n");
  WriteFile("DOOR.SYS", DoorSysFile);
  ASSERT_EQ(Run(ConfigureAndLoad), 0);
  const CallerValues expected{"JOHN", "SMITH", 50, 30, 1, 38400, 0, 3};
  EXPECT_EQ(CallerFields(Session), CallerFields(expected));
}

// The BBS passes its node directory after /P; the door upper-cases it and adds a backslash,
// and the file is still found among lower-case directory names.
TEST_F(DropFileSetup, DropPathFromTheCommandLineFindsLowerCaseDirectories) {
  const std::filesystem::path node = Directory() / "home" / "bbs" / "node1";
  std::filesystem::create_directories(node);
  WriteFile("home/bbs/node1/door.sys", DoorSysFile);
  WriteFile("DOOR.CFG", "BBSTYPE DOORSYS\r\n");
  std::string upper = node.string();
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
  ASSERT_NE(upper, node.string());
  ASSERT_FALSE(std::filesystem::exists(upper));

  ASSERT_EQ(Run(ConfigureAndLoad, {"/p" + node.string()}), 0);
  EXPECT_EQ(Session.DropPath.View(), upper + "\\");
  const CallerValues expected{"JOHN", "SMITH", 50, 999, 1, 38400, 0, 3};
  EXPECT_EQ(CallerFields(Session), CallerFields(expected));
}

TEST_F(DropFileSetup, DropPathIsWhereTheFileIsLookedFor) {
  WriteFile("DOOR.CFG", "BBSTYPE DOORSYS\r\n");
  WriteFile("DOOR.SYS", DoorSysFile);  // in the current directory, not the one named
  std::filesystem::create_directory(Directory() / "node2");
  EXPECT_EQ(Run(ConfigureAndLoad, {"/PNODE2"}), 0);
  EXPECT_EQ(WrittenRows(ScreenText()), "Opening \"DOOR.SYS\".\nERROR: Cannot load DOOR.SYS");
}

}  // namespace
