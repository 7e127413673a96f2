// The line-oriented drop files: for each BBS program a small file as it writes one, and the
// caller fields the door takes from it; short files, missing files and the name splits.

#include <filesystem>
#include <string>
#include <vector>

#include "session/door_session.h"
#include "setup/configuration.h"
#include "setup/drop_files.h"
#include "setup/local_logons.h"
#include "setup/name_splits.h"
#include "setup/text_drop_files.h"
#include "tests/setup/session_fields.h"
#include "tests/support/test_platform.h"

namespace {

// Writes small drop files line by line, loads them through LoadDropFile under a chosen BBS type,
// and compares the caller fields and the screen with tables of expected values. PrepareAsDoorInit
// has to run before the load, since the type and node decide which file is looked for and how it
// is read. The missing-file cases check the error text, the tones and the wait instead. The last
// tests call the CHAIN.TXT reader and the name splits directly, without a door run where no file
// is needed.
std::string DosLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// Lines 1 to n, numbered so that a reader that takes the wrong line shows it; the named
// lines replaced.
std::vector<std::string> Numbered(int n, const std::vector<std::pair<int, std::string>>& set) {
  std::vector<std::string> lines;
  for (int i = 1; i <= n; ++i) lines.push_back("line " + std::to_string(i));
  for (const auto& [number, text] : set) lines[static_cast<std::size_t>(number - 1)] = text;
  return lines;
}

const std::string DorinfoFile = DosLines({"THE STAR PORT", "ZANTO", "QUIRM", "COM2",
                                          "2400 BAUD,N,8,1", " 0", "john", "Smith",
                                          "AUSTIN, TX", "1", "50", "45", "-1"});
const std::string ChainFile = DosLines(
    {"1", "John Smith", "John Smith", "", "35", "M", "1234.00", "01/01/94", "80", "25", "50",
     "0", "0", "1", "1", "   2700.00", "C:\\WWIV\\GFILES\\", "C:\\WWIV\\DATA\\", "940101.LOG",
     "2400", "2", "The Star Port", "Zanto Van Quirm", "0", "0"});
const std::string InfoFile =
    DosLines({"John Smith", "2400", "2", "50", "FALSE", "0", "45", "TRUE", "C:\\PHOENIX\\"});
// The lines that matter lie far apart: name, access, minutes and colour on 1, 4, 5 and 6, then the
// local or remote word, port and speed on 28, 29 and 31. The numbered filler between them exposes
// a reader that is off by one.
const std::string CallinfoFile = DosLines(Numbered(
    33, {{1, "John Smith"}, {2, "3"}, {3, "Austin, TX"}, {4, "50"}, {5, "45"}, {6, "Color"},
         {7, "SECRET"}, {28, "REMOTE"}, {29, "COM2"}, {30, "01/01/94"}, {31, "2400"}}));
const std::string DoorSysFile = DosLines(
    {"COM2:", "2400", "8", "1", "19200", "Y", "Y", "Y", "Y", "Mary Ann Smith", "Austin, TX",
     "512 555-1212", "512 555-1213", "SECRET", "50", "12", "01/01/94", "2700", "45", "GR", "23",
     "Y", "1,2,3", "1", "01/01/99", "1", "Y"});
const std::string SfdoorsFile = DosLines({"12", "John Smith", "SECRET", "JOHN", "2400", "2", "45",
                                          "43200", "C:\\SF\\", "true", "50", "100", "0"});
// Names are on two lines of their own, 5 and 6, so no split is needed. TRUE on 15 with FALSE on 16
// gives graphics level 2; the other way round gives 3. The cases for this file expect access 0.
const std::string JumperFile = DosLines(Numbered(
    17, {{1, "The Star Port"}, {2, "Zanto"}, {3, "Quirm"}, {4, "1"}, {5, "John"}, {6, "Smith"},
         {7, "Austin, TX"}, {8, "45"}, {9, "2"}, {10, "2400"}, {15, "TRUE"}, {16, "FALSE"}}));

// One row of either reader table. The last three members have defaults, so a row can stop after
// the expected values; one that needs a node or the colour flag has to spell out the members
// before it.
struct ReaderCase {
  friend std::ostream& operator<<(std::ostream& out, const ReaderCase& c) { return out << c.Name; }
  const char* Name;
  BbsType Type;
  const char* FileName;
  std::string Content;
  CallerValues Expected;
  // Empty means that the reader must leave the screen blank, as the DORINFO cases expect.
  const char* OpeningMessage = "";
  int Node = 1;
  bool ColorOne = false;
};

// The wording, quotes and full stops differ from reader to reader and are compared exactly. The
// table of missing files uses the same texts, as the message appears before the file is opened.
const char* const ChainOpening = "Opening file \"Chain.txt\"";
const char* const InfoOpening = "Opening file \"info.bbs\"";
const char* const CallinfoOpening = "Opening file \"Callinfo.bbs\".";
const char* const DoorSysOpening = "Opening \"DOOR.SYS\".";
const char* const SfdoorsOpening = "Opening \"SFDOORS.DAT\".";
const char* const JumperOpening = "Opening JUMPER.DAT";

// Names show two kinds of split: "Mary Ann Smith" gives ANNSMITH from CHAIN.TXT and DOOR.SYS but
// ANN SMITH from INFO.BBS. The colour flag lifts a DORINFO graphics value of 1 from level 2 to 3.
// COM10: reads as port 0 and thus a local session, although its speed is kept. Among the empty
// files, CHAIN.TXT and INFO.BBS are the two that do not give a local session, and CHAIN.TXT alone
// gives graphics level 3.
const ReaderCase ReaderCases[] = {
    {"Dorinfo", QuickBbs, "DORINFO1.DEF", DorinfoFile, {"JOHN", "SMITH", 50, 45, 2, 2400, 0, 2}},
    {"DorinfoColorOne", Rbbs, "DORINFO1.DEF", DorinfoFile, {"JOHN", "SMITH", 50, 45, 2, 2400, 0, 3},
     "", 1, true},
    {"DorinfoNode12", Rbbs, "DORINFO12.DEF", DorinfoFile, {"JOHN", "SMITH", 50, 45, 2, 2400, 0, 2},
     "", 12},
    {"DorinfoLocal", Rbbs, "DORINFO1.DEF",
     DosLines({"BBS", "ZANTO", "QUIRM", "COM0", "LOCAL", "", "JOHN", "SMITH", "", " 0 ", " 255 ",
               " 60  "}),
     {"JOHN", "SMITH", 255, 60, 0, 0, 1, 1}},
    {"DorinfoSpeedWithBlankAndNoPort", Rbbs, "DORINFO1.DEF",
     DosLines({"BBS", "ZANTO", "QUIRM", "COM", " 38400 baud,N,8,1", "", "JOHN", "SMITH", "", "1",
               "10", "20"}),
     {"JOHN", "SMITH", 10, 20, 0, 38400, 1, 2}},
    {"Chain", Wwiv, "chain.txt", ChainFile, {"JOHN", "SMITH", 50, 45, 2, 2400, 0, 3}, ChainOpening},
    {"ChainLocalPlainText", Wwiv, "CHAIN.TXT",
     DosLines(Numbered(21, {{2, "Mary Ann Smith"}, {11, "255"}, {14, "0"}, {15, "0"},
                            {16, "90.00"}, {20, "0"}, {21, "0"}})),
     {"MARY", "ANNSMITH", 255, 2, 0, 0, 1, 1}, ChainOpening},
    {"InfoBbs", Phoenix, "info.bbs", InfoFile, {"JOHN", "SMITH", 50, 45, 2, 2400, 0, 3},
     InfoOpening},
    {"InfoBbsLowerCaseTrue", Phoenix, "INFO.BBS",
     DosLines({"Mary Ann Smith", "2400 ", "1", "10", "true", "", "30", "true"}),
     {"MARY", "ANN SMITH", 10, 30, 1, 2400, 1, 1}, InfoOpening},
    {"Callinfo", Wildcat, "callinfo.bbs", CallinfoFile, {"JOHN", "SMITH", 50, 45, 2, 2400, 0, 3},
     CallinfoOpening},
    {"CallinfoLocalMono", Wildcat, "CALLINFO.BBS",
     DosLines(Numbered(31, {{1, "Madonna"}, {6, "MONO"}, {28, "LOCAL"}, {29, "COM"}, {31, "0"}})),
     {"MADONNA", "", 0, 0, 0, 0, 1, 1}, CallinfoOpening},
    {"DoorSys", DoorSys, "door.sys", DoorSysFile, {"MARY", "ANNSMITH", 50, 45, 2, 19200, 0, 3},
     DoorSysOpening},
    {"DoorSysComZeroIsLocal", DoorSys, "DOOR.SYS",
     DosLines(Numbered(20, {{1, "COM0:"}, {5, "0"}, {10, "JOHN SMITH"}, {20, "NG"}})),
     {"JOHN", "SMITH", 0, 0, 0, 0, 1, 1}, DoorSysOpening},
    {"DoorSysComTenReadsAsZero", DoorSys, "DOOR.SYS",
     DosLines(Numbered(20, {{1, "COM10:"}, {5, "38400"}, {10, "JOHN SMITH"}, {20, "gr"}})),
     {"JOHN", "SMITH", 0, 0, 0, 38400, 1, 1}, DoorSysOpening},
    {"DoorSysEndsAfterTheName", DoorSys, "DOOR.SYS",
     DosLines({"COM1:", "2400", "8", "1", "2400", "Y", "Y", "Y", "Y", "JOHN SMITH"}),
     {"JOHN", "SMITH", 0, 0, 1, 2400, 0, 1}, DoorSysOpening},
    {"Sfdoors", Spitfire, "sfdoors.dat", SfdoorsFile, {"JOHN", "SMITH", 50, 45, 2, 2400, 0, 3},
     SfdoorsOpening},
    {"Jumper", TwoAm, "jumper.dat", JumperFile, {"JOHN", "SMITH", 0, 45, 2, 2400, 0, 2},
     JumperOpening},
    {"JumperAnsi", TwoAm, "JUMPER.DAT",
     DosLines(Numbered(16, {{5, "John"}, {6, "Smith"}, {8, "45"}, {9, "1"}, {10, "9600"},
                            {15, "FALSE"}, {16, "TRUE"}})),
     {"JOHN", "SMITH", 0, 45, 1, 9600, 0, 3}, JumperOpening},
    {"JumperSpeedZeroIsLocal", TwoAm, "JUMPER.DAT",
     DosLines(Numbered(16, {{5, "John"}, {6, "Smith"}, {8, "45"}, {9, "1"}, {10, "0"},
                            {15, "TRUE"}, {16, "true"}})),
     {"JOHN", "SMITH", 0, 45, 1, 0, 1, 1}, JumperOpening},
    // A file with fewer lines than the reader reads: empty lines, numbers 0, no error.
    {"ShortDorinfo", Rbbs, "DORINFO1.DEF", "", {"", "", 0, 0, 0, 0, 1, 1}},
    {"ShortChain", Wwiv, "CHAIN.TXT", "", {"", "", 0, 0, 0, 0, 0, 3}, ChainOpening},
    {"ShortInfoBbs", Phoenix, "INFO.BBS", "", {"", "", 0, 0, 0, 0, 0, 1}, InfoOpening},
    {"ShortCallinfo", Wildcat, "CALLINFO.BBS", "", {"", "", 0, 0, 0, 0, 1, 1}, CallinfoOpening},
    {"ShortDoorSys", DoorSys, "DOOR.SYS", "", {"", "", 0, 0, 0, 0, 1, 1}, DoorSysOpening},
    {"ShortSfdoors", Spitfire, "SFDOORS.DAT", "", {"", "", 0, 0, 0, 0, 1, 1}, SfdoorsOpening},
    {"ShortJumper", TwoAm, "JUMPER.DAT", "", {"", "", 0, 0, 0, 0, 1, 1}, JumperOpening},
};

// Every number with blanks around it, as some BBS programs pad their lines: "60 " is 60
// minutes, not a number that fails, reads as 0 and ends the call at once.
const ReaderCase PaddedNumberCases[] = {
    {"Chain", Wwiv, "chain.txt",
     DosLines(Numbered(21, {{2, "John Smith"}, {11, " 50 "}, {14, "1"}, {15, "1"}, {16, " 3600.00 "},
                            {20, "2400 "}, {21, " 2 "}})),
     {"JOHN", "SMITH", 50, 60, 2, 2400, 0, 3}, ChainOpening},
    // Its flags are numbers too: " 0 " is plain text, "0 " a local session.
    {"ChainLocalPlainText", Wwiv, "chain.txt",
     DosLines(Numbered(21, {{2, "Mary Ann Smith"}, {11, "255 "}, {14, " 0 "}, {15, "0 "}, {16, "90.00"},
                            {20, " 0"}, {21, "0 "}})),
     {"MARY", "ANNSMITH", 255, 2, 0, 0, 1, 1}, ChainOpening},
    {"InfoBbs", Phoenix, "info.bbs",
     DosLines({"John Smith", " 2400 ", "2 ", " 50", "FALSE", "", "60 ", "TRUE"}),
     {"JOHN", "SMITH", 50, 60, 2, 2400, 0, 3}, InfoOpening},
    {"Callinfo", Wildcat, "callinfo.bbs",
     DosLines(Numbered(31, {{1, "John Smith"}, {4, "50 "}, {5, " 60 "}, {6, "Color"}, {28, "REMOTE"},
                            {29, " COM2 "}, {31, "2400 "}})),
     {"JOHN", "SMITH", 50, 60, 2, 2400, 0, 3}, CallinfoOpening},
    {"DoorSys", DoorSys, "door.sys",
     DosLines(Numbered(20, {{1, " COM2: "}, {5, "19200 "}, {10, "Mary Ann Smith"}, {15, " 50 "},
                            {19, "60 "}, {20, "GR"}})),
     {"MARY", "ANNSMITH", 50, 60, 2, 19200, 0, 3}, DoorSysOpening},
    {"Sfdoors", Spitfire, "sfdoors.dat",
     DosLines({"12", "John Smith", "SECRET", "JOHN", "2400 ", " 2 ", "60 ", "43200", "C:\\SF\\", "true", "50 "}),
     {"JOHN", "SMITH", 50, 60, 2, 2400, 0, 3}, SfdoorsOpening},
    {"Jumper", TwoAm, "jumper.dat",
     DosLines(Numbered(16, {{5, "John"}, {6, "Smith"}, {8, "60 "}, {9, " 2 "}, {10, "2400 "}, {15, "TRUE"},
                            {16, "FALSE"}})),
     {"JOHN", "SMITH", 0, 60, 2, 2400, 0, 2}, JumperOpening},
};

// Puts Session in the state the loader expects. The defaults must come first, or they could undo
// the three values set after them.
void PrepareAsDoorInit(BbsType type, int node, bool colorOne) {
  SetConfigurationDefaults();
  Session.BbsType = type;
  Session.NodeNumber = static_cast<std::uint8_t>(node);
  Session.ColorOneFlag = colorOne;
}

class TextDropFile : public SessionTest, public ::testing::WithParamInterface<ReaderCase> {};

TEST_P(TextDropFile, GivesTheCallerFields) {
  const ReaderCase& c = GetParam();
  // The tables write some names in lower and some in upper case, so they also show that a file is
  // found whatever its case.
  WriteFile(c.FileName, c.Content);
  PrepareAsDoorInit(c.Type, c.Node, c.ColorOne);
  ASSERT_EQ(RunPiece(LoadDropFile), 0);
  // The node is part of the compared text, so it is passed along; otherwise the expected side
  // would say 1 and the node 12 case would fail.
  EXPECT_EQ(CallerFields(Session), CallerFields(c.Expected, c.Node));
  EXPECT_EQ(WrittenRows(ScreenText()), c.OpeningMessage);
  // Loading is silent towards the caller: the opening message belongs to the local screen only.
  EXPECT_EQ(CallerReceived(), "");
}

INSTANTIATE_TEST_SUITE_P(Table, TextDropFile, ::testing::ValuesIn(ReaderCases),
                         [](const auto& param) { return std::string(param.param.Name); });
// A second prefix is needed because both tables have rows called Chain, Jumper and so on, and full
// test names must be unique.
INSTANTIATE_TEST_SUITE_P(BlanksAroundNumbers, TextDropFile, ::testing::ValuesIn(PaddedNumberCases),
                         [](const auto& param) { return std::string(param.param.Name); });

class ChainTxt : public SessionTest {};

// The sysop's name keeps its case, unlike the caller's, but is split in the same joined way:
// "Zanto Van Quirm" gives Zanto and VanQuirm.
TEST_F(ChainTxt, AlsoGivesTheBoardAndItsSysop) {
  WriteFile("CHAIN.TXT", ChainFile);
  PrepareAsDoorInit(Wwiv, 1, false);
  ASSERT_EQ(RunPiece(LoadDropFile), 0);
  EXPECT_EQ(Session.BbsName.View(), "The Star Port");
  EXPECT_EQ(Session.SysopFirstName.View(), "Zanto");
  EXPECT_EQ(Session.SysopLastName.View(), "VanQuirm");
}

// --- Line 16 of CHAIN.TXT: seconds, with two decimals or (Synchronet) without -------------

TEST(ChainTxtTimeLeft, SecondsBecomeRoundedMinutes) {
  const struct {
    const char* Line;
    int Minutes;
  } cases[] = {
      {"5400.00", 90}, {"90.00", 2}, {"89.00", 1},  {"  30.00", 1}, {"29.99", 0},
      {"5400", 90},    {"", 0},      {"5400.00 ", 90}, {"65535.00", 1092},
      {"86400.00", 1440}, {"2000000.00", 32767}, {"2147483647", 32767},
      {"2700", 45},    {"90", 2},    {"5400.0", 90},  {"5400.00x", 90}, {"54x0.00", 0},
  };
  // Session is not reset between the rows, so the reader has to write the minutes each time, also
  // for an empty line: the row before it leaves 90 behind.
  for (const auto& c : cases) {
    TextFile file = TextInMemory(DosLines(Numbered(16, {{16, c.Line}})));
    // 23 lines are asked for although the text has 16; the ones beyond its end do not matter to
    // the minutes.
    ReadChainTxt(ReadTextLines(file, 23));
    EXPECT_EQ(Session.MinutesAllowed, c.Minutes) << "[" << c.Line << "]";
  }
}

// --- Files that cannot be opened ------------------------------------------------------------

struct MissingCase {
  friend std::ostream& operator<<(std::ostream& out, const MissingCase& c) { return out << c.Name; }
  const char* Name;
  BbsType Type;
  int Node;
  std::string Screen;  // the opening message, if any, then the error
};

// DORINFO shows no opening message, and its error names the file with the node number in decimal,
// even for node 10, where other names are tried too. The remaining readers show their opening
// message first, so two rows are expected.
const MissingCase MissingCases[] = {
    {"Dorinfo", Rbbs, 1, "ERROR: Can't open DORINFO1.DEF"},
    {"DorinfoNode3", QuickBbs, 3, "ERROR: Can't open DORINFO3.DEF"},
    {"DorinfoNode10", QuickBbs, 10, "ERROR: Can't open DORINFO10.DEF"},
    {"Chain", Wwiv, 1, std::string(ChainOpening) + "\nERROR: Error in opening \"Chain.txt\""},
    {"InfoBbs", Phoenix, 1, std::string(InfoOpening) + "\nERROR: Error in opening \"info.bbs\""},
    {"Callinfo", Wildcat, 1,
     std::string(CallinfoOpening) + "\nERROR: Error in opening \"Callinfo.bbs\""},
    {"DoorSys", DoorSys, 1, std::string(DoorSysOpening) + "\nERROR: Cannot load DOOR.SYS"},
    {"Sfdoors", Spitfire, 1, std::string(SfdoorsOpening) + "\nERROR: Cannot load SFDOORS.DAT"},
    {"Jumper", TwoAm, 1, std::string(JumperOpening) + "\nERROR: Cannot open JUMPER.DAT"},
};

class MissingTextDropFile : public SessionTest,
                            public ::testing::WithParamInterface<MissingCase> {};

TEST_P(MissingTextDropFile, StopsTheDoorWithItsMessage) {
  const MissingCase& c = GetParam();
  // The file is there, but not in the directory the command line names.
  WriteFile("DORINFO1.DEF", DorinfoFile);
  WriteFile("DOOR.SYS", DoorSysFile);
  PrepareAsDoorInit(c.Type, c.Node, false);
  // No such directory is made here, so the Dorinfo and DoorSys cases fail if the loader falls back
  // to the files written above it.
  Session.DropPath = "NODE2\\";
  // The run still returns 0: a drop file that cannot be opened ends the door through its normal
  // exit, after the message.
  EXPECT_EQ(RunPiece(LoadDropFile), 0);
  EXPECT_EQ(WrittenRows(ScreenText()), c.Screen);
  EXPECT_EQ(speaker_.Tones.size(), 4u);
  // The clock stops two seconds after the last of the four tones, the pause in which the message
  // stays readable.
  EXPECT_EQ(clock_.NowMs - speaker_.Tones.back().OffMs, 2000);
}

INSTANTIATE_TEST_SUITE_P(Table, MissingTextDropFile, ::testing::ValuesIn(MissingCases),
                         [](const auto& param) { return std::string(param.param.Name); });

// --- DORINFO of a node above 9: the names other BBS programs give it ------------------------

TEST_F(TextDropFile, ANodeAbove9FindsItsFileUnderEachNameTheBbsProgramsWrite) {
  // The rows fix the order of the search: the decimal node first, then the node in hexadecimal,
  // then DORINFO0.DEF. For node 10 that is 10, A, 0; node 16 is 0x10 and so reads DORINFO10.DEF,
  // and node 26 is 0x1A. Node 2 reads its own file although DORINFO0.DEF is there as well.
  const struct {
    int Node;
    std::vector<std::string> Files;  // present in the node's directory
    const char* Read;
  } cases[] = {
      {10, {"DORINFO10.DEF", "DORINFOA.DEF", "DORINFO0.DEF"}, "DORINFO10.DEF"},
      {10, {"dorinfoa.def", "DORINFO0.DEF"}, "DORINFOA.DEF"},
      {10, {"DORINFO0.DEF"}, "DORINFO0.DEF"},
      {16, {"DORINFO10.DEF", "DORINFO0.DEF"}, "DORINFO10.DEF"},
      {26, {"DORINFO1A.DEF"}, "DORINFO1A.DEF"},
      {2, {"DORINFO2.DEF", "DORINFO0.DEF"}, "DORINFO2.DEF"},
  };
  for (const auto& c : cases) {
    // Several door runs share this one test, so the state the previous run left must be cleared by
    // hand before the next.
    ResetProgramState();
    // Files of an earlier row would otherwise still be found: DORINFO10.DEF from the first would
    // be read in the second, which expects DORINFOA.DEF.
    std::filesystem::remove_all(Directory() / "node");
    std::filesystem::create_directory(Directory() / "node");
    for (const std::string& file : c.Files) WriteFile("node/" + file, DorinfoFile);
    PrepareAsDoorInit(Rbbs, c.Node, false);
    // The path is written the DOS way, in upper case with a backslash, while the directory made
    // above is "node"; the loader has to match the two.
    Session.DropPath = "NODE\\";
    // Both steps run in one piece and in this order, as the information screen must show the name
    // that loading settled on.
    ASSERT_EQ(RunPiece([] { LoadDropFile(), ShowSessionInfo(); }), 0) << c.Node;
    EXPECT_EQ(Session.UserFirstName.View(), "JOHN") << c.Node;
    // The name is recorded in upper case even where the file on disk is dorinfoa.def.
    EXPECT_EQ(Session.DropFileName.View(), c.Read) << c.Node;
    EXPECT_NE(ScreenText().find(std::string("Drop file...: ") + c.Read), std::string::npos)
        << ScreenText();
  }
}

// --- Name lines ------------------------------------------------------------------------------

TEST(NameSplits, JoinedAndPlain) {
  // Both are longer than the 30 characters a name holds, so each half has to be cut separately.
  // The cut copies below must outlive the table, which keeps bare pointers into them.
  const std::string longFirst(40, 'F');
  const std::string longLast(35, 'L');
  const std::string cutFirst(30, 'F'), cutLast(30, 'L');
  const struct {
    std::string Line;
    const char *JoinedFirst, *JoinedLast, *PlainFirst, *PlainLast;
  } cases[] = {
      {"JOHN SMITH", "JOHN", "SMITH", "JOHN", "SMITH"},
      {"Mary Ann Smith", "Mary", "AnnSmith", "Mary", "Ann Smith"},
      {"MADONNA", "MADONNA", "", "MADONNA", ""},
      {" JOHN SMITH", "", "JOHNSMITH", "", "JOHN SMITH"},
      {"JOHN  SMITH ", "JOHN", "SMITH", "JOHN", " SMITH "},
      {"", "", "", "", ""},
      {longFirst + " " + longLast, cutFirst.c_str(), cutLast.c_str(), cutFirst.c_str(),
       cutLast.c_str()},
  };
  // Both splits end the first name at the first blank, so a leading blank leaves it empty. The
  // joined one then drops the other blanks; the plain one keeps the rest untouched, and "JOHN
  // SMITH " gives " SMITH " with its outer blanks. Neither changes the case of the letters.
  for (const auto& c : cases) {
    // The old text shows that both names are overwritten, also the last name when the line has no
    // blank and it must become empty.
    NameText first = "old", last = "old";
    SplitNameJoined(c.Line, first, last);
    EXPECT_EQ(first.View(), c.JoinedFirst) << "joined [" << c.Line << "]";
    EXPECT_EQ(last.View(), c.JoinedLast) << "joined [" << c.Line << "]";
    // Set again, or results of the joined split could hide a name that the plain split leaves
    // unwritten.
    first = "old";
    last = "old";
    SplitNamePlain(c.Line, first, last);
    EXPECT_EQ(first.View(), c.PlainFirst) << "plain [" << c.Line << "]";
    EXPECT_EQ(last.View(), c.PlainLast) << "plain [" << c.Line << "]";
  }
}

}  // namespace
