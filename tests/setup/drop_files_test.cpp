// The drop-file step as a whole: what it makes of any reader's fields, and the drop-file
// directory that the command line names.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "session/door_session.h"
#include "setup/configuration.h"
#include "setup/drop_files.h"
#include "setup/local_logons.h"
#include "tests/setup/session_fields.h"
#include "tests/support/test_platform.h"

namespace {

// The first four numbers are put into the Session before the step runs, and the two ending in
// After are what it must leave there. All are plain int, so a row can be written without casts;
// the test narrows them to the width of the session's fields.
struct ConsistencyCase {
  // GoogleTest prints a failing parameter through this operator, so a failure shows the row's name
  // and not a dump of the struct's bytes.
  friend std::ostream& operator<<(std::ostream& out, const ConsistencyCase& c) {
    return out << c.Name;
  }
  const char* Name;
  int Minutes, MaxTime, Graphics, Node;
  int MinutesAfter, NodeAfter;
};

// Minutes are only ever lowered, to MaxTime: 1500 with 999 gives 999, 45 with 0 gives 0, and -5
// stays because it is already below the bound. A limit of 40000 must count as unsigned: read as a
// signed 16-bit number it would be -25536 and cut the 30000 minutes. Node 0 becomes 1, and any
// other node in the table is kept.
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
  // Lower case on purpose: the step must upper-case both names whichever reader ran, and leave the
  // hyphen and the apostrophe as they are.
  Session.UserFirstName = "mary-ann";
  Session.UserLastName = "o'smith";
  Session.MinutesAllowed = static_cast<std::int16_t>(c.Minutes);
  Session.GraphicsLevel = static_cast<std::uint8_t>(c.Graphics);
  Session.AnsiColour = c.Graphics < 3;
  Session.NodeNumber = static_cast<std::uint8_t>(c.Node);
  // A stale rate for a local session. The expected values below hold 0 for it while ComPort stays
  // 2, so the step clears the rate of a local caller but not his port.
  Session.BaudRate = 9600;
  Session.ComPort = 2;
  Session.LocalMode = true;
  ASSERT_EQ(RunPiece(LoadDropFile), 0);
  const CallerValues expected{"MARY-ANN", "O'SMITH", 0, c.MinutesAfter, 2, 0, 1, c.Graphics};
  EXPECT_EQ(CallerFields(Session), CallerFields(expected, c.NodeAfter));
}

// The row's Name becomes part of the test's name, so it has to be unique in the table and made of
// letters and digits only.
INSTANTIATE_TEST_SUITE_P(Table, DropFileStep, ::testing::ValuesIn(ConsistencyCases),
                         [](const auto& param) { return std::string(param.param.Name); });

class DropFileStepLogons : public SessionTest {};

// The three logons that need no drop file all make a local session.
TEST_F(DropFileStepLogons, RunInPlaceOfAReader) {
  // Maintenance runs as SYSTEM MAINT with security 0, the other two as the sysop with 255. The
  // loop sets only the sysop's first name, so QUIRM has to be in the session already, and "anna"
  // shows the upper-casing. The rate of 2400 set below must come out as 0 and local mode as 1,
  // though no row sets local mode itself.
  const struct {
    BbsType Type;
    CallerValues Expected;
  } cases[] = {
      {Maint, {"SYSTEM", "MAINT", 0, 120, 1, 0, 1, 3}},
      {Local, {"ANNA", "QUIRM", 255, 120, 1, 0, 1, 3}},
      {Sysop, {"ANNA", "QUIRM", 255, 120, 1, 0, 1, 3}},
  };
  for (const auto& c : cases) {
    // All rows share the one global Session, so without this reset a row could pass on the names
    // or the local mode that the row before it left behind.
    ResetProgramState();
    SetConfigurationDefaults();
    Session.SysopFirstName = "anna";
    Session.NodeNumber = 1;
    Session.BbsType = c.Type;
    Session.BaudRate = 2400;
    // Only this logon is given a key. Enter alone takes the sysop's name, as the expected row
    // shows.
    if (c.Type == Local) Keys("\r");
    ASSERT_EQ(RunPiece(LoadDropFile), 0);
    EXPECT_EQ(CallerFields(Session), CallerFields(c.Expected)) << int(c.Type);
  }
}

const std::string DoorSysFile =
    "COM1:\r\n2400\r\n8\r\n1\r\n38400\r\nY\r\nY\r\nY\r\nY\r\nJohn Smith\r\nAustin, TX\r\n"
    "512 555-1212\r\n512 555-1213\r\nSECRET\r\n50\r\n12\r\n01/01/94\r\n90000\r\n1500\r\nGR\r\n";

// The order matters: the configuration and the command line settle the reader, the time limit and
// the drop path, and LoadDropFile works from them. Node 1 is only the starting value.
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
  // The file grants 1500 minutes and MAXTIME allows 30, so 30 is left; the other fields come from
  // the file unchanged.
  const CallerValues expected{"JOHN", "SMITH", 50, 30, 1, 38400, 0, 3};
  EXPECT_EQ(CallerFields(Session), CallerFields(expected));
}

// A BBS's "unlimited" time is held at 32767 minutes, never wrapped to a negative time that
// ends the call at once; a MAXTIME below it still bounds it.
TEST_F(DropFileSetup, MinutesBeyond16BitsAreHeldAt32767) {
  std::string doorSys = DoorSysFile;
  // The line ends are part of the search, so only a whole line reading 1500 matches; the 8 counts
  // the four digits and both CR LF pairs. The 90000 seconds on the line before stay, so the result
  // has to come from the minutes.
  doorSys.replace(doorSys.find("\r\n1500\r\n"), 8, "\r\n40000\r\n");
  const std::string door32 =
      "2\r\n-1\r\n38400\r\nTest BBS\r\n17\r\nJohn Smith\r\nZed\r\n30\r\n2000000\r\n1\r\n1\r\n";
  // A MAXTIME of 40000 or 65535 is itself above what the minutes can hold, so there the 32767 must
  // come from the field's own range. The last row has no MAXTIME line, and the default of 999
  // bounds the time.
  const struct {
    const char* Type;
    const char* File;
    std::string Content;
    const char* MaxTime;
    int Minutes;
  } cases[] = {
      {"DOORSYS", "DOOR.SYS", doorSys, "MAXTIME 65535\r\n", 32767},
      {"DOORSYS", "DOOR.SYS", doorSys, "MAXTIME 40000\r\n", 32767},
      {"DOORSYS", "DOOR.SYS", doorSys, "MAXTIME 120\r\n", 120},
      {"DOOR32", "DOOR32.SYS", door32, "MAXTIME 65535\r\n", 32767},
      {"DOOR32", "DOOR32.SYS", door32, "", 999},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.File) + " " + c.MaxTime);
    ResetProgramState();
    WriteFile("DOOR.CFG", std::string("BBSTYPE ") + c.Type + "\r\n" + c.MaxTime);
    WriteFile(c.File, c.Content);
    ASSERT_EQ(Run(ConfigureAndLoad), 0);
    EXPECT_EQ(Session.MinutesAllowed, c.Minutes);
  }
}

// The shipped DOOR.CFG's COMPORT line, switched on: it is the port of a drop file that names
// none, and the port a drop file names wins over it, as the file's comment says.
TEST_F(DropFileSetup, TheShippedComPortLineServesOnlyADropFileThatNamesNoPort) {
  std::ifstream file(std::filesystem::path(ASTROLUX_SOURCE_DIR) / "data" / "DOOR.CFG", std::ios::binary);
  std::string shipped{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  // Both lines must be in the shipped file before they are edited: replace() throws when find()
  // has returned npos, and this check names the missing line instead.
  for (const std::string& line : {std::string("\r\n;COMPORT 1\r\n"), std::string("\r\nBBSTYPE SYSOP\r\n")}) {
    ASSERT_NE(shipped.find(line), std::string::npos) << line;
  }
  // Port 3 differs from the 1 in the shipped line and from the COM1: of DoorSysFile, so the result
  // tells which source won.
  shipped.replace(shipped.find("\r\n;COMPORT 1\r\n"), 14, "\r\nCOMPORT 3\r\n");
  const std::string door32 = "0\n-1\n38400\nTest BBS\n3\nJohn Smith\nZed\n50\n120\n1\n1\n";
  const struct {
    const char* Type;
    const char* File;
    std::string Content;
    int Port;
  } cases[] = {{"DOORSYS", "DOOR.SYS", DoorSysFile, 1}, {"DOOR32", "DOOR32.SYS", door32, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    ResetProgramState();
    // Each row edits its own copy. Edited in place, the shipped text would have lost its BBSTYPE
    // SYSOP line by the second row.
    std::string config = shipped;
    config.replace(config.find("\r\nBBSTYPE SYSOP\r\n"), 16, std::string("\r\nBBSTYPE ") + c.Type + "\r\n");
    WriteFile("DOOR.CFG", config);
    WriteFile(c.File, c.Content);
    ASSERT_EQ(Run(ConfigureAndLoad), 0);
    EXPECT_EQ(Session.ComPort, c.Port);
  }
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
  // These two checks give the test its meaning: the path must contain lower-case letters, and the
  // upper-case spelling must not exist on this file system. Only a lookup that ignores case can
  // then find the file.
  ASSERT_NE(upper, node.string());
  ASSERT_FALSE(std::filesystem::exists(upper));

  ASSERT_EQ(Run(ConfigureAndLoad, {"/p" + node.string()}), 0);
  EXPECT_EQ(Session.DropPath.View(), upper + "\\");
  // The 1500 minutes of the file come out as 999, the default limit, since this DOOR.CFG has no
  // MAXTIME.
  const CallerValues expected{"JOHN", "SMITH", 50, 999, 1, 38400, 0, 3};
  EXPECT_EQ(CallerFields(Session), CallerFields(expected));
}

TEST_F(DropFileSetup, DropPathIsWhereTheFileIsLookedFor) {
  WriteFile("DOOR.CFG", "BBSTYPE DOORSYS\r\n");
  WriteFile("DOOR.SYS", DoorSysFile);  // in the current directory, not the one named
  // The named directory exists but is empty, so the error comes from the file that is not in it.
  // The door must not fall back to the DOOR.SYS of the current directory.
  std::filesystem::create_directory(Directory() / "node2");
  EXPECT_EQ(Run(ConfigureAndLoad, {"/PNODE2"}), 0);
  EXPECT_EQ(WrittenRows(ScreenText()), "Opening \"DOOR.SYS\".\nERROR: Cannot load DOOR.SYS");
}

// --- --dropfile=PATH: the file's name picks the reader, its directory is the drop path ------

void LoadOnlyConfiguration() {
  // Stops short of LoadDropFile, so the tests can name directories that do not exist and still
  // look at the reader, path and file name chosen.
  Session.NodeNumber = 1;
  LoadConfiguration("DOOR.CFG");
}

TEST_F(DropFileSetup, TheDropFileParameterPicksTheReaderAndTheDirectory) {
  // The file name overrides BBSTYPE, and /P, /S or /L beside it changes nothing. PCBOARD.SYS
  // serves two readers: a configured PCB12 is kept, and WWIV gives way to PcBoard14. DORINFO with
  // a 3 picks Rbbs, with an A QuickBbs. The directory keeps its case and its last separator, slash
  // or backslash, and is empty for a bare name; /P in the last row is upper-cased, gets a
  // backslash and leaves the file name empty.
  const struct {
    const char* Configuration;
    std::vector<std::string> Arguments;
    int Type;
    const char* DropPath;
    const char* FileName;
  } cases[] = {
      {"BBSTYPE DOORSYS", {"--dropfile=/home/Bbs/node1/door32.sys"}, Door32, "/home/Bbs/node1/",
       "door32.sys"},
      {"BBSTYPE DOOR32", {"--dropfile=DOOR.SYS"}, DoorSys, "", "DOOR.SYS"},
      {"BBSTYPE DOORSYS", {"--dropfile=/sbbs/node3/dorinfo3.def"}, Rbbs, "/sbbs/node3/", "dorinfo3.def"},
      {"BBSTYPE DOORSYS", {"/S", "--dropfile=/sbbs/node10/DORINFOA.DEF"}, QuickBbs, "/sbbs/node10/",
       "DORINFOA.DEF"},
      {"BBSTYPE PCB12", {"--dropfile=/pcb/PCBOARD.SYS"}, PcBoard12, "/pcb/", "PCBOARD.SYS"},
      {"BBSTYPE WWIV", {"--dropfile=/pcb/pcboard.sys"}, PcBoard14, "/pcb/", "pcboard.sys"},
      {"BBSTYPE DOORSYS", {"/Pnode2", "--dropfile=/wwiv/temp/chain.txt"}, Wwiv, "/wwiv/temp/",
       "chain.txt"},
      {"BBSTYPE DOORSYS", {"--dropfile=C:\\WC\\CALLINFO.BBS"}, Wildcat, "C:\\WC\\", "CALLINFO.BBS"},
      {"BBSTYPE DOORSYS", {"--dropfile=info.bbs"}, Phoenix, "", "info.bbs"},
      {"BBSTYPE DOORSYS", {"--dropfile=Sfdoors.Dat"}, Spitfire, "", "Sfdoors.Dat"},
      {"BBSTYPE DOORSYS", {"--dropfile=jumper.dat", "/L"}, TwoAm, "", "jumper.dat"},
      {"BBSTYPE WWIV", {"/PNODE2"}, Wwiv, "NODE2\\", ""},
  };
  for (const auto& c : cases) {
    ResetProgramState();
    WriteFile("DOOR.CFG", std::string(c.Configuration) + "\r\n");
    ASSERT_EQ(Run(LoadOnlyConfiguration, c.Arguments), 0) << c.Arguments.back();
    EXPECT_EQ(int(Session.BbsType), c.Type) << c.Arguments.back();
    EXPECT_EQ(Session.DropPath.View(), c.DropPath) << c.Arguments.back();
    EXPECT_EQ(Session.DropFileName.View(), c.FileName) << c.Arguments.back();
  }
}

TEST_F(DropFileSetup, ADropFileParameterWithAnotherNameStopsTheDoor) {
  // One unknown name, DORINFO with nothing and with four digits where one character belongs, and
  // two paths that end in a slash and so name no file at all.
  for (const char* name : {"EXITINFO.BBS", "DORINFO.DEF", "DORINFO1234.DEF", "node1/", ""}) {
    ResetProgramState();
    WriteFile("DOOR.CFG", "BBSTYPE DOORSYS\r\n");
    const std::string argument = std::string("--dropfile=/bbs/") + name;
    // Run gives 0 although the door stops, so only the text on the screen tells a refusal from a
    // success.
    ASSERT_EQ(Run(LoadOnlyConfiguration, {argument}), 0);
    std::string screen = WrittenRows(ScreenText());
    screen.erase(std::remove(screen.begin(), screen.end(), '\n'), screen.end());  // rows of 80
    EXPECT_EQ(screen,
              "ERROR: " + argument + " names no drop file this door reads (DOOR.SYS, "
              "DOOR32.SYS, DORINFOn.DEF, CHAIN.TXT, CALLINFO.BBS, INFO.BBS, SFDOORS.DAT, "
              "JUMPER.DAT, PCBOARD.SYS)")
        << name;
  }
}

// A directory the drop path cannot hold whole is refused, not cut to another directory.
TEST_F(DropFileSetup, ADropFilePathTooLongForTheDropPathStopsTheDoor) {
  WriteFile("DOOR.CFG", "BBSTYPE DOORSYS\r\n");
  // With its two slashes the directory is 257 characters long. DOOR.SYS is a name the door
  // accepts, so the length alone is the reason for the refusal.
  const std::string argument = "--dropfile=/" + std::string(255, 'd') + "/DOOR.SYS";
  ASSERT_EQ(Run(LoadOnlyConfiguration, {argument}), 0);
  std::string screen = WrittenRows(ScreenText());
  screen.erase(std::remove(screen.begin(), screen.end(), '\n'), screen.end());
  EXPECT_EQ(screen, "ERROR: " + argument + " is too long");
}

// The file is read where the path says, under the name it gives (a DORINFO of another node
// than the session's), and the information screen shows both.
TEST_F(DropFileSetup, TheNamedFileIsReadAndShown) {
  std::filesystem::create_directories(Directory() / "Node1");
  // Everything differs from the defaults a wrong file would leave: COM2 gives port 2, the rate is
  // 2400, and the last three lines give graphics level 2 (from 1), security 50 and 45 minutes.
  WriteFile("Node1/dorinfo7.def", "BBS\r\nZANTO\r\nQUIRM\r\nCOM2\r\n2400 BAUD,N,8,1\r\n\r\n"
                                   "John\r\nSmith\r\n\r\n1\r\n50\r\n45\r\n");
  WriteFile("DOOR.CFG", "BBSTYPE DOORSYS\r\n");
  const std::string path = (Directory() / "Node1" / "dorinfo7.def").string();
  // Both calls share one run, so the information screen shows the session just as the drop file
  // left it.
  ASSERT_EQ(Run([] { ConfigureAndLoad(), ShowSessionInfo(); }, {"--dropfile=" + path}), 0);
  EXPECT_EQ(CallerFields(Session), CallerFields(CallerValues{"JOHN", "SMITH", 50, 45, 2, 2400, 0, 2}));
  const std::string screen = ScreenText();
  EXPECT_NE(screen.find("Drop file...: dorinfo7.def\n"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Drop Path...: " + (Directory() / "Node1").string() + "/\n"), std::string::npos)
      << screen;
}

// A configuration left at a local logon under a BBS: the sysop reads why on standard error.
TEST_F(DropFileSetup, ALocalLogonInTheConfigurationIsToldWhenADropFileIsNamed) {
  // A missing BBSTYPE counts as LOCAL and is told when /P is given. With --dropfile= only the
  // configured SYSOP is told; LOCAL, written or by default, gives way silently. Nothing is told
  // without a drop path or file, when /L asks for the local logon, or when BBSTYPE already names a
  // drop file.
  const struct {
    const char* Configuration;
    std::vector<std::string> Arguments;
    std::string Told;
  } cases[] = {
      {"BBSTYPE SYSOP", {"/P/bbs/node1"},
       "The configuration names a local logon (BBSTYPE SYSOP), so the drop file in /P is not "
       "read and the game is played at the console. Set BBSTYPE to your BBS's drop file, or "
       "name it with --dropfile=.\n"},
      {"", {"/P/bbs/node1"},
       "The configuration names a local logon (BBSTYPE LOCAL), so the drop file in /P is not "
       "read and the game is played at the console. Set BBSTYPE to your BBS's drop file, or "
       "name it with --dropfile=.\n"},
      {"BBSTYPE SYSOP", {"--dropfile=/bbs/node1/DOOR32.SYS"},
       "The configuration names a local logon (BBSTYPE SYSOP); --dropfile= wins, and the "
       "caller is read from /bbs/node1/DOOR32.SYS.\n"},
      {"BBSTYPE SYSOP", {}, ""},
      {"", {"--dropfile=/bbs/node1/DOOR32.SYS"}, ""},
      {"BBSTYPE LOCAL", {"/P/bbs", "--dropfile=/bbs/node1/DOOR32.SYS"}, ""},
      {"BBSTYPE SYSOP", {"/L", "/P/bbs/node1"}, ""},
      {"BBSTYPE DOOR32", {"/P/bbs/node1"}, ""},
  };
  for (const auto& c : cases) {
    ResetProgramState();
    WriteFile("DOOR.CFG", std::string(c.Configuration) + "\r\n");
    ::testing::internal::CaptureStderr();
    // The result is not asserted here: an ASSERT that failed would leave the loop with the capture
    // still open, and GoogleTest allows only one capture of standard error at a time.
    Run(LoadOnlyConfiguration, c.Arguments);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.Told) << c.Configuration;
  }
}

}  // namespace
