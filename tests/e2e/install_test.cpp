// Installing and upgrading with scripts/install, as root for the BBS's user (here nobody), and
// the built program started as root in a game directory of that user's: what either leaves
// in the directory is his, a call as him plays and saves, an upgrade keeps the pilots and the
// sysop's DOOR.CFG, and no link planted in the directory leads root anywhere.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/door_run.h"
#include "tests/support/other_user.h"
#include "tests/support/pty_terminal.h"
#include "tests/support/tmux_session.h"

namespace fs = std::filesystem;

namespace {

const fs::path Shipped = fs::path(ASTROLUX_SOURCE_DIR) / "data";

// Every entry below `top` (links as themselves, never followed), by its path from `top`.
std::vector<fs::path> Entries(const fs::path& top) {
  std::vector<fs::path> entries;
  for (const auto& entry : fs::recursive_directory_iterator(top)) entries.push_back(fs::relative(entry.path(), top));
  return entries;
}

// The bytes of every regular file directly in `directory`, by name.
std::map<std::string, std::string> Contents(const fs::path& directory) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(directory)) {
    if (entry.is_regular_file()) files[entry.path().filename().string()] = ReadFile(entry.path());
  }
  return files;
}

std::set<std::string> Names(const std::map<std::string, std::string>& files) {
  std::set<std::string> names;
  for (const auto& file : files) names.insert(file.first);
  return names;
}

std::string LowerCase(std::string name) {
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

ino_t Inode(const fs::path& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

class Install : public TempDirectoryTest<> {
 protected:
  Install() : TempDirectoryTest("astrolux-install") {}
  void SetUp() override {
    User = Nobody();
    if (!User.Missing.empty()) GTEST_SKIP() << User.Missing;
    ASSERT_NO_FATAL_FAILURE(TempDirectoryTest::SetUp());
    fs::permissions(Directory, fs::perms(0755));  // the other user must reach the game below it
    Game = Directory / "game";
  }

  // scripts/install DIR [USER] with the program under test; its exit code, its words in `said`.
  int RunInstall(const fs::path& directory, const std::string& user, std::string& said) const {
    said = CommandOutput("ASTROLUX_PROGRAM='" ASTROLUX_BINARY "' '" ASTROLUX_SOURCE_DIR "/scripts/install' '" +
                         directory.string() + "' " + user + " 2>&1; echo \"exit=$?\"");
    const std::size_t at = said.rfind("exit=");
    return at == std::string::npos ? -1 : std::stoi(said.substr(at + 5));
  }
  void InstallFor(const std::string& user) {
    std::string said;
    ASSERT_EQ(RunInstall(Game, user, said), 0) << said;
  }
  // A node's directory beside the game's, with the DOOR.SYS of its caller.
  fs::path NodeFor(int node, const std::string& caller) const {
    const fs::path directory = Directory / ("node" + std::to_string(node));
    fs::create_directories(directory);
    WriteFile(directory / "DOOR.SYS", DoorSys("38400", "10", caller));
    return directory;
  }
  std::vector<std::string> Node(int node, const std::string& caller) const {
    return {(Game / "astrolux").string(), "/P" + NodeFor(node, caller).string(), "/N" + std::to_string(node)};
  }
  // Every entry of the game directory, and the directory, is the user's.
  void ExpectAllTheUsers() const {
    EXPECT_EQ(OwnerOf(Game), User.User);
    for (const fs::path& entry : Entries(Game)) EXPECT_EQ(OwnerOf(Game / entry), User.User) << entry;
  }

  OtherUser User;
  fs::path Game;
};

// The call a BBS starts on the caller's pty, standard I/O: title, base menu, quit, and the
// pilot saved; `command` is the node's whole command line.
void ShortCall(const std::vector<std::string>& command, const fs::path& game) {
  PtyTerminal caller(24, 80);
  ASSERT_NO_FATAL_FAILURE(StartOnStandardIo(caller, command, game));
  caller.SendKeys(" ");
  ASSERT_TRUE(caller.WaitForPrompt(" --> ")) << caller.ScreenText();
  ASSERT_NO_FATAL_FAILURE(QuitAtTheBaseMenu(caller, caller));
}

TEST_F(Install, IntoANewDirectoryForTheBbsUserWhoThenPlaysAndSaves) {
  ASSERT_NO_FATAL_FAILURE(InstallFor(User.Name));
  for (const auto& [name, bytes] : Contents(Shipped)) {
    EXPECT_EQ(ReadFile(Game / name), bytes) << name;
  }
  EXPECT_EQ(ReadFile(Game / "astrolux"), ReadFile(ASTROLUX_BINARY));
  EXPECT_EQ(access((Game / "astrolux").c_str(), X_OK), 0);
  EXPECT_EQ(Entries(Game).size(), Contents(Shipped).size() + 1) << "nothing else: no leftover of the install";
  ExpectAllTheUsers();

  WriteFile(Game / "DOOR.CFG", ShippedConfigFor("DOORSYS"));  // as the sysop sets it up
  ASSERT_NO_FATAL_FAILURE(ShortCall(User.Running(Node(1, "JOHN SMITH")), Game));
  EXPECT_EQ(ReadFile(Game / "NAMES.DAT"), "JOHN SMITH\r\n");
  EXPECT_TRUE(fs::exists(Game / "SCORES.LCK") && fs::exists(Game / "ASTROLUX.LOG") && fs::exists(Game / "nodes"));
  ExpectAllTheUsers();
}

struct UpgradeCase {
  const char* Name;
  bool LowerCaseNames;  // the game's files as a sysop's copy may have them: the door finds both
};

class Upgrade : public Install, public ::testing::WithParamInterface<UpgradeCase> {};

// A node plays the old program throughout; the upgrade changes neither his program nor the
// files, and he saves after it.
TEST_P(Upgrade, KeepsTwelvePilotsAndTheEditedConfigAndReplacesTheProgramBesideARunningNode) {
  ASSERT_NO_FATAL_FAILURE(InstallFor(User.Name));
  std::string names, scores;
  for (int pilot = 1; pilot <= 12; ++pilot) {
    names += "PILOT " + std::to_string(pilot) + "\r\n";
    scores += std::to_string(pilot * 150) + "\r\n";
  }
  const std::map<std::string, std::string> files = {
      {"NAMES.DAT", names}, {"SCORES.DAT", scores}, {"NUM_NAME.DAT", "12\r\n"}, {"LASTPLYR.DAT", "PILOT 12\r\n"},
      {"DOOR.CFG", ShippedConfigFor("DOORSYS") + "INACTIVITY 10\r\nTIMEWARN\r\n"}};
  for (const auto& [name, bytes] : files) {
    const fs::path path = Game / (GetParam().LowerCaseNames ? LowerCase(name) : name);
    if (path.filename() != name) fs::rename(Game / name, path);
    WriteFile(path, bytes);
  }

  PtyTerminal caller(24, 80);
  ASSERT_NO_FATAL_FAILURE(StartOnStandardIo(caller, User.Running(Node(1, "JOHN SMITH")), Game));
  const std::map<std::string, std::string> before = Contents(Game);
  const ino_t oldProgram = Inode(Game / "astrolux");

  std::string said;
  ASSERT_EQ(RunInstall(Game, "", said), 0) << said;  // the directory's owner, by default
  std::map<std::string, std::string> after = Contents(Game);
  EXPECT_TRUE(after["DOOR.CFG.NEW"] == ReadFile(Shipped / "DOOR.CFG")) << said;
  after.erase("DOOR.CFG.NEW");
  EXPECT_EQ(Names(after), Names(before)) << said;
  for (const auto& [name, bytes] : before) EXPECT_TRUE(after[name] == bytes) << name << " changed\n" << said;
  EXPECT_NE(Inode(Game / "astrolux"), oldProgram) << "the program was written over, not beside";
  ExpectAllTheUsers();

  caller.SendKeys(" ");
  ASSERT_TRUE(caller.WaitForPrompt(" --> ")) << caller.ScreenText();
  ASSERT_NO_FATAL_FAILURE(QuitAtTheBaseMenu(caller, caller));
  const std::string savedNames = ReadFile(Game / (GetParam().LowerCaseNames ? "names.dat" : "NAMES.DAT"));
  EXPECT_EQ(savedNames, names + "JOHN SMITH\r\n");
}

INSTANTIATE_TEST_SUITE_P(Names, Upgrade,
                         ::testing::Values(UpgradeCase{"AsShipped", false}, UpgradeCase{"InLowerCase", true}),
                         [](const auto& param) { return std::string(param.param.Name); });

// The directory as the old way left it: copied as root, with a node once run as root. The
// user gets it all, but never a file a link leads to: one elsewhere that a planted symbolic
// link names, or that a hard link gives a second name in the directory.
TEST_F(Install, GivesTheUserWhatRootLeftButNothingALinkLeadsTo) {
  fs::copy(Shipped, Game);
  fs::create_directory(Game / "nodes");
  fs::permissions(Game / "nodes", fs::perms(0700));
  WriteFile(Game / "SCORES.LCK", "");
  const fs::path elsewhere = Directory / "elsewhere";
  fs::create_directory(elsewhere);
  WriteFile(elsewhere / "named.txt", "root's");
  WriteFile(elsewhere / "hard.txt", "root's");
  fs::create_symlink(elsewhere / "named.txt", Game / "named.DAT");
  fs::create_directory_symlink(elsewhere, Game / "folder");
  fs::create_hard_link(elsewhere / "hard.txt", Game / "hard.DAT");

  ASSERT_NO_FATAL_FAILURE(InstallFor(User.Name));
  for (const char* entry : {"", "DOOR.CFG", "NAMES.DAT", "nodes", "SCORES.LCK", "astrolux"}) {
    EXPECT_EQ(OwnerOf(Game / entry), User.User) << entry;
  }
  for (const fs::path& entry : Entries(elsewhere)) EXPECT_EQ(OwnerOf(elsewhere / entry), 0u) << entry;
  EXPECT_EQ(OwnerOf(elsewhere), 0u);

  WriteFile(Game / "DOOR.CFG", "BBSTYPE DOORSYS\r\n");
  ASSERT_NO_FATAL_FAILURE(ShortCall(User.Running(Node(1, "JOHN SMITH")), Game));
  EXPECT_EQ(ReadFile(Game / "NAMES.DAT"), "JOHN SMITH\r\n");
}

struct RefusalCase {
  const char* Name;
  std::string Target;  // below the test's directory
  std::string User;
  std::string Says;
};

TEST_F(Install, RefusesWhatWouldGiveTheGameToNobodyInParticularOrTakeAnotherDirectory) {
  const RefusalCase cases[] = {
      {"root names no user for a new directory", "game", "", "name the user the BBS runs its nodes as"},
      {"a user who does not exist", "game", "astrolux-no-such-user", "there is no user astrolux-no-such-user"},
      {"a directory that holds other files", "other", "nobody", "holds files but no DOOR.CFG"},
  };
  fs::create_directory(Directory / "other");
  WriteFile(Directory / "other" / "notes.txt", "the sysop's");
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::string said;
    EXPECT_EQ(RunInstall(Directory / c.Target, c.User, said), 1) << said;
    EXPECT_NE(said.find(c.Says), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(Directory / "game"));
    EXPECT_EQ(Entries(Directory / "other"), std::vector<fs::path>{"notes.txt"});
    EXPECT_EQ(OwnerOf(Directory / "other" / "notes.txt"), 0u);
  }
}

// Root's bulletin, root's node and root's maintenance command (a new season, which makes a
// folder and files of its own) in the user's directory make nothing of root's; a node as the
// user then plays and saves beside what they left.
TEST_F(Install, RootsBulletinNodeAndMaintenanceRunAsTheDirectorysOwner) {
  ASSERT_NO_FATAL_FAILURE(InstallFor(User.Name));
  WriteFile(Game / "DOOR.CFG", ShippedConfigFor("DOORSYS"));
  const auto asRoot = [&](const std::string& command) {
    const std::string said = CommandOutput("cd '" + Game.string() + "' && ./astrolux " + command +
                                           " </dev/null 2>&1; echo \"exit=$?\"");
    EXPECT_NE(said.find("exit=0"), std::string::npos) << command << ": " << said;
  };
  asRoot("--bulletin=RANKS.ASC");
  ASSERT_NO_FATAL_FAILURE(ShortCall(Node(1, "JOHN SMITH"), Game));
  EXPECT_TRUE(fs::exists(Game / "RANKS.ASC") && fs::exists(Game / "SCORES.LCK") && fs::exists(Game / "nodes"));
  asRoot("--new-season");
  const std::vector<fs::path> entries = Entries(Game);
  EXPECT_TRUE(fs::exists(Game / "ROSTER.GEN") && std::any_of(entries.begin(), entries.end(), [](const fs::path& entry) {
                return entry.string().rfind("season-", 0) == 0;
              }));
  ExpectAllTheUsers();

  ASSERT_NO_FATAL_FAILURE(ShortCall(User.Running(Node(2, "ANNA BELL")), Game));
  EXPECT_EQ(ReadFile(Game / "NAMES.DAT"), "ANNA BELL\r\n");
  ExpectAllTheUsers();
}

// The user has planted links to a directory only root may write in: the lock, the log and
// the node's sockets lead there. Root's bulletin and node fail as the user would, and make
// nothing there.
TEST_F(Install, ALinkPlantedInTheDirectoryLeadsRootNowhere) {
  ASSERT_NO_FATAL_FAILURE(InstallFor(User.Name));
  WriteFile(Game / "DOOR.CFG", ShippedConfigFor("DOORSYS"));
  const fs::path rootOnly = Directory / "root-only";
  fs::create_directory(rootOnly);
  fs::permissions(rootOnly, fs::perms(0700));
  fs::create_symlink(rootOnly / "lock", Game / "SCORES.LCK");
  fs::create_symlink(rootOnly / "log", Game / "ASTROLUX.LOG");
  fs::create_directory_symlink(rootOnly, Game / "nodes");

  CommandOutput("cd '" + Game.string() + "' && ./astrolux --bulletin=RANKS.ASC </dev/null >/dev/null 2>&1");
  PtyTerminal caller(24, 80);
  ASSERT_NO_FATAL_FAILURE(StartOnStandardIo(caller, Node(1, "JOHN SMITH"), Game));
  caller.SendKeys(" ");
  EXPECT_TRUE(caller.WaitForExit(std::chrono::seconds(20)).has_value()) << caller.ScreenText();
  EXPECT_EQ(Entries(rootOnly), std::vector<fs::path>{});
}

// Root without the power to change his ids (a BBS's service manager may take it): the door
// cannot become the owner, says so, and stops before it opens anything, with exit code 0 as
// every set-up error has.
TEST_F(Install, RootWhoCannotBecomeTheOwnerStopsBeforeOpeningAnything) {
  ASSERT_NO_FATAL_FAILURE(InstallFor(User.Name));
  WriteFile(Game / "DOOR.CFG", ShippedConfigFor("DOORSYS"));
  const std::vector<fs::path> before = Entries(Game);
  std::string command = "cd '" + Game.string() + "' && " + User.Setpriv + " --bounding-set=-setuid,-setgid --";
  for (const std::string& argument : Node(1, "JOHN SMITH")) command += " '" + argument + "'";
  const std::string said = CommandOutput(command + " </dev/null 2>&1; echo \"exit=$?\"");
  EXPECT_NE(said.find("the door cannot become that user (group: Operation not permitted); start it as " + User.Name),
            std::string::npos) << said;
  EXPECT_NE(said.find("exit=0"), std::string::npos) << said;
  EXPECT_EQ(Entries(Game), before);
}

}  // namespace
