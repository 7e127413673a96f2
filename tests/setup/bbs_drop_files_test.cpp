// Drop files as the BBS programs that sysops run today write them: their line ends, the
// letter case of their file names and directories and the values they put on each line
// (Synchronet's DOOR32.SYS and WWIV's door32.sys and chain.txt byte for byte as those
// programs wrote them, the others built from the published formats). Every reader, and
// both PCBOARD.SYS layouts, gives the caller the door expects.

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "session/door_session.h"
#include "setup/configuration.h"
#include "setup/drop_files.h"
#include "tests/support/test_platform.h"

namespace {

std::string Joined(const std::vector<std::string>& lines, const char* end) {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}
std::string Unix(const std::vector<std::string>& lines) { return Joined(lines, "\n"); }
std::string Dos(const std::vector<std::string>& lines) { return Joined(lines, "\r\n"); }

// Lines 1 to n, blank but for the ones given.
std::vector<std::string> Lines(int n, const std::vector<std::pair<int, std::string>>& set) {
  std::vector<std::string> lines(static_cast<std::size_t>(n));
  for (const auto& [number, text] : set) lines[static_cast<std::size_t>(number - 1)] = text;
  return lines;
}

// One 128-byte PCBOARD.SYS record, blank but for the fields given.
std::string Record(const std::vector<std::pair<std::size_t, std::string>>& fields) {
  std::string record(128, ' ');
  for (const auto& [offset, bytes] : fields) record.replace(offset, bytes.size(), bytes);
  return record;
}

struct Caller {
  const char* Name;
  int Node, Minutes, Port;
  unsigned Speed;
  int Graphics, Local;
};

std::string Fields(const Caller& c) {
  std::ostringstream out;
  out << c.Name << " node " << c.Node << ", " << c.Minutes << " min, COM" << c.Port << " at "
      << c.Speed << ", graphics " << c.Graphics << (c.Local ? ", local" : ", remote");
  return out.str();
}

std::string SessionFields() {
  const std::string name = Session.UserFirstName.Str() + " " + Session.UserLastName.Str();
  return Fields({name.c_str(), Session.NodeNumber, Session.MinutesAllowed, Session.ComPort,
                 Session.BaudRate, Session.GraphicsLevel, Session.LocalMode});
}

struct BbsCase {
  friend std::ostream& operator<<(std::ostream& out, const BbsCase& c) { return out << c.Name; }
  const char* Name;
  BbsType Type;
  int Node;  // as the command line gives it
  const char* FileName;  // below the drop path, which is its directory
  std::string Content;
  Caller Expected;
  std::vector<std::string> Config = {};  // lines of DOOR.CFG
};

// The eleven lines of DOOR32.SYS, with the ones the writers differ on given.
std::vector<std::string> Door32Lines(const char* comm, const char* handle, const char* speed,
                                const char* software, const char* minutes, const char* node) {
  return {comm, handle, speed, software, "7", "Ann Real", "John Smith", "50", minutes, "1", node};
}

// Synchronet 3.22a's DOOR32.SYS for Standard I/O (line 1 "0", line 2 "-1") or Socket I/O
// ("2" and the socket): the real name on line 6 whatever its "Use Real Names" says, the
// alias on line 7, the minutes left on line 9.
std::string SynchronetDoor32(const std::string& comm, const std::string& handle,
                             const std::string& minutes = "120") {
  return comm + "\n" + handle + "\n38400\nSynchronet BBS for Linux  Version 3.22a\n3\nAnn Real\n" +
         "Ace Alias\n50\n" + minutes + "\n1\n1\n";
}

// WWIV 5.9.0's door32.sys in the node's temp/, for a new user: line 9 is seconds,
// 60 x (minutes - 1), 480 for 9 minutes.
std::string WwivDoor32(const std::string& software = "WWIV 5.9.0", const std::string& seconds = "480") {
  return "0\n4\n38400\n" + software + "\n2\nAnn Real\nAce Alias\n10\n" + seconds + "\n1\n1\n";
}

// The same call's temp/chain.txt, its speed line ended by CR LF.
const std::string WwivChainTxt =
    "2\nAce Alias\nAnn Real\n\n47\nF\n    100.00\n01/04/27\n80\n25\n10\n0\n0\n1\n1\n     593.00\n"
    "/home/bbs/wwiv/gfiles\n/home/bbs/wwiv/data\ninst-001.log\n38400\r\n1\nMy WWIV BBS\nThe New Sysop\n"
    "55284\n7\n0\n0\n0\n0\n8N1\n38400\n0\nN\nN\nN\n0\n0\n";

const std::vector<std::string> AnyTime = {"MAXTIME 65535"};

const BbsCase BbsCases[] = {
    // DOOR32.SYS: whatever line 1 says, every caller is remote; the pilot is the caller's
    // alias, his real name where the board wants real names.
    {"SynchronetDoor32StandardIo", Door32, 1, "DOOR32.SYS", SynchronetDoor32("0", "-1"),
     {"ACE ALIAS", 1, 120, 1, 38400, 3, 0}},
    {"SynchronetDoor32Socket", Door32, 1, "DOOR32.SYS", SynchronetDoor32("2", "15"),
     {"ACE ALIAS", 1, 120, 1, 38400, 3, 0}},
    {"SynchronetDoor32StandardIoRealNames", Door32, 1, "DOOR32.SYS", SynchronetDoor32("0", "-1"),
     {"ANN REAL", 1, 120, 1, 38400, 3, 0}, {"REALNAMES"}},
    {"SynchronetDoor32SocketRealNames", Door32, 1, "DOOR32.SYS", SynchronetDoor32("2", "15"),
     {"ANN REAL", 1, 120, 1, 38400, 3, 0}, {"realnames"}},
    // Line 9 is minutes, however many.
    {"Door32NoMinutes", Door32, 1, "DOOR32.SYS", SynchronetDoor32("0", "-1", "0"),
     {"ACE ALIAS", 1, 0, 1, 38400, 3, 0}, AnyTime},
    {"Door32OneMinute", Door32, 1, "DOOR32.SYS", SynchronetDoor32("0", "-1", "1"),
     {"ACE ALIAS", 1, 1, 1, 38400, 3, 0}, AnyTime},
    {"Door32ADay", Door32, 1, "DOOR32.SYS", SynchronetDoor32("0", "-1", "1440"),
     {"ACE ALIAS", 1, 1440, 1, 38400, 3, 0}, AnyTime},
    {"Door32MoreThanADay", Door32, 1, "DOOR32.SYS", SynchronetDoor32("0", "-1", "1500"),
     {"ACE ALIAS", 1, 1500, 1, 38400, 3, 0}, AnyTime},
    {"Door32Most", Door32, 1, "DOOR32.SYS", SynchronetDoor32("0", "-1", "32767"),
     {"ACE ALIAS", 1, 32767, 1, 38400, 3, 0}, AnyTime},
    // Seconds: WWIV's (known by line 4, in any case), and any writer's with DOOR32SECONDS.
    {"WwivDoor32", Door32, 1, "temp/door32.sys", WwivDoor32(), {"ACE ALIAS", 1, 8, 1, 38400, 3, 0}},
    {"WwivDoor32TwoHours", Door32, 1, "temp/door32.sys", WwivDoor32("WWIV 5.9.0", "7140"),
     {"ACE ALIAS", 1, 119, 1, 38400, 3, 0}},
    {"WwivDoor32NamedInLowerCase", Door32, 1, "temp/door32.sys", WwivDoor32("wwiv 5.9.0"),
     {"ACE ALIAS", 1, 8, 1, 38400, 3, 0}},
    {"WwivDoor32RealNames", Door32, 1, "temp/door32.sys", WwivDoor32(),
     {"ANN REAL", 1, 8, 1, 38400, 3, 0}, {"REALNAMES"}},
    {"Door32SecondsOfAnotherWriter", Door32, 1, "DOOR32.SYS",
     Unix(Door32Lines("2", "0", "38400", "Some BBS 1.0", "2670", "3")),
     {"JOHN SMITH", 3, 45, 1, 38400, 3, 0}, {"DOOR32SECONDS"}},
    {"MysticDoor32", Door32, 1, "DOOR32.SYS",
     Dos(Door32Lines("2", "0", "38400", "Mystic 1.12 A47", "60", "1")),
     {"JOHN SMITH", 1, 60, 1, 38400, 3, 0}},
    {"EnigmaDoor32", Door32, 1, "DOOR32.SYS",
     Dos(Door32Lines("2", "-1", "115200", "ENiGMA-BBS", "90", "4")),
     {"JOHN SMITH", 4, 90, 1, 115200, 3, 0}},
    {"EnigmaDoor32Stdio", Door32, 1, "DOOR32.SYS",
     Dos(Door32Lines("0", "0", "115200", "ENiGMA-BBS", "90", "4")),
     {"JOHN SMITH", 4, 90, 1, 115200, 3, 0}},
    // CHAIN.TXT: seconds left with decimals (WWIV) or without (Synchronet).
    {"SynchronetChainTxt", Wwiv, 1, "CHAIN.TXT",
     Unix(Lines(31, {{2, "John Smith"}, {11, "50"}, {14, "1"}, {15, "1"}, {16, "2700"},
                     {20, "38400"}, {21, "1"}})),
     {"JOHN SMITH", 1, 45, 1, 38400, 3, 0}},
    {"WwivChainTxt", Wwiv, 1, "temp/chain.txt", WwivChainTxt, {"ACE ALIAS", 1, 10, 1, 38400, 3, 0}},
    // DORINFOn.DEF: Synchronet names node 10's file in hexadecimal; ENiGMA writes the speed
    // alone.
    {"SynchronetDorinfoNode10", Rbbs, 10, "DORINFOA.DEF",
     Unix({"Test BBS", "ZANTO", "QUIRM", "COM1", "38400 BAUD,N,8,1", " 0", "JOHN", "SMITH",
           "Austin, TX", "1", "50", "45"}),
     {"JOHN SMITH", 10, 45, 1, 38400, 2, 0}},
    {"EnigmaDorinfo", Rbbs, 1, "DORINFO1.DEF",
     Dos({"Test BBS", "ZANTO", "QUIRM", "COM1", "57600", "0", "John", "Smith", "Austin, TX", "1",
          "50", "45", "-1"}),
     {"JOHN SMITH", 1, 45, 1, 57600, 2, 0}},
    {"RbbsDorinfoLocal", QuickBbs, 1, "dorinfo1.def",
     Dos({"Test BBS", "ZANTO", "QUIRM", "COM0", "0 BAUD,N,8,1", " 0", "JOHN", "SMITH", "", "1",
          "255", "60"}),
     {"JOHN SMITH", 1, 60, 0, 0, 2, 1}},
    // CALLINFO.BBS: WWIV writes the port digit alone.
    {"WwivCallinfoBbs", Wildcat, 1, "CALLINFO.BBS",
     Dos(Lines(33, {{1, "JOHN SMITH"}, {4, "50"}, {5, "45"}, {6, "COLOR"}, {28, "REMOTE"},
                    {29, "1"}, {31, "38400"}})),
     {"JOHN SMITH", 1, 45, 1, 38400, 3, 0}},
    {"WildcatCallinfoBbs", Wildcat, 1, "callinfo.bbs",
     Dos(Lines(33, {{1, "JOHN SMITH"}, {4, "50"}, {5, "45"}, {6, "COLOR"}, {28, "REMOTE"},
                    {29, "COM2"}, {31, "2400"}})),
     {"JOHN SMITH", 1, 45, 2, 2400, 3, 0}},
    // DOOR.SYS, which nearly every BBS writes.
    {"SynchronetDoorSys", DoorSys, 1, "DOOR.SYS",
     Unix(Lines(52, {{1, "COM1:"}, {2, "38400"}, {5, "38400"}, {10, "John Smith"},
                     {15, "50"}, {19, "45"}, {20, "GR"}})),
     {"JOHN SMITH", 1, 45, 1, 38400, 3, 0}},
    {"EnigmaDoorSys", DoorSys, 1, "door.sys",
     Dos(Lines(52, {{1, "COM1:"}, {2, "115200"}, {5, "115200"}, {10, "John Smith"},
                    {15, "50"}, {19, "45"}, {20, "GR"}})),
     {"JOHN SMITH", 1, 45, 1, 115200, 3, 0}},
    {"MysticDoorSysLocal", DoorSys, 1, "DOOR.SYS",
     Dos(Lines(52, {{1, "COM0:"}, {5, "0"}, {10, "John Smith"}, {19, "120"}, {20, "NG"}})),
     {"JOHN SMITH", 1, 120, 0, 0, 1, 1}},
    // The DOS packages, as they wrote them.
    {"PhoenixInfoBbs", Phoenix, 1, "INFO.BBS",
     Dos({"John Smith", "2400", "2", "50", "FALSE", "0", "45", "TRUE", "C:\\PHOENIX\\"}),
     {"JOHN SMITH", 1, 45, 2, 2400, 3, 0}},
    {"SpitfireSfdoorsDat", Spitfire, 1, "SFDOORS.DAT",
     Dos({"12", "John Smith", "SECRET", "JOHN", "9600", "1", "45", "43200", "C:\\SF\\", "TRUE",
          "50", "100", "0"}),
     {"JOHN SMITH", 1, 45, 1, 9600, 3, 0}},
    {"TwoAmJumperDat", TwoAm, 1, "JUMPER.DAT",
     Dos(Lines(17, {{1, "Test BBS"}, {5, "JOHN"}, {6, "SMITH"}, {8, "45"}, {9, "1"},
                    {10, "14400"}, {15, "TRUE"}, {16, "TRUE"}})),
     {"JOHN SMITH", 1, 45, 1, 14400, 3, 0}},
    // PCBOARD.SYS: the PCBoard 12 times are MBF singles (2700 seconds left), the PCBoard 14
    // minutes a 16-bit number.
    {"PcBoard12", PcBoard12, 1, "PCBOARD.SYS",
     Record({{10, "9600"}, {14, "JOHN SMITH"}, {57, "1"},
             {72, std::string(4, '\0')}, {76, std::string("\x00\xC0\x28\x8C", 4)},
             {80, std::string(4, '\0')}}),
     {"JOHN SMITH", 1, 45, 1, 9600, 3, 0}},
    {"PcBoard14", PcBoard14, 1, "pcboard.sys",
     Record({{11, "Y"}, {13, "38400"}, {25, "JOHN"}, {84, "JOHN SMITH"},
             {109, std::string("\x2D\x00", 2)}, {125, "2"}}),
     {"JOHN SMITH", 1, 45, 2, 38400, 3, 0}},
    {"PcBoard14Local", PcBoard14, 1, "PCBOARD.SYS",
     Record({{11, "N"}, {13, "Local"}, {25, "JOHN"}, {84, "JOHN SMITH"},
             {109, std::string("\x78\x00", 2)}, {125, "1"}}),
     {"JOHN SMITH", 1, 120, 0, 0, 1, 1}},
};

class BbsDropFile : public SessionTest, public ::testing::WithParamInterface<BbsCase> {};

TEST_P(BbsDropFile, GivesTheCallerAsTheBbsDescribedHim) {
  const BbsCase& c = GetParam();
  const std::filesystem::path file = c.FileName;
  if (file.has_parent_path()) std::filesystem::create_directories(Directory() / file.parent_path());
  WriteFile(c.FileName, c.Content);
  SetConfigurationDefaults();
  for (const std::string& line : c.Config) ASSERT_TRUE(ApplyConfigurationLine(line)) << line;
  Session.DropPath = file.has_parent_path() ? file.parent_path().string() + "/" : "";
  Session.BbsType = c.Type;
  Session.NodeNumber = static_cast<std::uint8_t>(c.Node);
  ASSERT_EQ(RunPiece(LoadDropFile), 0) << ScreenText();
  EXPECT_EQ(SessionFields(), Fields(c.Expected));
}

INSTANTIATE_TEST_SUITE_P(Table, BbsDropFile, ::testing::ValuesIn(BbsCases),
                         [](const auto& param) { return std::string(param.param.Name); });

}  // namespace
