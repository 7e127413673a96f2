// The pilot files when a node dies while writing them, and when the disk fills up.
// A node killed outright (SIGKILL: no handler runs) at any moment of a rewrite must leave
// each file whole, either as it was or as it was meant to become, and a roster the next
// call reads as one or the other. A write that fails for want of space ends the program with
// run-time error 101 and leaves the files as they were.
// Each call is the built program with its caller on the other end of a socket pair.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/door_run.h"
#include "tests/support/door_process.h"
#include "tests/support/flush_trace.h"
#include "tests/support/pty_terminal.h"

namespace fs = std::filesystem;
using std::chrono::steady_clock;

namespace {

struct Roster {
  std::vector<std::string> Names;
  std::vector<std::string> Scores;
  bool operator==(const Roster&) const = default;
};

// Thirty pilots with scores of every size.
Roster ThirtyPilots() {
  Roster roster;
  for (int i = 0; i < 30; ++i) {
    roster.Names.push_back(std::string("RECRUIT ") + static_cast<char>('A' + i / 26) +
                           static_cast<char>('A' + i % 26));
    roster.Scores.push_back(std::to_string((i * 733) % 4000));
  }
  return roster;
}

Roster WithNewPilot(Roster roster, const std::string& pilot) {
  roster.Names.push_back(pilot);
  roster.Scores.push_back("0");
  return roster;
}

// The game files as they stand on disk, byte for byte.
struct GameFiles {
  std::string Count, Names, Scores, LastPilot;
  bool operator==(const GameFiles&) const = default;
};

std::string Joined(const std::vector<std::string>& lines, const char* end) {
  std::string text;
  for (const std::string& line : lines) text += line + end;
  return text;
}

GameFiles Written(const Roster& roster, const std::string& lastPilot, const char* end) {
  return {std::to_string(roster.Names.size()) + end, Joined(roster.Names, end),
          Joined(roster.Scores, end), lastPilot.empty() ? "" : lastPilot + end};
}

const char* const GameFileNames[] = {"NUM_NAME.DAT", "NAMES.DAT", "SCORES.DAT", "LASTPLYR.DAT"};

std::string GameFiles::*const GameFileFields[] = {&GameFiles::Count, &GameFiles::Names,
                                                  &GameFiles::Scores, &GameFiles::LastPilot};

GameFiles ReadGameFiles(const fs::path& game) {
  GameFiles files;
  for (int i = 0; i < 4; ++i) files.*GameFileFields[i] = ReadFile(game / GameFileNames[i]);
  return files;
}

void Install(const fs::path& game, const GameFiles& files) {
  for (int i = 0; i < 4; ++i) WriteFile(game / GameFileNames[i], files.*GameFileFields[i]);
}

// The roster a call reads from the files: the first NUM_NAME.DAT lines of each; nothing when
// either file has fewer.
std::optional<Roster> RosterRead(const GameFiles& files) {
  const std::vector<std::string> count = Lines(files.Count);
  if (count.size() != 1) return std::nullopt;
  const std::size_t pilots = std::stoul(count[0]);
  Roster roster{Lines(files.Names), Lines(files.Scores)};
  if (roster.Names.size() < pilots || roster.Scores.size() < pilots) return std::nullopt;
  roster.Names.resize(pilots);
  roster.Scores.resize(pilots);
  return roster;
}

// What the game directory holds besides the game's own files: the temporaries of rewrites
// that never got to their rename.
std::vector<std::string> Leftovers(const fs::path& game) {
  static const std::set<std::string> known = {
      "NUM_NAME.DAT", "NAMES.DAT", "SCORES.DAT", "LASTPLYR.DAT", "SCORES.LCK",
      "DOOR.CFG",     "DOOR.SYS",  "HUD2.ANS",   "POD.ANS",      "R0.ANS",
      "R1.ANS",       "her.ans",   "spartan.ans", "spartan.asc", "install-xtrn.ini", "LEAGUE.EXAMPLE",
      "nodes"};  // the folder of the nodes' monitor sockets; a killed node leaves its own
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(game)) {
    const std::string name = entry.path().filename().string();
    if (!known.contains(name)) left.push_back(name);
  }
  return left;
}

// A temporary the program left must never be taken for a game file by a later call, which
// looks names up ignoring case: it is hidden and named apart.
bool IsHiddenTemporary(const std::string& name) {
  return name.starts_with(".") && name.ends_with(".tmp");
}

// One call: the door on one end of a socket pair, the caller's screen on the other. A door
// still running when the call goes is killed.
struct Call {
  PtyTerminal Screen{24, 80};
  pid_t Door = -1;
  ~Call() { Kill(); }
  DoorEnd Kill() { return KillDoor(std::exchange(Door, -1)); }
  DoorEnd Wait(std::chrono::milliseconds deadline) {
    return WaitForDoor(std::exchange(Door, -1), deadline);
  }
};

// launch.Command, when given, is what the door runs under (strace).
bool StartCall(Call& call, const fs::path& game, DoorLaunch launch = {}) {
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
  launch.Command.insert(launch.Command.end(), {ASTROLUX_BINARY, "--com1=socket:" + std::to_string(ends[1])});
  launch.Directory = game;
  launch.InheritedDescriptor = ends[1];
  call.Door = StartDoor(launch);
  close(ends[1]);
  call.Screen.SpeakCp437();
  call.Screen.Attach(ends[0]);
  return call.Door > 0;
}

struct Answer {
  const char* Prompt;
  const char* Keys;
};

// Answers each prompt as it comes; the moment the last answer went out, or nothing when a
// prompt never came.
std::optional<steady_clock::time_point> Play(PtyTerminal& screen,
                                             const std::vector<Answer>& answers) {
  steady_clock::time_point sent;
  for (const Answer& answer : answers) {
    if (!screen.WaitForPrompt(answer.Prompt)) return std::nullopt;
    sent = steady_clock::now();
    screen.SendKeys(answer.Keys);
  }
  return sent;
}

const Answer TitleKey{" Press a Key ... ", " "};
const Answer QuitKey{" --> ", "q"};
const Answer NoRankings{" List Pilot Rankings <Y/n> ", "n"};

class PilotFilesFault : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "astrolux-fault-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    Game = pattern;
    fs::copy(fs::path(ASTROLUX_SOURCE_DIR) / "data", Game);
    WriteFile(Game / "DOOR.CFG", "BBSTYPE DOORSYS\r\nBBSNAME Test Board\r\n");
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(Game, ignored);
  }
  void CallerIs(const std::string& pilot) { WriteFile(Game / "DOOR.SYS", DoorSys("38400", "Y", pilot)); }
  fs::path Game;
};

// ---------------------------------------------------------------------------------------
// Killed in the middle of the writes

struct KillCase {
  const char* Name;
  const char* Pilot;
  bool OnFile;          // a returning pilot; else this first call adds him
  const char* LineEnd;  // of the files before the call
  std::vector<Answer> Answers;  // the last one sets the writes going
  const char* Done;     // on the caller's screen once they are all done
};

// A returning pilot's save rewrites the three files even when no score changed: files a
// sysop edited on Linux (LF line ends) come back with CR LF.
const KillCase KillCases[] = {
    {"TheSaveAtGameOver", "RECRUIT AQ", true, "\n", {TitleKey, QuitKey, NoRankings},
     " Thanks for Playing ... "},
    {"ANewPilotJoiningTheRoster", "ZED NEWCOMER", false, "\r\n", {TitleKey},
     " UDC Brazilia Base. "},
};

void PrintTo(const KillCase& c, std::ostream* out) { *out << c.Name; }

class KilledWhileWriting : public PilotFilesFault,
                           public ::testing::WithParamInterface<KillCase> {
 protected:
  // A whole call that quits at once: it must end as ever, among the temporaries of killed
  // calls, save the roster it read with the pilot on it once, and take those temporaries
  // away as it replaces the files they were meant for.
  void CallsAgain(const std::string& pilot, const Roster& standing) {
    WriteFile(Game / "LASTPLYR.DAT", "");  // someone else played in between
    Call call;
    ASSERT_TRUE(StartCall(call, Game));
    ASSERT_TRUE(Play(call.Screen, {TitleKey, QuitKey, NoRankings}).has_value())
        << call.Screen.ScreenText();
    ASSERT_TRUE(call.Wait(std::chrono::seconds(30)).ExitedWith(0));
    const bool onFile =
        std::find(standing.Names.begin(), standing.Names.end(), pilot) != standing.Names.end();
    ASSERT_EQ(ReadGameFiles(Game),
              Written(onFile ? standing : WithNewPilot(standing, pilot), pilot, "\r\n"));
    ASSERT_TRUE(Leftovers(Game).empty());
  }
};

constexpr int KillRounds = 100;
constexpr int SurveyRounds = 40;

// When the kills come, in seconds after the last answer: a first pass over twice the time
// the writes took finds where the files change; the other kills fall on that stretch and a
// little around it.
struct KillTimes {
  explicit KillTimes(double window) : Window(window), FirstNew(2 * window) {}
  double Window;
  double LastOld = 0;  // the latest kill that found every file old
  double FirstNew;     // the earliest that found every file new
  double From() const { return std::max(0.0, std::min(LastOld, FirstNew) - Window / 10); }
  double To() const { return std::max(LastOld, FirstNew) + Window / 10; }
  double At(int round) const {
    if (round < SurveyRounds) return 2 * Window * (round + 0.5) / SurveyRounds;
    return From() + (To() - From()) * (round - SurveyRounds + 0.5) / (KillRounds - SurveyRounds);
  }
  void Saw(int round, int renewed) {
    if (round >= SurveyRounds) return;
    if (renewed == 0) LastOld = std::max(LastOld, At(round));
    if (renewed == 3) FirstNew = std::min(FirstNew, At(round));
  }
};

TEST_P(KilledWhileWriting, LeavesEveryFileOldOrNewAndARosterTheNextCallReads) {
  const KillCase& c = GetParam();
  CallerIs(c.Pilot);
  const Roster before = ThirtyPilots();
  const Roster after = c.OnFile ? before : WithNewPilot(before, c.Pilot);
  const GameFiles old = Written(before, "", c.LineEnd);
  const GameFiles fresh = Written(after, c.Pilot, "\r\n");

  // Uninterrupted calls show how long the writes take after the last answer.
  std::chrono::duration<double> window{0};
  for (int run = 0; run < 3; ++run) {
    Install(Game, old);
    Call call;
    ASSERT_TRUE(StartCall(call, Game));
    const auto sent = Play(call.Screen, c.Answers);
    ASSERT_TRUE(sent.has_value()) << call.Screen.ScreenText();
    ASSERT_TRUE(call.Screen.WaitForText(c.Done)) << call.Screen.ScreenText();
    window = std::max<std::chrono::duration<double>>(window, steady_clock::now() - *sent);
    call.Kill();
    ASSERT_EQ(ReadGameFiles(Game), fresh) << "an uninterrupted call";
  }

  KillTimes times(window.count());
  int allOld = 0, allNew = 0, mixed = 0, uneven = 0, followUps = 0;
  for (int round = 0; round < KillRounds; ++round) {
    Install(Game, old);
    Call call;
    ASSERT_TRUE(StartCall(call, Game));
    ASSERT_TRUE(Play(call.Screen, c.Answers).has_value()) << call.Screen.ScreenText();
    std::this_thread::sleep_for(std::chrono::duration<double>(times.At(round)));
    call.Kill();

    const GameFiles left = ReadGameFiles(Game);
    int renewed = 0;
    for (int i = 0; i < 4; ++i) {
      const std::string& content = left.*GameFileFields[i];
      const bool isOld = content == old.*GameFileFields[i];
      const bool isNew = content == fresh.*GameFileFields[i];
      ASSERT_TRUE(isOld || isNew) << GameFileNames[i] << " after the kill in round " << round
                                  << " is neither old nor new:\n" << content;
      if (i < 3 && isNew && !isOld) ++renewed;
    }
    const std::optional<Roster> read = RosterRead(left);
    ASSERT_TRUE(read.has_value()) << "round " << round << ": NUM_NAME.DAT counts more pilots\n"
                                  << left.Count << left.Names << left.Scores;
    EXPECT_TRUE(*read == before || *read == after) << "round " << round;
    if (Lines(left.Names).size() != read->Names.size() ||
        Lines(left.Scores).size() != read->Names.size()) {
      ++uneven;
    }
    times.Saw(round, renewed);
    if (renewed == 0) ++allOld;
    else if (renewed == 3) ++allNew;
    else ++mixed;
    for (const std::string& name : Leftovers(Game)) {
      ASSERT_TRUE(IsHiddenTemporary(name)) << name << " left in the game directory";
    }
    // Files of two generations, and in the end whatever the kills left behind: the same
    // pilot calls again, and the three files come out agreeing, with him on file once.
    if ((renewed != 0 && renewed != 3) || round == KillRounds - 1) {
      CallsAgain(c.Pilot, *read);
      if (HasFatalFailure()) return;
      ++followUps;
    }
  }
  std::printf("killed while writing (%s): %d kills, %d of them %.1f-%.1f ms after the answer; "
              "%d all old, %d all new, %d between files, %d with lines beyond the count, "
              "%zu temporaries left, %d calls after\n",
              c.Name, KillRounds, KillRounds - SurveyRounds, times.From() * 1e3,
              times.To() * 1e3, allOld, allNew, mixed, uneven, Leftovers(Game).size(), followUps);
  EXPECT_GT(allOld + mixed, 0) << "no kill came before the writes were done";
  EXPECT_GT(allNew + mixed, 0) << "no kill came after the writes had begun";
}

INSTANTIATE_TEST_SUITE_P(Writes, KilledWhileWriting, ::testing::ValuesIn(KillCases),
                         [](const auto& c) { return std::string(c.param.Name); });

// ---------------------------------------------------------------------------------------
// What reaches the disk before what

// A crash of the machine keeps what was flushed. Every file of a change is written and
// flushed before any is renamed; the count (NUM_NAME.DAT) is renamed only once the renames
// of the names and scores, and ROSTER.GEN's before them in a sysop's change, are flushed to
// the disk with their folder, so it never counts lines the disk does not hold; the folder is
// flushed once more after it. A call writes and flushes LASTPLYR.DAT before it takes the
// lock, then renames it. No other flush is asked for.
std::vector<FileStep> RosterWrite(const std::vector<std::string>& files) {
  std::vector<FileStep> steps;
  for (const std::string& file : files) steps.push_back({DiskStep::FlushFile, file});
  for (std::size_t i = 0; i + 1 < files.size(); ++i) steps.push_back({DiskStep::Rename, files[i]});
  const std::string& others = files[files.size() - 2];
  steps.insert(steps.end(), {{DiskStep::FlushFolder, others}, {DiskStep::Rename, files.back()},
                             {DiskStep::FlushFolder, files.back()}});
  return steps;
}

const std::vector<std::string> PilotFiles = {"NAMES.DAT", "SCORES.DAT", "NUM_NAME.DAT"};

TEST_F(PilotFilesFault, TheCountIsRenamedOnlyOnceTheLinesItCountsAreOnTheDisk) {
  const std::string strace = StraceOnPath();
  if (strace.empty()) GTEST_SKIP() << "strace is not installed (scripts/install-deps installs it)";
  Install(Game, Written(ThirtyPilots(), "", "\r\n"));

  // A new pilot's call: the last pilot's name, his addition, his save.
  CallerIs("ZED NEWCOMER");
  DoorLaunch launch;
  launch.Command = TracedCommand(strace, Game / "call.trace", {});
  Call call;
  ASSERT_TRUE(StartCall(call, Game, launch));
  ASSERT_TRUE(Play(call.Screen, {TitleKey, QuitKey, NoRankings}).has_value()) << call.Screen.ScreenText();
  ASSERT_TRUE(call.Wait(std::chrono::seconds(30)).ExitedWith(0));
  std::vector<FileStep> expected = {{DiskStep::FlushFile, "LASTPLYR.DAT"},
                                    {DiskStep::Rename, "LASTPLYR.DAT"},
                                    {DiskStep::FlushFolder, "LASTPLYR.DAT"}};
  for (int write = 0; write < 2; ++write) {
    const std::vector<FileStep> roster = RosterWrite(PilotFiles);
    expected.insert(expected.end(), roster.begin(), roster.end());
  }
  EXPECT_EQ(DiskSteps(ReadFile(Game / "call.trace")), expected);

  // The sysop renames the pilot who played last: ROSTER.GEN and LASTPLYR.DAT in the change.
  DoorLaunch rename;
  rename.Command = TracedCommand(strace, Game / "rename.trace",
                                 {ASTROLUX_BINARY, "--rename-pilot=ZED NEWCOMER", "--to=ZED NEWMAN"});
  rename.Directory = Game;
  ASSERT_TRUE(WaitForDoor(StartDoor(rename), std::chrono::seconds(30)).ExitedWith(0));
  EXPECT_EQ(DiskSteps(ReadFile(Game / "rename.trace")),
            RosterWrite({"ROSTER.GEN", "LASTPLYR.DAT", "NAMES.DAT", "SCORES.DAT", "NUM_NAME.DAT"}));
  EXPECT_EQ(ReadFile(Game / "LASTPLYR.DAT"), "ZED NEWMAN\r\n");
}

// ---------------------------------------------------------------------------------------
// A full disk

struct FullDiskCase {
  const char* Name;
  const char* Pilot;
  long long Limit;  // bytes any one file may grow to
  std::vector<Answer> Answers;
  const char* Failing;  // the file the report names
};

// NUM_NAME.DAT and LASTPLYR.DAT fit under 64 bytes, NAMES.DAT and SCORES.DAT do not.
const FullDiskCase FullDiskCases[] = {
    {"TheSaveAtGameOver", "RECRUIT AQ", 64, {TitleKey, QuitKey, NoRankings}, "NAMES.DAT"},
    {"ANewPilotJoiningTheRoster", "ZED NEWCOMER", 64, {TitleKey}, "NAMES.DAT"},
    {"TheLastPilotsName", "RECRUIT AQ", 4, {TitleKey}, "LASTPLYR.DAT"},
};

void PrintTo(const FullDiskCase& c, std::ostream* out) { *out << c.Name; }

class FullDisk : public PilotFilesFault, public ::testing::WithParamInterface<FullDiskCase> {};

std::string ReadToEnd(int fd) {
  std::string text;
  char buffer[4096];
  for (;;) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, 10000) <= 0) return text;
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) return text;
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

TEST_P(FullDisk, EndsWithRunTimeError101AndLeavesTheFilesAsTheyWere) {
  const FullDiskCase& c = GetParam();
  CallerIs(c.Pilot);
  const GameFiles before = Written(ThirtyPilots(), "", "\r\n");
  Install(Game, before);

  int errors[2];
  ASSERT_EQ(pipe2(errors, O_CLOEXEC), 0);
  DoorLaunch launch;
  launch.FileSizeLimit = c.Limit;
  launch.ErrorDescriptor = errors[1];
  Call call;
  const bool started = StartCall(call, Game, launch);
  close(errors[1]);
  ASSERT_TRUE(started);
  EXPECT_TRUE(Play(call.Screen, c.Answers).has_value()) << call.Screen.ScreenText();
  const DoorEnd end = call.Wait(std::chrono::seconds(30));
  const std::string report = ReadToEnd(errors[0]);
  close(errors[0]);

  EXPECT_TRUE(end.ExitedWith(101)) << "ended " << end.Ended << ", status " << end.Status;
  EXPECT_NE(report.find("Runtime error 101"), std::string::npos) << report;
  EXPECT_NE(report.find(c.Failing), std::string::npos) << report;
  GameFiles expected = before;
  if (std::string(c.Failing) != "LASTPLYR.DAT") expected.LastPilot = std::string(c.Pilot) + "\r\n";
  EXPECT_EQ(ReadGameFiles(Game), expected);
  EXPECT_EQ(Leftovers(Game), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Writes, FullDisk, ::testing::ValuesIn(FullDiskCases),
                         [](const auto& c) { return std::string(c.param.Name); });

}  // namespace
