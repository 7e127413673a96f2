// The built program started as each BBS of the README's "Running it under your BBS" starts
// it, with the command line and drop file that BBS gives: the test plays the BBS's side (a
// pty in line mode for standard I/O, a socket handed over, a port the door connects back to)
// and the caller's terminal. Each command is the README's, word for word, with the BBS's
// specifiers filled in, so the README cannot say what the door does not do.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/door_process.h"
#include "tests/support/door_run.h"
#include "tests/support/handed_socket.h"
#include "tests/support/loopback_port.h"
#include "tests/support/patrol_player.h"
#include "tests/support/pty_terminal.h"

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
enum class Handing { Pty, Socket, ConnectBack };

struct BbsForm {
  const char* Name;
  std::vector<std::string> ReadmeLines;  // what the README says, each found word for word
  std::string Command;                   // run by the shell in the game directory
  Handing How;
  std::string DropFile;                  // below the game directory
  std::string CommType, Handle, TimeLeft, LineEnd;  // DOOR32.SYS; Handle "%socket" for the fd
};

void PrintTo(const BbsForm& form, std::ostream* out) { *out << form.Name; }

const std::string EnigmaStdioArgs = "--dropfile={dropFilePath} /N{node}";

const BbsForm Forms[] = {
    {"SynchronetStandardIo",
     {"| Command Line | `./astrolux --dropfile=%f /N%#` |", "| I/O Method | Standard |",
      "| Drop File Type | Door32.sys |"},
     "./astrolux --dropfile=%f /N%#", Handing::Pty, "node2/door32.sys", "0", "-1", "60", "\n"},
    {"SynchronetSocketIo",
     {"\n./astrolux --dropfile=%f /N%# --com1=socket:%h\n"},
     "./astrolux --dropfile=%f /N%# --com1=socket:%h", Handing::Socket, "node2/door32.sys", "2", "%socket",
     "60", "\n"},
    {"Mystic",
     {"`D3`", "\ncd /opt/astrolux && ./astrolux /P%P /N%N\n"},
     "cd /opt/astrolux && ./astrolux /P%P /N%N", Handing::Pty, "temp2/door32.sys", "2", "0", "60", "\r\n"},
    {"Wwiv5",
     {"\ncd /opt/astrolux && ./astrolux --dropfile=%E /N%N\n"},
     "cd /opt/astrolux && ./astrolux --dropfile=%E /N%N", Handing::Socket, "wwiv/e/2/temp/DOOR32.SYS", "0",
     "%socket", "3600", "\r\n"},
    {"EnigmaStdio",
     {"module: abracadabra", "dropFileType: DOOR32", "cmd: /opt/astrolux/astrolux",
      "\"--dropfile={dropFilePath}\"", "\"/N{node}\"", "cwd: /opt/astrolux", "io: stdio"},
     "/opt/astrolux/astrolux " + EnigmaStdioArgs, Handing::Pty, "enigma/drop/node2/DOOR32.SYS", "2", "-1", "60",
     "\r\n"},
};

// Each BBS's form plays a short call: the title, the base menu, the quit; the pilot is saved
// and the caller's colours are reset before the BBS has him back.
class BbsLaunch : public TempDirectoryTest<::testing::TestWithParam<BbsForm>> {
 protected:
  BbsLaunch() : TempDirectoryTest("astrolux-bbs") {}
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(TempDirectoryTest::SetUp());
    // As the README says: BBSTYPE DOOR32 in place of the shipped SYSOP.
    InstallGameWithConfig(Directory, "BBSTYPE DOOR32\r\nBBSNAME Test Board\r\n");
    fs::create_symlink(ASTROLUX_BINARY, Directory / "astrolux");
  }

  // Writes the drop file (with the socket's number, when the BBS hands one over) and gives
  // the command with the BBS's specifiers filled in.
  std::string Prepare(const BbsForm& form, int socket) {
    const fs::path dropFile = Directory / form.DropFile;
    fs::create_directories(dropFile.parent_path());
    const std::string handle = form.Handle == "%socket" ? std::to_string(socket) : form.Handle;
    WriteFile(dropFile, Door32Sys(form.CommType, handle, form.TimeLeft, "2", form.LineEnd));  // node 2
    const std::string dropDirectory = dropFile.parent_path().string() + "/";
    return Replaced(form.Command, {{"/opt/astrolux", Directory.string()},
                                   {"%f", dropFile.string()}, {"%E", dropFile.string()},
                                   {"{dropFilePath}", dropFile.string()}, {"%P", dropDirectory},
                                   {"%#", "2"}, {"%N", "2"}, {"{node}", "2"},
                                   {"%h", std::to_string(socket)}});
  }
};

// Title, base menu, quit: the call ends with exit code 0 and the pilot saved.
void ShortCall(PtyTerminal& caller, const std::function<std::optional<int>()>& waitForExit,
               const fs::path& directory) {
  ASSERT_TRUE(caller.WaitForPrompt(" Press a Key ... ")) << caller.ScreenText();
  EXPECT_TRUE(TitleInColour(caller)) << caller.ScreenText();
  caller.SendKeys(" ");
  ASSERT_TRUE(caller.WaitForPrompt(" --> ")) << caller.ScreenText();
  caller.SendKeys("Q");
  ASSERT_TRUE(caller.WaitForPrompt(" List Pilot Rankings <Y/n> ")) << caller.ScreenText();
  caller.SendKeys("n");
  const std::optional<int> status = waitForExit();
  ASSERT_TRUE(status.has_value()) << "the door did not end\n" << caller.ScreenText();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  EXPECT_EQ(LastBytes(caller), ResetColours) << "the door's colours stay on at the BBS";
  EXPECT_EQ(ReadFile(directory / "NAMES.DAT"), "JOHN SMITH\r\n");
}

TEST_P(BbsLaunch, TheReadmeCommandPlaysACallAndGivesTheCallerBackInPlainColours) {
  const BbsForm& form = GetParam();
  const std::string section = BbsSection();
  ASSERT_FALSE(section.empty()) << "no \"Running it under your BBS\" in the README";
  for (const std::string& line : form.ReadmeLines) {
    ASSERT_NE(section.find(line), std::string::npos) << "the README does not say: " << line;
  }
  PtyTerminal caller(24, 80);
  caller.SpeakCp437();
  if (form.How == Handing::Pty) {
    // The door on the caller's pty, left in line mode as the BBS made it.
    ASSERT_TRUE(caller.Start({"/bin/sh", "-c", Prepare(form, -1)}, Directory));
    ShortCall(caller, [&] { return caller.WaitForExit(); }, Directory);
    return;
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
  ASSERT_TRUE(caller.Attach(line.CallerEnd, door));
  ShortCall(caller, [&] { return caller.WaitForExit(); }, Directory);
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

// The file beside the program installs the entry the README's Synchronet settings describe:
// the same command line, which the launch above runs, native on standard I/O with DOOR32.SYS.
TEST(InstallXtrn, DescribesTheSynchronetEntryTheReadmeGivesAndTheLaunchRuns) {
  const std::string text = ReadFile(fs::path(ASTROLUX_SOURCE_DIR) / "data" / "install-xtrn.ini");
  ASSERT_FALSE(text.empty()) << "data/install-xtrn.ini is missing";
  auto ini = ReadIni(text);
  for (const char* key : {"Name", "Desc", "By", "Cats"}) EXPECT_NE(ini[""][key], "") << key;
  ASSERT_EQ(ini.count("prog:ASTROLUX"), 1u);
  auto& program = ini["prog:ASTROLUX"];
  for (const char* key : {"name", "cmd", "settings", "type", "max_time", "note"}) EXPECT_NE(program[key], "") << key;
  EXPECT_EQ(program.count("startup_dir"), 0u) << "the default is the file's own directory, the game's";
  EXPECT_LE(program["cmd"].size(), 63u);
  EXPECT_EQ(program["cmd"], Forms[0].Command);
  EXPECT_NE(program["settings"].find("XTRN_NATIVE"), std::string::npos);
  EXPECT_NE(program["settings"].find("XTRN_STDIO"), std::string::npos);
  EXPECT_EQ(program["type"], "XTRN_DOOR32");
  EXPECT_GT(std::stoi(program["max_time"]), 0);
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
                     Handing::ConnectBack, "enigma/drop/node2/DOOR32.SYS", "2", "-1", "60", "\r\n"};
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (attempt > 0) SetUp();  // the pilot was lost: a new installation, a new game
    WaitingPort enigma;  // the BBS's side of ENiGMA's socket doors
    ASSERT_GT(enigma.Port, 0);
    DoorLaunch launch;
    launch.Command = {"/bin/sh", "-c", Replaced(Prepare(form, -1), {{"{srvPort}", std::to_string(enigma.Port)}})};
    launch.Directory = Directory;
    const pid_t door = StartDoor(launch);
    ASSERT_GT(door, 0);
    const int line = enigma.Accept(std::chrono::seconds(10));
    ASSERT_GE(line, 0) << "the door did not connect";
    PtyTerminal caller(24, 80);
    caller.SpeakCp437();
    ASSERT_TRUE(caller.Attach(line, door));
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
