// The logons without a drop file, each with its screen and the fields it sets, and the
// system information screen.

#include <string>
#include <vector>

#include "session/door_session.h"
#include "door/platform/screen.h"
#include "setup/local_logons.h"
#include "tests/support/test_platform.h"

namespace {

// Runs each logon and the information screen inside the test platform, then compares the Session
// fields and the screen, row by row, with what is expected. The LocalLogons fixture puts a known
// sysop, node and port into Session before each test, and the table-driven fixtures build on it
// and share its checks. Keys are queued before a logon runs, because it reads them while running.
// Rows are compared at the full 80 columns, so stray text to the right of an expected row fails
// too.
std::string Padded(std::string text) {
  text.resize(80, ' ');
  return text;
}

// 0xC4 is the horizontal line of the DOS character set. The lengths equal the inner width of the
// boxes: the "Local Logon" title is 10 + 11 + 10 = 31 characters, and " Current System Information
// " is 28.
const std::string Line31(31, '\xC4');
const std::string Line28(28, '\xC4');

class LocalLogons : public SessionTest {
 protected:
  // The sysop's name is in mixed case on purpose: the prompt must show it as stored, while the
  // caller's fields must receive it in upper case.
  void SetUp() override {
    SessionTest::SetUp();
    Session.SysopFirstName = "Zanto";
    Session.SysopLastName = "Quirm";
    Session.NodeNumber = 1;
    Session.ComPort = 1;
  }

  // The first element is screen row 1. Below the list only the next row is checked for being
  // blank, so an empty list checks just that row 1 is blank.
  void ExpectRows(const std::vector<std::string>& rows) const {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      EXPECT_EQ(ScreenRow(static_cast<int>(i) + 1), Padded(rows[i])) << "row " << i + 1;
    }
    EXPECT_EQ(ScreenRow(static_cast<int>(rows.size()) + 1), Padded("")) << "nothing after";
  }

  // The values shared by the three logons; only the access level differs, 255 for the local and
  // sysop logons and 0 for maintenance. The port must still read 1, as SetUp stored it.
  void ExpectLocalCaller(int access) const {
    EXPECT_TRUE(Session.LocalMode);
    EXPECT_EQ(Session.GraphicsLevel, 3);
    EXPECT_EQ(Session.MinutesAllowed, 120);
    EXPECT_EQ(Session.AccessLevel, access);
    EXPECT_EQ(Session.BaudRate, 0);
    EXPECT_EQ(Session.ComPort, 1);
  }
};

// The six rows that begin each local logon screen, so the typed text is expected from row 7 on. It
// must stay below Line31, since objects in one file are initialised in the order of their
// definitions.
const std::vector<std::string> LocalFrame = {
    "", "\xDA" + Line31 + "\xBF", "\xB3          Local Logon          \xB3", "\xC0" + Line31 + "\xD9", "",
    "Please enter your name below (or leave blank for Zanto Quirm):"};

struct TypedNameCase {
  friend std::ostream& operator<<(std::ostream& out, const TypedNameCase& c) { return out << c.name; }
  const char* name;
  // Each "\r" ends one entry; a case that is asked for the last name as well needs two.
  std::string keys;
  std::string first, last;
  std::vector<std::string> rowsAfterPrompt;
};

class LocalLogonNames : public LocalLogons, public ::testing::WithParamInterface<TypedNameCase> {};

// The first blank ends the first name; later blanks are dropped and the remaining words run
// together, so "jo  van  dyke" gives JO and VANDYKE. The echo on the screen keeps what was typed.
TEST_P(LocalLogonNames, SplitAndUpperCaseTheTypedName) {
  const TypedNameCase& c = GetParam();
  Keys(c.keys);
  EXPECT_EQ(RunPiece(LocalLogon), 0);
  EXPECT_EQ(Session.UserFirstName.Str(), c.first);
  EXPECT_EQ(Session.UserLastName.Str(), c.last);
  ExpectLocalCaller(255);
  std::vector<std::string> rows = LocalFrame;
  rows.insert(rows.end(), c.rowsAfterPrompt.begin(), c.rowsAfterPrompt.end());
  ExpectRows(rows);
}

// A blank first entry takes the sysop's name, but a blank last name stays empty. In the longest
// case 35 + 1 + 35 characters are echoed in full after the ">", and only the stored names are cut
// to 30.
INSTANTIATE_TEST_SUITE_P(
    Cases, LocalLogonNames,
    ::testing::Values(
        TypedNameCase{"BlankIsTheSysop", "\r", "ZANTO", "QUIRM", {">"}},
        TypedNameCase{"TwoWords", "anya voss\r", "ANYA", "VOSS", {">anya voss"}},
        TypedNameCase{"ThreeWordsRunTogether", "Mary Ann Jones\r", "MARY", "ANNJONES", {">Mary Ann Jones"}},
        TypedNameCase{"ExtraBlanksAreDropped", "jo  van  dyke\r", "JO", "VANDYKE", {">jo  van  dyke"}},
        TypedNameCase{"OneWordAsksForTheLastName", "bob\rbrown\r", "BOB", "BROWN",
                      {">bob", "Please enter your last name:", ">brown"}},
        TypedNameCase{"EmptyLastNameStaysEmpty", "bob\r\r", "BOB", "",
                      {">bob", "Please enter your last name:", ">"}},
        TypedNameCase{"NamesAreCutToThirty", std::string(35, 'a') + " " + std::string(35, 'b') + "\r",
                      std::string(30, 'A'), std::string(30, 'B'),
                      {">" + std::string(35, 'a') + " " + std::string(35, 'b')}}),
    [](const auto& p) { return std::string(p.param.name); });

struct NodeCase {
  friend std::ostream& operator<<(std::ostream& out, const NodeCase& c) { return out << c.name; }
  const char* name;
  std::vector<std::string> parameters;
  int node;
};

class LocalLogonNode : public LocalLogons, public ::testing::WithParamInterface<NodeCase> {};

TEST_P(LocalLogonNode, ComesFromAPositiveFirstParameter) {
  // Starting from 3, a value no parameter in the table yields, shows whether the logon changed the
  // node or left it alone.
  Session.NodeNumber = 3;
  Keys("\r");
  EXPECT_EQ(Run(LocalLogon, GetParam().parameters), 0);
  EXPECT_EQ(Session.NodeNumber, GetParam().node);
}

// Only the low eight bits are kept: 261 - 256 = 5. The sign is judged before that cut, as -2 would
// otherwise become node 254. A first parameter that is no number leaves the node alone, even with
// a 5 behind it.
INSTANTIATE_TEST_SUITE_P(Cases, LocalLogonNode,
                         ::testing::Values(NodeCase{"NumberFirst", {"5", "/L"}, 5},
                                           NodeCase{"SwitchFirst", {"/L", "5"}, 3},
                                           NodeCase{"Zero", {"0"}, 3},
                                           NodeCase{"Negative", {"-2"}, 3},
                                           NodeCase{"LowEightBits", {"261"}, 5},
                                           NodeCase{"Hexadecimal", {"$0A"}, 10},
                                           NodeCase{"NoParameter", {}, 3}),
                         [](const auto& p) { return std::string(p.param.name); });

// No keys are queued, since this logon asks nothing.
TEST_F(LocalLogons, SysopFastLogonTakesTheSysopsNameInUpperCase) {
  EXPECT_EQ(RunPiece(SysopLogon), 0);
  EXPECT_EQ(Session.UserFirstName.Str(), "ZANTO");
  EXPECT_EQ(Session.UserLastName.Str(), "QUIRM");
  ExpectLocalCaller(255);
  ExpectRows({"", "\xDA" + Line31 + "\xBF", "\xB3        Sysop Fast Logon       \xB3", "\xC0" + Line31 + "\xD9",
              "", "Assuming user name of : ZANTO QUIRM"});
  EXPECT_EQ(Session.NodeNumber, 1);
}

TEST_F(LocalLogons, MaintenanceLogonShowsNothingAndGivesNoAccess) {
  EXPECT_EQ(Run(MaintenanceLogon, {"7"}), 0);
  EXPECT_EQ(Session.UserFirstName.Str(), "SYSTEM");
  EXPECT_EQ(Session.UserLastName.Str(), "MAINT");
  ExpectLocalCaller(0);
  EXPECT_EQ(Session.NodeNumber, 1) << "the node parameter is the local logon's only";
  ExpectRows({});
}

TEST_F(LocalLogons, InformationScreenOfADorinfoCallOnNodeTwo) {
  Session.BbsType = QuickBbs;
  Session.NodeNumber = 2;
  Session.BaudRate = 38400;
  Session.LocalMode = false;
  Session.GraphicsLevel = 3;
  // A negative time must be shown with its sign, not as a large unsigned number or as 0.
  Session.MinutesAllowed = -5;
  Session.ComPort = 2;
  Session.UserFirstName = "ANYA";
  Session.UserLastName = "VOSS";
  Session.AccessLevel = 10;
  Session.DropPath = "C:\\BBS\\NODE2\\";
  // Taken just before the call, so that the difference at the end is the 250 ms the screen itself
  // waits on the test clock.
  const std::int64_t before = clock_.NowMs;
  ShowSessionInfo();
  ExpectRows({"",
              "\xDA" + Line28 + "\xBF",
              "\xB3 Current System Information \xB3",
              "\xC0" + Line28 + "\xD9",
              "",
              "   Baud rate: 38400",
              "       Local: FALSE",
              "    Graphics: 3",
              "   Time left: -5",
              "    Com Port: 2",
              "        User: ANYA VOSS",
              "Access level: 10",
              " Node number: 2",
              "",
              "Software....: QBBS",
              "Drop file...: DORINFO2.DEF",
              "Drop Path...: C:\\BBS\\NODE2\\",
              ""});
  for (int row = 1; row <= 18; ++row) EXPECT_EQ(AttributeAt(1, row), 0x07) << row;
  // The cursor rests on the row below the 18 checked ones.
  EXPECT_EQ(ConsoleWhereY(), 19);
  EXPECT_EQ(clock_.NowMs - before, 250);
}

struct SoftwareCase {
  friend std::ostream& operator<<(std::ostream& out, const SoftwareCase& c) { return out << c.name; }
  const char* name;
  std::uint8_t type;
  bool local;
  std::string software, dropFile, localText;
};

class InformationScreenNames : public LocalLogons, public ::testing::WithParamInterface<SoftwareCase> {};

// The row numbers follow from the layout: a blank row, three of the box, another blank, then the
// baud rate on 6 and the local flag on 7. SetUp's node 1 gives the RBBS case its DORINFO1.DEF.
TEST_P(InformationScreenNames, ShowTheSoftwareAndDropFile) {
  const SoftwareCase& c = GetParam();
  Session.BbsType = c.type;
  Session.LocalMode = c.local;
  ShowSessionInfo();
  EXPECT_EQ(ScreenRow(7), Padded("       Local: " + c.localText));
  EXPECT_EQ(ScreenRow(15), Padded("Software....: " + c.software));
  EXPECT_EQ(ScreenRow(16), Padded("Drop file...: " + c.dropFile));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InformationScreenNames,
    ::testing::Values(SoftwareCase{"LocalLogon", Local, true, "Local", "n/a", "TRUE"},
                      SoftwareCase{"Maintenance", Maint, true, "Maint", "n/a", "TRUE"},
                      SoftwareCase{"RbbsNodeOne", Rbbs, false, "RBBS 16+", "DORINFO1.DEF", "FALSE"},
                      SoftwareCase{"PcBoard14", PcBoard14, false, "PCBoard 14", "PCBOARD.SYS", "FALSE"},
                      SoftwareCase{"TwoAm", TwoAm, false, "2am-bbs", "JUMPER.DAT", "FALSE"}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
