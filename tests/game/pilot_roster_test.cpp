// The score files and the ranking screen.

#include "session/door_session.h"
#include "door/platform/files.h"
#include "game/game_state.h"
#include "game/pilot_roster.h"
#include "tests/support/door_command.h"
#include "tests/support/lock_holder.h"
#include "tests/support/test_platform.h"

namespace {

// Runs loading, saving and ranking against real score files and compares their exact bytes, or the
// text sent to the caller, with what is expected. The roster is three parallel files: a count, the
// names and the scores, where line N of the last two belongs to pilot N. A test writes the files,
// sets Game.PilotName, and then runs a piece. Loading fills Game.PilotIndex and Game.Score, and
// saving puts Game.Score back on that pilot's line, so the save tests load first. The lock tests
// instead start a piece while SCORES.LCK is held and check that the files stay as they were.
class Roster_ : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    RemoteSession(3);
  }
  // The count comes from names alone, so both lists must have the same length for the files to
  // agree; tests that need a disagreement write the files themselves. {"ANYA VOSS"}, {-40} gives
  // "1", "ANYA VOSS" and "-40", with CR LF after each.
  void WriteRoster(const std::vector<std::string>& names, const std::vector<int>& scores) {
    std::string n, s;
    for (const auto& name : names) n += name + "\r\n";
    for (int score : scores) s += std::to_string(score) + "\r\n";
    WriteFile("NUM_NAME.DAT", std::to_string(names.size()) + "\r\n");
    WriteFile("NAMES.DAT", n);
    WriteFile("SCORES.DAT", s);
  }

 public:
  // Static, so that its address is a plain void (*)() as LockWaitCase::Piece needs, and public,
  // because the case table outside the class names it.
  static void Load() { LoadPilotRecords(); }
  static void Save() { SavePilotRecords(); }
  static void Rankings() { ShowPilotRankings(); }
};

// Loading itself appends an unknown pilot with score 0 and raises the count, before any save.
// PilotIndex counts from 1, so the second line gives 2.
TEST_F(Roster_, NewPilotIsAddedThenHisScoreReplacesTheZero) {
  WriteRoster({"ANYA VOSS"}, {-40});
  Game.PilotName = "ZANTO QUIRM";
  RunPiece(Load);
  EXPECT_EQ(Game.PilotIndex, 2);
  EXPECT_EQ(Game.Score, 0);
  EXPECT_EQ(File("NUM_NAME.DAT"), "2\r\n");
  EXPECT_EQ(File("NAMES.DAT"), "ANYA VOSS\r\nZANTO QUIRM\r\n");
  EXPECT_EQ(File("SCORES.DAT"), "-40\r\n0\r\n");
  Game.Score = 240;
  RunPiece(Save);
  EXPECT_EQ(File("NUM_NAME.DAT"), "2\r\n");
  EXPECT_EQ(File("NAMES.DAT"), "ANYA VOSS\r\nZANTO QUIRM\r\n");
  EXPECT_EQ(File("SCORES.DAT"), "-40\r\n240\r\n");
}

// Scores are clamped to -32768..32767 on the way to the file, not cut to their low 16 bits: 100000
// would wrap to -31072, but 32767 is stored.
TEST_F(Roster_, ScoresBeyondSixteenBitsAreStoredSaturated) {
  struct { std::int32_t score; const char* stored; } cases[] = {
      {32767, "32767"}, {32768, "32767"}, {100000, "32767"}, {-32768, "-32768"}, {-40000, "-32768"}};
  for (const auto& c : cases) {
    // A fresh roster for every case keeps the last result out of the next one. The starting 1
    // equals none of the expected values, so a save that wrote nothing would fail.
    WriteRoster({"ZANTO QUIRM"}, {1});
    Game.PilotName = "ZANTO QUIRM";
    RunPiece(Load);
    Game.Score = c.score;
    RunPiece(Save);
    EXPECT_EQ(File("SCORES.DAT"), std::string(c.stored) + "\r\n") << c.score;
  }
}

TEST_F(Roster_, FilesThatDisagreeWithTheCountAreRewrittenWhole) {
  // Two names and one score for a count of 1; then a count of 3 with only one line each.
  WriteFile("NUM_NAME.DAT", "1\r\n");
  // With a count of 1 the second name is not read, so the pilot is new although his name is in the
  // file. Appending to the file as it stands would list ZANTO QUIRM twice; the rewrite leaves him
  // once, at position 2.
  WriteFile("NAMES.DAT", "ANYA VOSS\r\nZANTO QUIRM\r\n");
  WriteFile("SCORES.DAT", "5\r\n");
  Game.PilotName = "ZANTO QUIRM";
  RunPiece(Load);
  EXPECT_EQ(Game.PilotIndex, 2);
  EXPECT_EQ(File("NAMES.DAT"), "ANYA VOSS\r\nZANTO QUIRM\r\n");
  EXPECT_EQ(File("SCORES.DAT"), "5\r\n0\r\n");

  // A count beyond the lines reads only the pilots that are there.
  WriteFile("NUM_NAME.DAT", "3\r\n");
  WriteFile("NAMES.DAT", "ANYA VOSS\r\n");
  // The last score has no CR LF and still counts as a line. Adding "0" straight after it would
  // make "50", while the rewrite gives "5" and "0" on separate lines.
  WriteFile("SCORES.DAT", "5");
  Game.PilotName = "ZANTO QUIRM";
  RunPiece(Load);
  EXPECT_EQ(Game.PilotIndex, 2);
  EXPECT_EQ(File("NUM_NAME.DAT"), "2\r\n");
  EXPECT_EQ(File("NAMES.DAT"), "ANYA VOSS\r\nZANTO QUIRM\r\n");
  EXPECT_EQ(File("SCORES.DAT"), "5\r\n0\r\n");
}

// NUM_NAME.DAT's count is only an upper bound: a pilot is one line in each file. Pilots who
// are not there are neither read, nor listed, nor written back, and the save puts the
// count right.
TEST_F(Roster_, ACountBeyondTheLinesIsRepairedByTheSave) {
  // In every case the calling pilot starts with 7 and saves 90. 2147483647 is the largest 32-bit
  // signed value, so adding one to the count as read would overflow.
  const struct {
    const char* Count;
    const char* Names;
    const char* Scores;
    const char* SavedNames;
    const char* SavedScores;
    const char* SavedCount;
  } cases[] = {
      {"3000000", "ZANTO QUIRM\r\n", "7\r\n", "ZANTO QUIRM\r\n", "90\r\n", "1\r\n"},
      {"2147483647", "ANYA VOSS\r\nZANTO QUIRM\r\n", "4\r\n7\r\n",
       "ANYA VOSS\r\nZANTO QUIRM\r\n", "4\r\n90\r\n", "2\r\n"},
      // A name without its score line is no pilot.
      {"3", "ZANTO QUIRM\r\nANYA VOSS\r\n", "7\r\n", "ZANTO QUIRM\r\n", "90\r\n", "1\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Count);
    WriteFile("NUM_NAME.DAT", std::string(c.Count) + "\r\n");
    WriteFile("NAMES.DAT", c.Names);
    WriteFile("SCORES.DAT", c.Scores);
    Game.PilotName = "ZANTO QUIRM";
    RunPiece(Load);
    // The 7 shows that he was found as a returning pilot and not added with 0, whether he stands
    // on the first line or the second.
    EXPECT_EQ(Game.Score, 7);
    EXPECT_EQ(File("NUM_NAME.DAT"), std::string(c.Count) + "\r\n");  // a returning pilot writes nothing
    Game.Score = 90;
    RunPiece(Save);
    EXPECT_EQ(File("NAMES.DAT"), c.SavedNames);
    EXPECT_EQ(File("SCORES.DAT"), c.SavedScores);
    EXPECT_EQ(File("NUM_NAME.DAT"), c.SavedCount);
  }
}

// The 200 pilots in the files and the new one at 201 must all survive the save.
TEST_F(Roster_, MoreThanTwoHundredPilotsAreKept) {
  std::vector<std::string> names;
  std::vector<int> scores;
  for (int i = 1; i <= 200; ++i) {
    names.push_back("PILOT " + std::to_string(i));
    scores.push_back(i);
  }
  WriteRoster(names, scores);
  Game.PilotName = "ZANTO QUIRM";
  RunPiece(Load);
  EXPECT_EQ(Game.PilotIndex, 201);
  Game.Score = 9;
  RunPiece(Save);
  EXPECT_EQ(File("NUM_NAME.DAT"), "201\r\n");
  // The last ten bytes are CR LF, 200, CR LF, 9, CR LF. The leading CR LF shows that 200 is a
  // whole line and that the new score follows it.
  EXPECT_EQ(File("SCORES.DAT").substr(File("SCORES.DAT").size() - 10), "\r\n200\r\n9\r\n");
}

// The save must read the files again and change just its own pilot's line. Writing back the list
// from the load would return Anya to 10 and lose Orin.
TEST_F(Roster_, SaveKeepsWhatAnotherNodeWroteMeanwhile) {
  WriteRoster({"ANYA VOSS", "ZANTO QUIRM"}, {10, 20});
  Game.PilotName = "ZANTO QUIRM";
  RunPiece(Load);
  // Another node: Anya saved 55 and a new pilot arrived.
  WriteRoster({"ANYA VOSS", "ZANTO QUIRM", "ORIN TALLE"}, {55, 20, 0});
  Game.Score = 90;
  RunPiece(Save);
  EXPECT_EQ(File("NAMES.DAT"), "ANYA VOSS\r\nZANTO QUIRM\r\nORIN TALLE\r\n");
  EXPECT_EQ(File("SCORES.DAT"), "55\r\n90\r\n0\r\n");
  EXPECT_EQ(File("NUM_NAME.DAT"), "3\r\n");
}

// The sysop changes the roster (through the built program) while ZANTO QUIRM's call runs:
// what took his name away wins over his save; what touched only another pilot keeps it.
struct SysopChangeCase {
  const char* Name;
  std::vector<std::string> Command;
  const char* NamesAfter;
  const char* ScoresAfter;
  bool Saved;
};

void PrintTo(const SysopChangeCase& c, std::ostream* out) { *out << c.Name; }

class SysopChangeDuringACall : public Roster_, public ::testing::WithParamInterface<SysopChangeCase> {};

TEST_P(SysopChangeDuringACall, DropsTheSaveOnlyOfAPilotItTookAway) {
  const SysopChangeCase& c = GetParam();
  WriteRoster({"ANYA VOSS", "ZANTO QUIRM"}, {10, 20});
  Game.PilotName = "ZANTO QUIRM";
  RunPiece(Load);
  const CommandRun sysop = RunDoorCommand(Directory(), c.Command);
  ASSERT_EQ(sysop.ExitCode, 0) << sysop.Err;
  Game.Score = 500;
  EXPECT_EQ(RunPiece(Save), 0);
  EXPECT_EQ(File("NAMES.DAT"), c.NamesAfter);
  EXPECT_EQ(File("SCORES.DAT"), c.ScoresAfter);
  EXPECT_EQ(ScreenText().find("The score of ZANTO QUIRM (500) is not saved") == std::string::npos, c.Saved)
      << ScreenText();
}

INSTANTIATE_TEST_SUITE_P(
    Table, SysopChangeDuringACall,
    ::testing::Values(
        SysopChangeCase{"HeIsRemoved", {"--remove-pilot=ZANTO QUIRM"}, "ANYA VOSS\r\n", "10\r\n", false},
        SysopChangeCase{"HeIsRenamed", {"--rename-pilot=ZANTO QUIRM", "--to=ZANTO Q"}, "ANYA VOSS\r\nZANTO Q\r\n",
                        "10\r\n20\r\n", false},
        SysopChangeCase{"ANewSeasonStarts", {"--new-season"}, "", "", false},
        SysopChangeCase{"AnotherIsRemoved", {"--remove-pilot=ANYA VOSS"}, "ZANTO QUIRM\r\n", "500\r\n", true},
        SysopChangeCase{"AnotherIsRenamed", {"--rename-pilot=ANYA VOSS", "--to=ANYA V"}, "ANYA V\r\nZANTO QUIRM\r\n",
                        "10\r\n500\r\n", true}),
    [](const auto& c) { return std::string(c.param.Name); });

// Another node holds the score files' lock and never lets go (stopped, or on a hung network
// client): the wait gives up after a minute of the virtual clock with run-time error 5, or
// ends as a hang-up does when the caller hangs up meanwhile; either way nothing is written.
struct LockWaitCase {
  const char* Name;
  void (*Piece)();
  // Milliseconds of the virtual clock, well short of the 60 seconds after which the wait gives up.
  int HangUpAtMs;  // -1: the caller stays
  int ExitCode;
  const char* Shown;
  std::int64_t WaitedMs;  // at least; at most one pause more
};

// GoogleTest finds this by argument type and prints the case's name instead of its raw bytes.
void PrintTo(const LockWaitCase& c, std::ostream* out) { *out << c.Name; }

class LockWait : public Roster_, public ::testing::WithParamInterface<LockWaitCase> {};

TEST_P(LockWait, EndsWithoutTouchingTheFiles) {
  const LockWaitCase& c = GetParam();
  WriteRoster({"ANYA VOSS"}, {12});
  const LockHolder otherNode((Directory() / "SCORES.LCK").string());
  // Stops here if the lock was not taken: the piece would then go through without waiting, and the
  // checks below would prove nothing about the lock.
  ASSERT_TRUE(otherNode.Holding());
  Game.PilotName = "ZANTO QUIRM";
  // This pilot is not in the roster and 500 is not in the scores, so a write by either piece would
  // show in the file checks.
  Game.Score = 500;
  if (c.HangUpAtMs >= 0) CallerHangsUp(c.HangUpAtMs);
  const std::int64_t start = clock_.NowMs;
  EXPECT_EQ(RunPiece(c.Piece), c.ExitCode);
  EXPECT_GE(clock_.NowMs - start, c.WaitedMs);
  // The 100 ms leave room for one pause of the wait: a hang-up at 3000 must end it by 3100.
  EXPECT_LE(clock_.NowMs - start, c.WaitedMs + 100);
  EXPECT_NE(ScreenText().find(c.Shown), std::string::npos) << ScreenText();
  EXPECT_EQ(File("NUM_NAME.DAT"), "1\r\n");
  EXPECT_EQ(File("NAMES.DAT"), "ANYA VOSS\r\n");
  EXPECT_EQ(File("SCORES.DAT"), "12\r\n");
}

// Ends before the error's own wording, so the match covers the notice and the number 5 but not the
// text after it.
constexpr const char* GaveUp = "Gave up after 60 seconds waiting for SCORES.LCK: another node holds it.\n"
                               "Runtime error 5: ";
constexpr const char* HungUp = "Carrier Dropped, returning to BBS.";

INSTANTIATE_TEST_SUITE_P(Table, LockWait,
                         ::testing::Values(
                             LockWaitCase{"LoadGivesUp", Roster_::Load, -1, 5, GaveUp, LockWaitGiveUpMs},
                             LockWaitCase{"SaveGivesUp", Roster_::Save, -1, 5, GaveUp, LockWaitGiveUpMs},
                             LockWaitCase{"LoadCallerHangsUp", Roster_::Load, 3000, 0, HungUp, 3000},
                             LockWaitCase{"SaveCallerHangsUp", Roster_::Save, 3000, 0, HungUp, 3000}),
                         [](const auto& c) { return std::string(c.param.Name); });

// Which pieces go beside a node of this version that holds the score files, and which wait
// for it (given up on after the virtual minute, since it never lets go): readers go beside
// a reader; a writer, and a new pilot who must be added, wait for him; everyone waits for a
// writer.
struct HolderCase {
  const char* Name;
  HeldAs Holder;
  const char* Pilot;  // ANYA VOSS is on file, ZANTO QUIRM is new
  void (*Piece)();
  bool Waits;
};

void PrintTo(const HolderCase& c, std::ostream* out) { *out << c.Name; }

class BesideAnotherNode : public Roster_, public ::testing::WithParamInterface<HolderCase> {
 public:
  static void Read() { ReadPilotRecordsShared(); }
};

TEST_P(BesideAnotherNode, ReadersShareAndWritersWait) {
  const HolderCase& c = GetParam();
  WriteRoster({"ANYA VOSS"}, {12});
  const LockHolder otherNode((Directory() / "SCORES.LCK").string(), c.Holder);
  ASSERT_TRUE(otherNode.Holding());
  Game.PilotName = c.Pilot;
  Game.Score = 500;
  const std::int64_t start = clock_.NowMs;
  EXPECT_EQ(RunPiece(c.Piece), c.Waits ? 5 : 0) << ScreenText();
  EXPECT_EQ(clock_.NowMs - start >= LockWaitGiveUpMs, c.Waits) << clock_.NowMs - start << " ms";
  if (c.Waits) {
    EXPECT_EQ(File("NAMES.DAT"), "ANYA VOSS\r\n");
    EXPECT_EQ(File("SCORES.DAT"), "12\r\n");
  } else {
    EXPECT_EQ(Roster.PilotNames, std::vector<std::string>{"ANYA VOSS"});
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, BesideAnotherNode,
    ::testing::Values(HolderCase{"APilotOnFileReadsBesideAReader", HeldAs::Reader, "ANYA VOSS", Roster_::Load, false},
                      HolderCase{"TheBulletinReadsBesideAReader", HeldAs::Reader, "ANYA VOSS", BesideAnotherNode::Read, false},
                      HolderCase{"ANewPilotWaitsForAReader", HeldAs::Reader, "ZANTO QUIRM", Roster_::Load, true},
                      HolderCase{"ASaveWaitsForAReader", HeldAs::Reader, "ANYA VOSS", Roster_::Save, true},
                      HolderCase{"APilotOnFileWaitsForAWriter", HeldAs::Writer, "ANYA VOSS", Roster_::Load, true},
                      HolderCase{"TheBulletinWaitsForAWriter", HeldAs::Writer, "ANYA VOSS", BesideAnotherNode::Read, true}),
    [](const auto& c) { return std::string(c.param.Name); });

// A new pilot is looked for among the readers, then again once the files are held alone: a
// node that added him in between (the same caller on two nodes) is not added to twice, and
// the score that node's call saved meanwhile is his.
TEST_F(Roster_, ANewPilotAddedByAnotherNodeMeanwhileIsNotAddedTwice) {
  WriteRoster({"ANYA VOSS"}, {12});
  bool added = false;
  clock_.BeforeLockTry = [&](const LockRequest& request) {
    if (added || request.Shared || request.Start != 1) return;  // the gate, as a writer asks for it
    WriteRoster({"ANYA VOSS", "ZANTO QUIRM"}, {12, 77});
    added = true;
  };
  Game.PilotName = "ZANTO QUIRM";
  RunPiece(Load);
  EXPECT_EQ(Game.PilotIndex, 2);
  EXPECT_EQ(Game.Score, 77);
  EXPECT_EQ(File("NAMES.DAT"), "ANYA VOSS\r\nZANTO QUIRM\r\n");
  EXPECT_EQ(File("SCORES.DAT"), "12\r\n77\r\n");
}

// The ranking screen, with the pilot who calls at position 1.
std::string RankingOf(const std::string& name, int score) {
  // Name and dots fill 30 columns after four blanks, and a blank stands on either side of the
  // dots, so the score starts at column 37. The size test is needed because 30 - size is unsigned
  // and would wrap for a longer name.
  std::string dots = name.size() < 30 ? std::string(30 - name.size(), '.') : "";
  return "    " + name + " " + dots + " " + std::to_string(score) + "\r\n";
}

// Names of 7, 29 and 30 letters get 23 dots, one dot and none; the last keeps both blanks, hence
// two before -7.
TEST_F(Roster_, RankingLinesPadNamesWithDotsToColumn37) {
  const std::string seven = "AB CDEF";
  const std::string twentyNine(29, 'N');
  const std::string thirty(30, 'T');
  WriteRoster({seven, twentyNine, thirty}, {240, 3, -7});
  Game.PilotName = seven;
  RunPiece(Load);
  Game.Score = 240;
  CallerTypes("  ");
  RunPiece(Rankings);
  const std::string& got = CallerReceived();
  EXPECT_NE(got.find("    AB CDEF " + std::string(23, '.') + " 240\r\n"), std::string::npos);
  EXPECT_NE(got.find("    " + twentyNine + " . 3\r\n"), std::string::npos);
  EXPECT_NE(got.find("    " + thirty + "  -7\r\n"), std::string::npos);
  EXPECT_NE(got.find(" Score Values:    0 -- 1000   GREEN \r\n"
                     "               1001 -- 3000   REGULAR \r\n"
                     "               3001 -- 8000   VETRAN \r\n"
                     "               8001 -> ????   SKYLANCE ACE \r\n"),
            std::string::npos);
  EXPECT_EQ(File("SCORES.DAT"), "240\r\n3\r\n-7\r\n") << "the ranking writes no file";
}

// Orin and Mira both have 50, and the earlier line wins. The calling pilot is ranked by
// Game.Score, not by the 0 in his file.
TEST_F(Roster_, TopPilotIsTheFirstOfEqualBestScoresAndShowsTheRunningScore) {
  WriteRoster({"ANYA VOSS", "ORIN TALLE", "ZANTO QUIRM", "MIRA KESS"}, {30, 50, 0, 50});
  Game.PilotName = "ZANTO QUIRM";
  RunPiece(Load);
  CallerTypes("  ");
  RunPiece(Rankings);
  EXPECT_NE(CallerReceived().find("    The UDC's TOP Pilot is: " + Esc("[1;32m") + "ORIN TALLE\r\n"),
            std::string::npos);
  EXPECT_NE(CallerReceived().find(RankingOf("ZANTO QUIRM", 0)), std::string::npos);

  // Drops the first ranking's output, so the searches below can match just the second one.
  line_.Sent.clear();
  // Not saved: 51 beats the stored 50 from memory alone.
  Game.Score = 51;
  CallerTypes("  ");
  RunPiece(Rankings);
  EXPECT_NE(CallerReceived().find(RankingOf("ZANTO QUIRM", 51)), std::string::npos);
  EXPECT_NE(CallerReceived().find("TOP Pilot is: " + Esc("[1;32m") + "ZANTO QUIRM\r\n"), std::string::npos);
}

TEST_F(Roster_, LongListsPauseAtMoreOnlyWhenMoreThanTenPilots) {
  struct { int pilots; bool paged; } cases[] = {{10, false}, {25, true}};
  for (const auto& c : cases) {
    std::vector<std::string> names;
    std::vector<int> scores;
    for (int i = 1; i <= c.pilots; ++i) {
      names.push_back("PILOT " + std::to_string(i));
      scores.push_back(i);
    }
    WriteRoster(names, scores);
    // A name already in the list; a new one would be added by the load and turn ten pilots into
    // eleven.
    Game.PilotName = "PILOT 1";
    RunPiece(Load);
    line_.Sent.clear();
    Session.PagingOn = false;
    // The paged list takes one key more, for the stop at <More>.
    CallerTypes(c.paged ? "   " : "  ");
    RunPiece(Rankings);
    const std::string& got = CallerReceived();
    EXPECT_EQ(got.find("<More>") != std::string::npos, c.paged) << c.pilots;
    // The last pilot must appear too, so the list goes on to its end after the pause.
    EXPECT_NE(got.find(RankingOf("PILOT " + std::to_string(c.pilots), c.pilots)), std::string::npos);
    EXPECT_FALSE(Session.PagingOn);
  }
}

}  // namespace
