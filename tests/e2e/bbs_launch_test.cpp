// The built program started as each BBS of the README's "Running it under your BBS" starts
// it, with the command line and drop file that BBS gives: the test plays the BBS's side (a
// pty in line mode for standard I/O, a socket handed over, a port the door connects back to)
// and the caller's terminal. Each command is the README's, word for word, with the BBS's
// specifiers filled in, so the README cannot say what the door does not do.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/door_process.h"
#include "tests/support/door_run.h"
#include "tests/support/handed_socket.h"
#include "tests/support/loopback_port.h"
#include "tests/support/patrol_player.h"
#include "tests/support/pty_terminal.h"
#include "tests/support/telnet_caller.h"

namespace fs = std::filesystem;

namespace {

const std::string ResetColours = "\x1b[0m";

// The last bytes the caller got, as many as ResetColours has.
std::string LastBytes(const PtyTerminal& caller) {
  const std::string& received = caller.BytesReceived();
  return received.substr(received.size() - std::min(received.size(), ResetColours.size()));
}

std::string Readme() { return ReadFile(fs::path(ASTROLUX_SOURCE_DIR) / "README.md"); }

// The README's section on BBS programs, up to the next section.
std::string BbsSection() {
  const std::string readme = Readme();
  const std::size_t from = readme.find("\n## Running it under your BBS\n");
  if (from == std::string::npos) return {};
  return readme.substr(from, readme.find("\n## ", from + 1) - from);
}

// Every "from" in text replaced by "to".
std::string Replaced(std::string text, const std::map<std::string, std::string>& values) {
  for (const auto& [from, to] : values) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
      text.replace(at, from.size(), to);
    }
  }
  return text;
}

// How the BBS hands the caller to the door.
enum class Handing {
  Pty,           // the door on the caller's pty, left in line mode as the BBS made it
  Socket,        // the caller's socket, on which the BBS has done telnet
  TelnetSocket,  // the caller's telnet connection as it came in, telnet left to the door
  PtyAndSocket,  // the caller on the pty, his socket open in the door as well
  ConnectBack,   // the door connects to a port the BBS waits on
};

struct BbsForm {
  const char* Name;
  std::vector<std::string> ReadmeLines;  // what the README says, each found word for word
  std::string Command;                   // run by the shell in the game directory
  Handing How;
  std::string DropFile;  // below the game directory
  std::string DropText;  // as the BBS writes it; "%socket" is the handed socket's number
  std::string Pilot;     // the name the drop file gives, as NAMES.DAT holds it
  std::string Config = {};  // DOOR.CFG; empty: the shipped one, as it comes
  std::size_t LongestCommand = 0;  // the BBS's bound on a command line as typed; 0: none
};

void PrintTo(const BbsForm& form, std::ostream* out) { *out << form.Name; }

const std::string EnigmaStdioArgs = "--dropfile={dropFilePath} /N{node}";

// Synchronet 3.22a's DOOR32.SYS for Standard I/O ("0", "-1") and Socket I/O ("2" and the
// socket): the real name on line 6, the alias on line 7, minutes on line 9.
std::string SynchronetDoor32(const std::string& comm, const std::string& handle) {
  return comm + "\n" + handle +
         "\n38400\nSynchronet BBS for Linux  Version 3.22a\n3\nAnn Real\nAce Alias\n50\n120\n1\n1\n";
}

// WWIV 5.9.0's temp/door32.sys for a new user with 9 minutes left, in seconds on line 9;
// line 2 is the caller's socket (4 in the run it was taken from).
std::string WwivDoor32(const std::string& handle) {
  return "0\n" + handle + "\n38400\nWWIV 5.9.0\n2\nAnn Real\nAce Alias\n10\n480\n1\n1\n";
}

const std::string WwivCommand = "cd /opt/astrolux && ./astrolux --dropfile=%E /N%N";
const std::vector<std::string> WwivChain = {"`//CE`", "\"Multi user\"", "at 79 characters"};
std::vector<std::string> WwivReadme(const std::string& mode, const std::string& command) {
  std::vector<std::string> lines = WwivChain;
  lines.push_back(mode);
  lines.push_back("\n" + command + "\n");
  return lines;
}
constexpr std::size_t WwivChainLength = 79;

const BbsForm Forms[] = {
    {"SynchronetStandardIo",
     {"cd <sbbs>/exec && ./jsexec install-xtrn /opt/astrolux", "| Command Line | `./astrolux --dropfile=%f /N%#` |",
      "| Multiple Concurrent Users | Yes |", "| Native Executable | Yes |", "| I/O Method | Standard |",
      "| BBS Drop File Type | `DOOR32.SYS` |"},
     "./astrolux --dropfile=%f /N%#", Handing::Pty, "node2/DOOR32.SYS", SynchronetDoor32("0", "-1"), "ACE ALIAS"},
    {"SynchronetSocketIo",
     {"\n./astrolux --dropfile=%f /N%# --com1=socket:%h\n"},
     "./astrolux --dropfile=%f /N%# --com1=socket:%h", Handing::Socket, "node2/DOOR32.SYS",
     SynchronetDoor32("2", "%socket"), "ACE ALIAS"},
    {"Mystic",
     {"`D3`", "\ncd /opt/astrolux && ./astrolux /P%P /N%N\n"},
     "cd /opt/astrolux && ./astrolux /P%P /N%N", Handing::Pty, "temp2/door32.sys",
     Door32Sys("2", "0", "60", "2", "\r\n"), "JOHN SMITH", "BBSTYPE DOOR32\r\nBBSNAME Test Board\r\n"},
    {"Wwiv5Door32Socket",
     WwivReadme("\"DOOR32 (Socket)\"", WwivCommand + " --com1=telnet:%H"),
     WwivCommand + " --com1=telnet:%H", Handing::TelnetSocket, "wwiv/e/2/temp/door32.sys",
     WwivDoor32("%socket"), "ACE ALIAS", {}, WwivChainLength},
    {"Wwiv5Stdio",
     WwivReadme("\"STDIO\"", WwivCommand + " --com1=stdio"),
     WwivCommand + " --com1=stdio", Handing::PtyAndSocket, "wwiv/e/2/temp/door32.sys",
     WwivDoor32("%socket"), "ACE ALIAS", {}, WwivChainLength},
    {"Wwiv5ListenSocketPort",
     WwivReadme("\"Listen Socket Port\"", WwivCommand + " --com1=connect:127.0.0.1:%Z"),
     WwivCommand + " --com1=connect:127.0.0.1:%Z", Handing::ConnectBack, "wwiv/e/2/temp/door32.sys",
     WwivDoor32("4"), "ACE ALIAS", {}, WwivChainLength},
    {"EnigmaStdio",
     {"module: abracadabra", "dropFileType: DOOR32", "cmd: /opt/astrolux/astrolux",
      "\"--dropfile={dropFilePath}\"", "\"/N{node}\"", "cwd: /opt/astrolux", "io: stdio"},
     "/opt/astrolux/astrolux " + EnigmaStdioArgs, Handing::Pty, "enigma/drop/node2/DOOR32.SYS",
     Door32Sys("2", "-1", "60", "2", "\r\n"), "JOHN SMITH"},
};

// Each BBS's form plays a short call: the title, the base menu, the quit; the pilot is saved
// and the caller's colours are reset before the BBS has him back.
class BbsLaunch : public TempDirectoryTest<::testing::TestWithParam<BbsForm>> {
 protected:
  BbsLaunch() : TempDirectoryTest("astrolux-bbs") {}
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(TempDirectoryTest::SetUp());
    const fs::path data = fs::path(ASTROLUX_SOURCE_DIR) / "data";
    InstallGameWithConfig(Directory, ReadFile(data / "DOOR.CFG"));  // as it ships
    fs::create_symlink(ASTROLUX_BINARY, Directory / "astrolux");
  }

  // Writes the configuration the form needs and the drop file (with the socket's number,
  // when the BBS hands one over), and gives the command with the BBS's specifiers filled in.
  std::string Prepare(const BbsForm& form, int socket, int port = 0) {
    if (!form.Config.empty()) WriteFile(Directory / "DOOR.CFG", form.Config);
    const fs::path dropFile = Directory / form.DropFile;
    fs::create_directories(dropFile.parent_path());
    WriteFile(dropFile, Replaced(form.DropText, {{"%socket", std::to_string(socket)}}));
    const std::string dropDirectory = dropFile.parent_path().string() + "/";
    return Replaced(form.Command, {{"/opt/astrolux", Directory.string()},
                                   {"%f", dropFile.string()}, {"%E", dropFile.string()},
                                   {"{dropFilePath}", dropFile.string()}, {"%P", dropDirectory},
                                   {"%#", "2"}, {"%N", "2"}, {"{node}", "2"},
                                   {"%h", std::to_string(socket)}, {"%H", std::to_string(socket)},
                                   {"%Z", std::to_string(port)}, {"{srvPort}", std::to_string(port)}});
  }

  // The door started to connect to the port the BBS waits on, and the caller's terminal on
  // the connection it makes.
  void StartConnectingBack(const BbsForm& form, const WaitingPort& bbs, PtyTerminal& caller) {
    ASSERT_GT(bbs.Port, 0);
    DoorLaunch launch;
    launch.Command = {"/bin/sh", "-c", Prepare(form, -1, bbs.Port)};
    launch.Directory = Directory;
    const pid_t door = StartDoor(launch);
    ASSERT_GT(door, 0);
    const int connection = bbs.Accept(std::chrono::seconds(10));
    ASSERT_GE(connection, 0) << "the door did not connect";
    ASSERT_TRUE(caller.Attach(connection, door));
  }
};

// Title, base menu, quit: the call ends with exit code 0 and the pilot saved.
void ShortCall(PtyTerminal& caller, const fs::path& directory, const std::string& pilot) {
  ASSERT_TRUE(caller.WaitForPrompt(" Press a Key ... ")) << caller.ScreenText();
  EXPECT_TRUE(TitleInColour(caller)) << caller.ScreenText();
  caller.SendKeys(" ");
  ASSERT_TRUE(caller.WaitForPrompt(" --> ")) << caller.ScreenText();
  caller.SendKeys("Q");
  ASSERT_TRUE(caller.WaitForPrompt(" List Pilot Rankings <Y/n> ")) << caller.ScreenText();
  caller.SendKeys("n");
  const std::optional<int> status = caller.WaitForExit();
  ASSERT_TRUE(status.has_value()) << "the door did not end\n" << caller.ScreenText();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  EXPECT_EQ(LastBytes(caller), ResetColours) << "the door's colours stay on at the BBS";
  EXPECT_EQ(ReadFile(directory / "NAMES.DAT"), pilot + "\r\n");
}

// A telnet client reports its window size as soon as it is connected, unasked.
const std::string WindowSizeReport = "\xff\xfb\x1f\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0";

TEST_P(BbsLaunch, TheReadmeCommandPlaysACallAndGivesTheCallerBackInPlainColours) {
  const BbsForm& form = GetParam();
  const std::string section = BbsSection();
  ASSERT_FALSE(section.empty()) << "no \"Running it under your BBS\" in the README";
  for (const std::string& line : form.ReadmeLines) {
    ASSERT_NE(section.find(line), std::string::npos) << "the README does not say: " << line;
  }
  if (form.LongestCommand > 0) {
    EXPECT_LE(form.Command.size(), form.LongestCommand) << "the BBS cuts it: " << form.Command;
  }
  PtyTerminal caller(24, 80);
  caller.SpeakCp437();
  switch (form.How) {
    case Handing::Pty: {
      ASSERT_TRUE(caller.Start({"/bin/sh", "-c", Prepare(form, -1)}, Directory));
      ShortCall(caller, Directory, form.Pilot);
      return;
    }
    case Handing::PtyAndSocket: {
      // The socket stays open in the door and is named on line 2, but the caller is on
      // the pty: the door plays there, draws no local screen on it and leaves the socket be.
      HandedSocket line;
      ASSERT_GE(line.DoorEnd, 0);
      ASSERT_TRUE(caller.Start({"/bin/sh", "-c", Prepare(form, line.DoorEnd)}, Directory));
      line.Handed();
      ASSERT_NO_FATAL_FAILURE(ShortCall(caller, Directory, form.Pilot));
      EXPECT_FALSE(caller.AlternateScreen()) << "the door drew its local screen on the caller's pty";
      char byte = 0;
      EXPECT_EQ(recv(line.CallerEnd, &byte, 1, MSG_DONTWAIT), 0) << "the door wrote to the socket";
      close(line.CallerEnd);
      return;
    }
    case Handing::ConnectBack: {
      WaitingPort bbs;
      ASSERT_NO_FATAL_FAILURE(StartConnectingBack(form, bbs, caller));
      ShortCall(caller, Directory, form.Pilot);
      return;
    }
    case Handing::Socket:
    case Handing::TelnetSocket: break;
  }
  HandedSocket line;
  ASSERT_GE(line.DoorEnd, 0);
  DoorLaunch launch;
  launch.Command = {"/bin/sh", "-c", Prepare(form, line.DoorEnd)};
  launch.Directory = Directory;
  launch.InheritedDescriptor = line.DoorEnd;
  const pid_t door = StartDoor(launch);
  line.Handed();
  ASSERT_GT(door, 0);
  if (form.How == Handing::Socket) {
    ASSERT_TRUE(caller.Attach(line.CallerEnd, door));
    ShortCall(caller, Directory, form.Pilot);
    return;
  }
  // The caller's client speaks telnet, and its first words are no keys: the title waits.
  ASSERT_EQ(send(line.CallerEnd, WindowSizeReport.data(), WindowSizeReport.size(), MSG_NOSIGNAL),
            static_cast<ssize_t>(WindowSizeReport.size()));
  TelnetCaller telnet;
  ASSERT_TRUE(telnet.Attach(line.CallerEnd, door));
  PtyTerminal& client = telnet.Screen();
  ASSERT_TRUE(client.WaitForPrompt(" Press a Key ... ")) << client.ScreenText();
  EXPECT_FALSE(client.WaitForText(" Welcome ", std::chrono::milliseconds(500)))
      << "the window-size report was taken for keys\n" << client.ScreenText();
  ShortCall(client, Directory, form.Pilot);
}

INSTANTIATE_TEST_SUITE_P(Readme, BbsLaunch, ::testing::ValuesIn(Forms),
                         [](const auto& form) { return std::string(form.param.Name); });

// install-xtrn.ini, as Synchronet's install-xtrn reads it: "key = value" lines, the root
// keys before the first [section]; ";" starts a comment line.
std::map<std::string, std::map<std::string, std::string>> ReadIni(const std::string& text) {
  std::map<std::string, std::map<std::string, std::string>> sections;
  std::string section;
  for (std::string line : Lines(text)) {
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[' && line.back() == ']') {
      section = line.substr(1, line.size() - 2);
      sections[section];
      continue;
    }
    const std::size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const auto trimmed = [](std::string value) {
      value.erase(0, value.find_first_not_of(' '));
      value.erase(value.find_last_not_of(' ') + 1);
      return value;
    };
    sections[section][trimmed(line.substr(0, equals))] = trimmed(line.substr(equals + 1));
  }
  return sections;
}

// The names Synchronet's JavaScript gives an external program's settings, with their bits,
// as its exec/load/sbbsdefs.js defines them: install-xtrn evaluates the "settings" of an
// entry against these, so a name they lack (XTRN_STDIO, which only Synchronet's C header
// has) stops it with a ReferenceError, and it installs nothing.
const std::map<std::string, unsigned long> SbbsdefsSettings = {
    {"XTRN_MULTIUSER", 1ul << 0}, {"XTRN_ANSI", 1ul << 1},     {"XTRN_IO_INTS", 1ul << 2},
    {"XTRN_REALNAME", 1ul << 7},  {"XTRN_NATIVE", 1ul << 14},  {"XTRN_CHKTIME", 1ul << 16},
    {"XTRN_LWRCASE", 1ul << 17},  {"XTRN_SH", 1ul << 18},      {"XTRN_PAUSE", 1ul << 19},
    {"XTRN_NOECHO", 1ul << 20},   {"XTRN_UTF8", 1ul << 23},    {"XTRN_TEMP_DIR", 1ul << 24},
};
// The drop-file type the entry names, as the same file defines it (12, SCFG's DOOR32.SYS).
const std::map<std::string, unsigned long> SbbsdefsDropFileTypes = {{"XTRN_DOOR32", 12}};

// install-xtrn's evaluation of an entry's value: names joined by "|", each one the
// definitions know; the bits they add up to, or the error Synchronet's JavaScript gives.
std::optional<unsigned long> Evaluated(const std::string& value,
                                       const std::map<std::string, unsigned long>& names,
                                       std::string& error) {
  unsigned long bits = 0;
  std::istringstream terms(value);
  for (std::string term; std::getline(terms, term, '|');) {
    term.erase(0, term.find_first_not_of(' '));
    term.erase(term.find_last_not_of(' ') + 1);
    const auto known = names.find(term);
    if (known == names.end()) {
      error = "ReferenceError: " + term + " is not defined";
      return std::nullopt;
    }
    bits |= known->second;
  }
  return bits;
}

// The file beside the program installs the entry the README's Synchronet settings describe:
// the same command line, which the launch above runs, native, multi-user, on standard I/O
// with DOOR32.SYS, each setting one the README's table names.
TEST(InstallXtrn, InstallsTheSynchronetEntryTheReadmeGivesAndTheLaunchRuns) {
  const std::string text = ReadFile(fs::path(ASTROLUX_SOURCE_DIR) / "data" / "install-xtrn.ini");
  ASSERT_FALSE(text.empty()) << "data/install-xtrn.ini is missing";
  auto ini = ReadIni(text);
  for (const char* key : {"Name", "Desc", "By", "Cats"}) EXPECT_NE(ini[""][key], "") << key;
  ASSERT_EQ(ini.count("prog:ASTROLUX"), 1u);
  auto& program = ini["prog:ASTROLUX"];
  for (const char* key : {"name", "cmd", "settings", "type", "max_time"}) EXPECT_NE(program[key], "") << key;
  EXPECT_EQ(program.count("startup_dir"), 0u) << "the default is the file's own directory, the game's";
  EXPECT_LE(program["cmd"].size(), 63u);
  EXPECT_EQ(program["cmd"], Forms[0].Command);
  EXPECT_GT(std::stoi(program["max_time"]), 0);
  // --dropfile= names the file: nothing in the game directory needs changing first.
  EXPECT_EQ(text.find("BBSTYPE"), std::string::npos);

  std::string error;
  const std::optional<unsigned long> settings = Evaluated(program["settings"], SbbsdefsSettings, error);
  ASSERT_TRUE(settings.has_value()) << error;
  const std::string section = BbsSection();
  const struct {
    const char* Name;
    const char* ReadmeRow;
  } wanted[] = {
      {"XTRN_MULTIUSER", "| Multiple Concurrent Users | Yes |"},
      {"XTRN_NATIVE", "| Native Executable | Yes |"},
      {"XTRN_IO_INTS", "| I/O Method | Standard |"},
  };
  unsigned long wantedBits = 0;
  for (const auto& setting : wanted) {
    wantedBits |= SbbsdefsSettings.at(setting.Name);
    EXPECT_NE(section.find(setting.ReadmeRow), std::string::npos) << "the README does not say: " << setting.ReadmeRow;
  }
  EXPECT_EQ(*settings, wantedBits) << program["settings"];

  const std::optional<unsigned long> type = Evaluated(program["type"], SbbsdefsDropFileTypes, error);
  ASSERT_TRUE(type.has_value()) << error;
  EXPECT_EQ(*type, 12u);
  EXPECT_NE(section.find("| BBS Drop File Type | `DOOR32.SYS` |"), std::string::npos);
}

// ENiGMA with io: socket: the door connects back to the port ENiGMA waits on and plays a
// whole game there, a fight won and the score saved.
class EnigmaSocket : public BbsLaunch {};

TEST_F(EnigmaSocket, TheDoorConnectsBackAndPlaysAFightQuitsAndTheScoreIsSaved) {
  const std::string section = BbsSection();
  const std::string connectArg = "--com1=connect:127.0.0.1:{srvPort}";
  for (const std::string& line : {"\"" + connectArg + "\"", std::string("io: socket")}) {
    ASSERT_NE(section.find(line), std::string::npos) << "the README does not say: " << line;
  }
  const BbsForm form{"EnigmaSocket", {}, "/opt/astrolux/astrolux " + EnigmaStdioArgs + " " + connectArg,
                     Handing::ConnectBack, "enigma/drop/node2/DOOR32.SYS", Door32Sys("2", "-1", "60", "2", "\r\n"),
                     "JOHN SMITH"};
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (attempt > 0) SetUp();  // the pilot was lost: a new installation, a new game
    WaitingPort enigma;  // the BBS's side of ENiGMA's socket doors
    PtyTerminal caller(24, 80);
    caller.SpeakCp437();
    ASSERT_NO_FATAL_FAILURE(StartConnectingBack(form, enigma, caller));
    ASSERT_TRUE(caller.WaitForPrompt(" Press a Key ... ")) << caller.ScreenText();
    EXPECT_TRUE(TitleInColour(caller)) << caller.ScreenText();
    PatrolPlayer player(caller);
    ASSERT_NO_FATAL_FAILURE(FlyToTheEndAndExit(player, caller, std::chrono::seconds(20)));
    if (player.Lost) {
      TearDown();
      continue;
    }
    ExpectFightWonAndScoreSaved(player, Directory);
    EXPECT_EQ(LastBytes(caller), ResetColours);
    return;
  }
  FAIL() << "the pilot was lost in every one of ten games";
}

}  // namespace
