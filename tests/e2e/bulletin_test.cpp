// The rankings bulletin through the built program, as a BBS event runs it in a game
// directory: a roster with ties, negative scores, long names, a name with HTML's special
// characters and code page 437 letters, and more than 200 pilots, written in each format.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/door_process.h"
#include "tests/support/door_run.h"
#include "tests/support/lock_holder.h"
#include "tests/support/log_lines.h"
#include "tests/support/tmux_session.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

struct Pilot {
  std::string Name;
  int Score;
};

const std::string LongName = "MAXIMILIAN ALEXANDER VON HOHENZOLLERN SIGMAR";  // 44 characters
const std::string Special = "A <B&C> \"D\"";
// The literal is split after \x81 because a hex escape takes in every hex digit that follows, and
// the B and E of BER would be read as part of it.
const std::string Letters = "J\x8eRGEN \x81" "BER";  // JÄRGEN üBER in code page 437

std::vector<Pilot> Roster() {
  // The hand-made pilots cover the tie at 9000, the scores 0, 1000, 3000 and 8000 on the edges of
  // the titles, a negative score and the difficult names.
  std::vector<Pilot> pilots = {{"ZANTO QUIRM", 9000}, {Special, 1500}, {Letters, 9000},
                               {"NEG PILOT", -5},     {LongName, 3000}, {"EDGE GREEN", 1000},
                               {"ZERO PILOT", 0},     {"EDGE VETRAN", 8000}};
  // Gives scattered but repeatable scores from -500 to 7999, all different from each other: pilot
  // 0 gets -500 and pilot 1 gets 7419. They stay below 9000, so the tied pair remains at the top.
  for (int i = 0; i < 200; ++i) pilots.push_back({"PILOT " + std::to_string(i), (i * 7919) % 8500 - 500});
  return pilots;
}

// The local date in ten characters, the form in which the bulletin is expected to show it.
std::string Today() {
  const std::time_t now = std::time(nullptr);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", std::localtime(&now));
  return text;
}

// Installs a game whose score files hold the roster, runs the program in that directory and gives
// the order the bulletin has to follow.
class Bulletin : public TempDirectoryTest<> {
 protected:
  Bulletin() : TempDirectoryTest("astrolux-bulletin") {}
  std::vector<Pilot> Pilots = Roster();

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(TempDirectoryTest::SetUp());
    InstallGame(Directory, "", DoorSys("38400"));
    // Line n of the names and line n of the scores belong to the same pilot, so both are built in
    // one loop; the count in NUM_NAME.DAT has to agree with them.
    std::string names, scores;
    for (const Pilot& pilot : Pilots) {
      names += pilot.Name + "\r\n";
      scores += std::to_string(pilot.Score) + "\r\n";
    }
    WriteFile(Directory / "NAMES.DAT", names);
    WriteFile(Directory / "SCORES.DAT", scores);
    WriteFile(Directory / "NUM_NAME.DAT", std::to_string(Pilots.size()) + "\r\n");
  }
  // The exit status of the program writing the bulletin (its messages into `output`).
  int Write(const std::string& file, std::string* output = nullptr) const {
    // The shell changes to the game directory, so a plain file name lands there. Standard error is
    // joined to the output to catch refusals, and the exit status is printed last, also when the
    // cd fails.
    const std::string text = CommandOutput("cd '" + Directory.string() + "' && '" + ASTROLUX_BINARY + "' --bulletin=" + file +
                                           " </dev/null 2>&1; echo \"exit=$?\"");
    if (output != nullptr) *output = text;
    // Searched from the end, so that the same text in the program's own messages is not taken for
    // the status; -1 means that the shell never got as far as printing it.
    const std::size_t at = text.rfind("exit=");
    return at == std::string::npos ? -1 : std::stoi(text.substr(at + 5));
  }
  // The pilots as the bulletin must list them: score order, ties in the files' order.
  std::vector<Pilot> Expected() const {
    std::vector<Pilot> sorted = Pilots;
    // The sort must be stable: ZANTO QUIRM and the code page 437 name both have 9000, and the
    // first in the files has to stay first.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Pilot& a, const Pilot& b) { return a.Score > b.Score; });
    return sorted;
  }
};

// The upper bounds belong to the lower title: 1000 is still GREEN and 1001 is REGULAR, 8000 is
// VETRAN and 8001 is SKYLANCE ACE. A negative score has no title.
std::string Title(int score) {
  if (score < 0) return "";
  if (score <= 1000) return "GREEN";
  if (score <= 3000) return "REGULAR";
  if (score <= 8000) return "VETRAN";
  return "SKYLANCE ACE";
}

TEST_F(Bulletin, PlainTextListsEveryPilotInScoreOrderWithHisTitleInEightyColumns) {
  ASSERT_EQ(Write("RANKS.ASC"), 0);
  const std::string text = ReadFile(Directory / "RANKS.ASC");
  const std::vector<std::string> lines = Lines(text);
  for (const std::string& line : lines) EXPECT_LE(line.size(), 80u) << line;
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0].substr(lines[0].size() - 10), Today());

  // The groups are rank, name, score and title. The name is matched as short as possible so that
  // the dots after it stay out; a row may have no dots at all, and the title may be empty, as it
  // is for negative scores.
  const std::regex row(R"(^ +(\d+)\. (.*?) \.*\s+(-?\d+)  ?(.*)$)");
  std::vector<Pilot> listed;
  std::vector<std::string> titles;
  for (const std::string& line : lines) {
    std::smatch m;
    // Headings and the closing line do not match and are passed over. A pilot's row that failed to
    // match would be passed over too, which the count of rows below then shows.
    if (!std::regex_match(line, m, row)) continue;
    // Checked before the row is added, so the ranks must run 1, 2, 3 without a gap, and tied
    // pilots get different numbers.
    EXPECT_EQ(std::stoul(m[1]), listed.size() + 1) << line;
    listed.push_back({m[2], std::stoi(m[3])});
    titles.push_back(m[4]);
  }
  const std::vector<Pilot> expected = Expected();
  // Has to stop the test on a difference, because the loop below uses the same index for both
  // lists.
  ASSERT_EQ(listed.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(listed[i].Name, expected[i].Name) << "row " << i + 1;
    EXPECT_EQ(listed[i].Score, expected[i].Score) << "row " << i + 1;
    EXPECT_EQ(titles[i], Title(expected[i].Score)) << "row " << i + 1;
  }
  EXPECT_EQ(lines.back(), "    The UDC's TOP Pilot is: ZANTO QUIRM");  // first of the tied 9000s
  EXPECT_NE(text.find(Letters), std::string::npos) << "code page 437 kept as it is";

  // The other plain text ending, in small letters, must give the same bytes as RANKS.ASC.
  ASSERT_EQ(Write("ranks.txt"), 0);
  EXPECT_EQ(ReadFile(Directory / "ranks.txt"), text);
}

TEST_F(Bulletin, AnsiIsThePlainTextInTheGamesColours) {
  ASSERT_EQ(Write("RANKS.ASC"), 0);
  ASSERT_EQ(Write("ranks.ans"), 0);
  const std::string ansi = ReadFile(Directory / "ranks.ans");
  EXPECT_NE(ansi.find("\x1b[1;35m"), std::string::npos) << "the list in the game's light magenta";
  EXPECT_NE(ansi.find("\x1b[1;37m Pilot Rankings "), std::string::npos);
  // With the escape sequences taken out, what remains must equal the plain file byte for byte, so
  // colour may not change the text or its spacing.
  EXPECT_EQ(std::regex_replace(ansi, std::regex("\x1b\\[[0-9;]*[A-Za-z]"), ""), ReadFile(Directory / "RANKS.ASC"));
}

// The page is checked by an HTML parser that also requires every element it opens to be
// closed in order; it prints the cells of the rankings table, one row a line.
TEST_F(Bulletin, HtmlIsAWellFormedPageInUtf8WithTheNamesEscaped) {
  if (CommandOutput("command -v python3").empty()) GTEST_SKIP() << "python3 is not installed";
  ASSERT_EQ(Write("ranks.html"), 0);
  const fs::path checker = Directory / "check.py";
  // The parser keeps a stack of open tags and stops at a wrong closing one. It decodes entities,
  // so cells hold the plain names, and it collects td cells only from the table of class ranks; a
  // row without any is not printed. Its error messages go to standard error, which the command
  // joins to the output, so they make the comparison of rows fail.
  WriteFile(checker, R"(import sys, html.parser
class Check(html.parser.HTMLParser):
    void = {"meta", "br", "link"}
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.open, self.rows, self.cell, self.ranks = [], [], None, False
    def handle_starttag(self, tag, attrs):
        if tag not in self.void: self.open.append(tag)
        if tag == "table" and ("class", "ranks") in attrs: self.ranks = True
        if self.ranks and tag == "tr": self.rows.append([])
        if self.ranks and tag == "td": self.cell = ""
    def handle_endtag(self, tag):
        if not self.open or self.open.pop() != tag: sys.exit("unbalanced </%s>" % tag)
        if tag == "td" and self.cell is not None: self.rows[-1].append(self.cell); self.cell = None
        if tag == "table": self.ranks = False
    def handle_data(self, data):
        if self.cell is not None: self.cell += data
c = Check()
c.feed(open(sys.argv[1], encoding="utf-8").read())
if c.open: sys.exit("left open: %s" % c.open)
for row in c.rows:
    if row: print("|".join(row))
)");
  const std::string rows =
      CommandOutput("python3 '" + checker.string() + "' '" + (Directory / "ranks.html").string() + "' 2>&1");
  std::string expected;
  std::size_t position = 0;
  for (const Pilot& pilot : Expected()) {
    // The page is in UTF-8, so the two code page 437 letters are expected as two bytes each: 8E
    // becomes C3 84 and 81 becomes C3 BC.
    std::string name = pilot.Name == Letters ? "J\xc3\x84RGEN \xc3\xbc" "BER" : pilot.Name;
    // A pilot with a negative score still needs an empty title cell; his line then ends in "|".
    expected += std::to_string(++position) + "|" + name + "|" + std::to_string(pilot.Score) + "|" + Title(pilot.Score) + "\n";
  }
  EXPECT_EQ(rows, expected);
  const std::string page = ReadFile(Directory / "ranks.html");
  // Looked for in the raw page, because the parser has already decoded the entities and its rows
  // cannot show how the name was written.
  EXPECT_NE(page.find("A &lt;B&amp;C&gt; &quot;D&quot;"), std::string::npos);
  EXPECT_NE(page.find(Today()), std::string::npos);
  EXPECT_NE(page.find("<span>ZANTO QUIRM</span>"), std::string::npos);
}

// A new installation's empty roster: every format shows the legend and names no top pilot,
// not even with the label alone.
TEST_F(Bulletin, AnEmptyRosterNamesNoTopPilot) {
  for (const char* file : {"NAMES.DAT", "SCORES.DAT", "NUM_NAME.DAT"}) {
    fs::copy_file(fs::path(ASTROLUX_SOURCE_DIR) / "data" / file, Directory / file, fs::copy_options::overwrite_existing);
  }
  for (const char* file : {"RANKS.ASC", "ranks.ans", "ranks.html"}) {
    SCOPED_TRACE(file);
    ASSERT_EQ(Write(file), 0);
    const std::string text = ReadFile(Directory / file);
    EXPECT_NE(text.find("SKYLANCE ACE"), std::string::npos) << text;
    EXPECT_EQ(text.find("TOP Pilot"), std::string::npos) << text;
  }
}

TEST_F(Bulletin, AnUnknownFormatIsRefusedAndNothingIsWritten) {
  std::string output;
  // A refusal is exit status 1 with a message naming the endings that are accepted, and not even
  // an empty file may be left behind.
  EXPECT_EQ(Write("ranks.pdf", &output), 1);
  EXPECT_NE(output.find("--bulletin= names a file ending in .ans, .asc, .txt or .html"), std::string::npos) << output;
  EXPECT_FALSE(fs::exists(Directory / "ranks.pdf"));
}

// A BBS event's run has no node and no caller; it logs where the nodes do.
TEST_F(Bulletin, WritesItsLineAndItsRefusalToTheDoorLog) {
  WriteFile(Directory / "DOOR.CFG", "BBSTYPE DOORSYS\r\nLOGFILE ASTROLUX.LOG\r\n");
  EXPECT_EQ(Write("ranks.txt"), 0);
  EXPECT_EQ(Write("ranks.pdf"), 1);
  std::string fault;
  const std::vector<LogRecord> log = ParseLog(ReadFile(Directory / "ASTROLUX.LOG"), fault);
  ASSERT_EQ(fault, "");
  ASSERT_EQ(LogEvents(log), (std::vector<std::string>{"bulletin", "bulletin_error"}));
  EXPECT_EQ(log[0].Field.at("file"), "ranks.txt");
  EXPECT_EQ(log[0].Field.at("pilots"), std::to_string(Pilots.size()));
  EXPECT_NE(log[1].Field.at("text").find("ranks.pdf"), std::string::npos);
  for (const LogRecord& record : log) {
    EXPECT_EQ(record.Field.at("node"), "");
    EXPECT_EQ(record.Field.at("caller"), "");
  }
}

// A node holding the score files: the bulletin waits for it, then reads what it left.
TEST_F(Bulletin, WaitsForANodeThatHoldsTheScoreFiles) {
  const LockHolder node((Directory / "SCORES.LCK").string());
  // Without the lock in place the bulletin would have nothing to wait for, and the checks below
  // would mean nothing.
  ASSERT_TRUE(node.Holding());
  DoorLaunch launch;
  launch.Command = {ASTROLUX_BINARY, "--bulletin=RANKS.ASC"};
  launch.Directory = Directory;
  const pid_t bulletin = StartDoor(launch);
  ASSERT_GT(bulletin, 0);
  // Gives the program time to reach the lock. With WNOHANG, waitpid returns 0 while the child is
  // still running, which here means that it is waiting.
  std::this_thread::sleep_for(500ms);
  int status = 0;
  EXPECT_EQ(waitpid(bulletin, &status, WNOHANG), 0) << "the bulletin did not wait for the lock";
  EXPECT_FALSE(fs::exists(Directory / "RANKS.ASC"));
  // Has to come before the blocking waitpid, since the bulletin is held up by the lock until then.
  node.LetGo();  // the node is done
  ASSERT_EQ(waitpid(bulletin, &status, 0), bulletin);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_NE(ReadFile(Directory / "RANKS.ASC").find("ZANTO QUIRM"), std::string::npos);
}

// A BBS event runs the bulletin as root into a folder other users may write: a web site's
// (0777) or one like /tmp (sticky). Another user (nobody, made so with setpriv) has put a link
// there under the bulletin's name, to a file of root's: the link is replaced by the bulletin,
// and root's file stays as it was.
struct SharedFolder {
  friend std::ostream& operator<<(std::ostream& out, const SharedFolder& f) { return out << f.Name; }
  const char* Name;
  fs::perms Mode;
};

class BulletinInASharedFolder : public Bulletin, public ::testing::WithParamInterface<SharedFolder> {};

TEST_P(BulletinInASharedFolder, ReplacesALinkPlantedThereAndNeverWritesThroughIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: the fault is root writing where another user points";
  if (CommandOutput("command -v setpriv").empty()) GTEST_SKIP() << "setpriv (util-linux) is not installed";
  fs::permissions(Directory, static_cast<fs::perms>(0755));  // nobody may pass through
  const fs::path shared = Directory / "www";
  fs::create_directory(shared);
  fs::permissions(shared, GetParam().Mode);
  const fs::path roots = Directory / "roots-own.txt";
  WriteFile(roots, "root's own\n");
  fs::permissions(roots, fs::perms::owner_read | fs::perms::owner_write);
  const fs::path bulletin = shared / "ranks.asc";
  CommandOutput("setpriv --reuid=nobody --regid=nogroup --clear-groups ln -s '" + roots.string() + "' '" +
                bulletin.string() + "'");
  struct stat planted {};
  ASSERT_EQ(::lstat(bulletin.c_str(), &planted), 0) << "nobody could not plant the link";
  ASSERT_TRUE(S_ISLNK(planted.st_mode));
  ASSERT_NE(planted.st_uid, 0u);

  std::string output;
  ASSERT_EQ(Write(bulletin.string(), &output), 0) << output;
  EXPECT_EQ(ReadFile(roots), "root's own\n") << "written through the link";
  struct stat written {};
  ASSERT_EQ(::lstat(bulletin.c_str(), &written), 0);
  EXPECT_TRUE(S_ISREG(written.st_mode)) << "the link still stands";
  EXPECT_EQ(written.st_uid, 0u);
  EXPECT_NE(ReadFile(bulletin).find("ZANTO QUIRM"), std::string::npos);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(shared)) names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"ranks.asc"}) << "a temporary was left";
}

INSTANTIATE_TEST_SUITE_P(Folders, BulletinInASharedFolder,
                         ::testing::Values(SharedFolder{"WebFolder", static_cast<fs::perms>(0777)},
                                           SharedFolder{"StickyLikeTmp", static_cast<fs::perms>(01777)}),
                         [](const auto& p) { return std::string(p.param.Name); });

}  // namespace
