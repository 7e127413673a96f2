// astrolux --check through the built program, run as a BBS runs a node (in the game
// directory, /P and /N, the lines on the command line) with --check added: one row per fault
// it must name, each with the line that names it and the exit code, and one row where all
// is well. The check starts nothing: it writes only its line in the log.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/door_command.h"
#include "tests/support/door_run.h"
#include "tests/support/lock_holder.h"
#include "tests/support/log_lines.h"

namespace fs = std::filesystem;

namespace {

const std::string Config = "BBSTYPE DOORSYS\r\nBBSNAME Test Board\r\nLOGFILE ASTROLUX.LOG\r\n";

class SetUpCheck;

struct CheckCase {
  const char* Name;
  void (*Arrange)(SetUpCheck& board);  // puts the fault in place
  std::string Line;  // the line that must name it ("%FD%", "%PORT%" stand for the row's own)
  int ExitCode;
  bool Logs = true;  // false where the user may not write in the game directory
};

void PrintTo(const CheckCase& c, std::ostream* out) { *out << c.Name; }

class SetUpCheck : public TempDirectoryTest<::testing::TestWithParam<CheckCase>> {
 public:
  SetUpCheck() : TempDirectoryTest("astrolux-check") {}
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(TempDirectoryTest::SetUp());
    InstallGameWithConfig(Directory, Config);
    fs::create_directory(Node());
    WriteFile(Node() / "DOOR.SYS", DoorSys("38400"));
  }
  void TearDown() override {
    fs::permissions(Directory, fs::perms::owner_all, fs::perm_options::add);
    if (Inherited >= 0) ::close(Inherited);
    if (Listener >= 0) ::close(Listener);
    TempDirectoryTest::TearDown();
  }
  fs::path Game() const { return Directory; }
  fs::path Node() const { return Directory / "node1"; }
  void AddToConfig(const std::string& lines) { WriteFile(Directory / "DOOR.CFG", Config + lines); }
  // A socket the test listens on, on a port of its own (an address another program holds).
  void ListenOnAPort() {
    Listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(::bind(Listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(Listener, 1), 0);
    ASSERT_EQ(::getsockname(Listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
    Port = ntohs(address.sin_port);
  }

  std::vector<std::string> Arguments;
  std::optional<OtherUser> As;  // the user the check runs as, where the row needs another than root
  int Inherited = -1;               // handed to the program under its own number
  int Listener = -1, Port = 0;
  std::unique_ptr<LockHolder> Holder;
};

std::string Filled(std::string line, const SetUpCheck& board) {
  for (const auto& [mark, value] : {std::pair<std::string, int>{"%FD%", board.Inherited}, {"%PORT%", board.Port}}) {
    for (std::size_t at; (at = line.find(mark)) != std::string::npos;) line.replace(at, mark.size(), std::to_string(value));
  }
  return line;
}

std::vector<std::string> WithVerdict(const std::string& out, const char* word) {
  std::vector<std::string> found;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind(word, 0) == 0) found.push_back(line);
  }
  return found;
}

TEST_P(SetUpCheck, NamesWhatAStartWouldMeetAndSaysWhetherOneWould) {
  const CheckCase& c = GetParam();
  c.Arrange(*this);
  if (HasFatalFailure() || IsSkipped()) return;
  std::vector<std::string> arguments = {"/P" + Node().string(), "/N1"};
  arguments.insert(arguments.end(), Arguments.begin(), Arguments.end());
  arguments.push_back("--check");
  const std::string before = ReadFile(Directory / "NAMES.DAT") + ReadFile(Directory / "LASTPLYR.DAT");

  const CommandRun run = RunDoorCommand(Directory, arguments, Inherited, As ? &*As : nullptr);
  EXPECT_EQ(run.ExitCode, c.ExitCode) << run.Out << run.Err;
  EXPECT_NE(run.Out.find("\n" + Filled(c.Line, *this)), std::string::npos) << run.Out;
  EXPECT_EQ(run.Out.substr(run.Out.rfind('\n', run.Out.size() - 2) + 1),
            c.ExitCode == 0 ? "A call would start.\n" : "No call would start: mend the lines marked FAIL.\n");
  EXPECT_EQ(WithVerdict(run.Out, "FAIL").empty(), c.ExitCode == 0) << run.Out;
  // The row's fault is the only one: where it is no more than a note, nothing is to fix.
  if (c.Line.rfind("OK", 0) == 0 || c.Line.rfind("NOTE", 0) == 0) {
    EXPECT_EQ(WithVerdict(run.Out, "FIX"), std::vector<std::string>{});
  }

  // Nothing was started or written but the log's line.
  EXPECT_EQ(ReadFile(Directory / "NAMES.DAT") + ReadFile(Directory / "LASTPLYR.DAT"), before);
  EXPECT_FALSE(fs::exists(Directory / "nodes"));
  std::string fault;
  const std::vector<LogRecord> logged = ParseLog(ReadFile(Directory / "ASTROLUX.LOG"), fault);
  if (c.Logs) {
    EXPECT_EQ(fault, "");
    ASSERT_EQ(LogEvents(logged), std::vector<std::string>{"check"});
    EXPECT_EQ(logged[0].Field.at("call"), c.ExitCode == 0 ? "starts" : "does_not_start");
  }
}

void Nothing(SetUpCheck&) {}

INSTANTIATE_TEST_SUITE_P(
    Table, SetUpCheck,
    ::testing::Values(
        CheckCase{"AllIsWell", Nothing, "OK    the pilot files hold 0 pilots", 0},
        CheckCase{"UnknownKeyword", [](SetUpCheck& b) { b.AddToConfig("STAUTS ON\r\n"); },
                  "FIX   DOOR.CFG line 4: \"STAUTS\" is no keyword of the door: the line is ignored", 0},
        CheckCase{"TheSoundCardsKeywordsAreKnown",
                  [](SetUpCheck& b) { b.AddToConfig("SOUNDBLASTER Y\r\nSBINT 7\r\nSBADDR 220\r\n"); },
                  "OK    DOOR.CFG: read; the drop file is DOOR.SYS", 0},
        CheckCase{"ABadValueThatStops", [](SetUpCheck& b) { b.AddToConfig("STATUS maybe\r\n"); },
                  "FAIL  DOOR.CFG line 4: STATUS \"maybe\" is none of ON or OFF: the door stops with "
                  "\"ERROR: Invalid parameter\"",
                  1},
        CheckCase{"ABadNumberAndTheValueUsed", [](SetUpCheck& b) { b.AddToConfig("MAXTIME lots\r\n"); },
                  "FIX   DOOR.CFG line 4: MAXTIME \"lots\" is not a number from 0 to 65535: 0 is used", 0},
        CheckCase{"ADropFileThatIsMissing", [](SetUpCheck& b) { fs::remove(b.Node() / "DOOR.SYS"); },
                  "FAIL  DOOR.SYS: Cannot load DOOR.SYS", 1},
        CheckCase{"ADropFileOfAnotherKind",
                  [](SetUpCheck& b) { WriteFile(b.Game() / "DOOR.CFG", "BBSTYPE DOOR32\r\nLOGFILE ASTROLUX.LOG\r\n"); },
                  "FAIL  the drop directory holds DOOR.SYS, which BBSTYPE DOORSYS reads", 1},
        CheckCase{"ADropFileThatNeededAMend",
                  [](SetUpCheck& b) { WriteFile(b.Node() / "DOOR.SYS", DoorSys("38400", "10", "JOHN SMITH", "40000")); },
                  "NOTE  DOOR.SYS: 40000 minutes are held to 32767", 0},
        CheckCase{"GameFilesThatAreReadOnly",
                  [](SetUpCheck& b) {
                    if (::geteuid() != 0) return fs::permissions(b.Game(), fs::perms(0555));  // root could write
                    b.As = Nobody();
                    if (!b.As->Missing.empty()) GTEST_SKIP() << b.As->Missing;
                    fs::permissions(b.Game(), fs::perms(0755));
                  },
                  "FAIL  the game directory does not let user ", 1, false},
        CheckCase{"GameFilesThatAreMissing", [](SetUpCheck& b) { fs::remove(b.Game() / "NAMES.DAT"); },
                  "FAIL  NAMES.DAT is missing: a call ends in Runtime error 2 (File not found)", 1},
        CheckCase{"AHeldLock",
                  [](SetUpCheck& b) {
                    b.Holder = std::make_unique<LockHolder>((b.Game() / "SCORES.LCK").string());
                    ASSERT_TRUE(b.Holder->Holding());
                  },
                  "FAIL  SCORES.LCK is held by process ", 1},
        CheckCase{"ASocketHandleThatIsNotConnected",
                  [](SetUpCheck& b) {
                    b.Inherited = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                    b.Arguments = {"--com1=socket:" + std::to_string(b.Inherited)};
                  },
                  "FAIL  COM1 socket:%FD%: descriptor %FD% is open but is no connected socket: no caller is on it", 1},
        CheckCase{"ASocketHandleTheBbsHandsOverAtCallTime",
                  [](SetUpCheck& b) { b.Arguments = {"--com1=telnet:97"}; },
                  "NOTE  COM1 telnet:97: descriptor 97 is not open here: the BBS hands it over at call time", 0},
        CheckCase{"ATtyThatDoesNotExist",
                  [](SetUpCheck& b) { b.Arguments = {"--com1=tty:/dev/astrolux-no-such-tty"}; },
                  "FAIL  COM1 tty:/dev/astrolux-no-such-tty: cannot find /dev/astrolux-no-such-tty: No such file or "
                  "directory",
                  1},
        CheckCase{"AListenAddressInUse",
                  [](SetUpCheck& b) {
                    b.ListenOnAPort();
                    b.Arguments = {"--com1=listen:127.0.0.1:" + std::to_string(b.Port)};
                  },
                  "FAIL  COM1 listen:127.0.0.1:%PORT%: cannot listen on 127.0.0.1:%PORT%: Address already in use", 1},
        // The shipped BBSTYPE SYSOP under the README's BBS lines, which name the drop file:
        // nothing to mend. With /P alone the drop file would not be read.
        CheckCase{"TheShippedLocalLogonBesideADropFileNamed",
                  [](SetUpCheck& b) {
                    WriteFile(b.Game() / "DOOR.CFG", "BBSTYPE SYSOP\r\nLOGFILE ASTROLUX.LOG\r\n");
                    b.Arguments = {"--dropfile=" + (b.Node() / "DOOR.SYS").string()};
                  },
                  "NOTE  command line: The configuration names a local logon (BBSTYPE SYSOP); --dropfile= wins", 0},
        CheckCase{"TheShippedLocalLogonBesideADropPath",
                  [](SetUpCheck& b) { WriteFile(b.Game() / "DOOR.CFG", "BBSTYPE SYSOP\r\nLOGFILE ASTROLUX.LOG\r\n"); },
                  "FIX   command line: The configuration names a local logon (BBSTYPE SYSOP), so the drop file in /P "
                  "is not read",
                  0},
        CheckCase{"ALogThatCannotBeWritten", [](SetUpCheck& b) { b.AddToConfig("LOGFILE none/ASTROLUX.LOG\r\n"); },
                  "FIX   the door log none/ASTROLUX.LOG cannot be written by user ", 0, false},
        CheckCase{"AnUnknownSwitch", [](SetUpCheck& b) { b.Arguments = {"--comm1=telnet:3"}; },
                  "FIX   command line: --comm1 is no switch of the door (astrolux --help lists them): it is ignored",
                  0}),
    [](const auto& c) { return std::string(c.param.Name); });

}  // namespace
