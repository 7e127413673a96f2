// A whole call of the game on the test platform: what the caller receives, what the local
// screen shows, and what the game files hold afterwards.

#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>

#include "session/door_session.h"
#include "door/platform/files.h"
#include "door/platform/screen.h"
#include "door/time_limit.h"
#include "game/game_main.h"
#include "game/game_state.h"
#include "game/pilot_roster.h"
#include "game/repair_shop.h"
#include "tests/support/lock_holder.h"
#include "tests/support/test_platform.h"

namespace {


// Runs PlayCall from the title screen to its exit code against scripted keys and the data files in
// the test directory. The order is fixed: files are written and keys queued first, because
// PlayRemoteCall returns only when the call has ended; then AfterTitle, File and ScreenText show
// the outcome. Expected texts carry the colour sequences in place, so a colour sent too early, too
// late or twice fails a comparison just as a wrong word does. Tests that play several calls reset
// the program state, the line and the last-pilot file between them.
const std::string Menu = LightCyan + "\r\n UDC Brazilia Base. \r\n\r\n" + Cyan +
                         " [I]nstructions \r\n [R]epair/Supply Mecha \r\n"
                         " [M]ove to another Sector \r\n [L]ist All Pilots \r\n [Q]uit Game \r\n\r\n";
// Kept apart from Menu because a caller whose time is up gets the menu without a prompt after it.
const std::string Prompt = " --> ";

class GameSession : public SessionTest {
 protected:
  // LASTPLYR.DAT is written empty rather than left out: a call without the file ends with exit
  // code 2, while an empty one refuses nobody. The empty roster likewise gives a count of 0 and
  // two empty lists.
  void SetUp() override {
    SessionTest::SetUp();
    WriteFile("LASTPLYR.DAT", "");
    WriteRoster({}, {});
  }

  // Names and scores belong together by position alone, and the count is that of the names, so
  // pass lists of equal length. {"ANYA VOSS"} with {12} gives "1", "ANYA VOSS" and "12", each line
  // ended by CR LF.
  void WriteRoster(const std::vector<std::string>& names, const std::vector<int>& scores) {
    std::string n, s;
    for (const auto& name : names) n += name + "\r\n";
    for (int score : scores) s += std::to_string(score) + "\r\n";
    WriteFile("NUM_NAME.DAT", std::to_string(names.size()) + "\r\n");
    WriteFile("NAMES.DAT", n);
    WriteFile("SCORES.DAT", s);
  }

  // A remote caller, as the door leaves the session once it has started.
  int PlayRemoteCall(const std::string& first = "ZANTO", const std::string& last = "QUIRM",
                     int minutes = 60) {
    // The session must be filled in before PlayCall runs, as PlayCall takes no arguments. The
    // result is the exit code: 0 for a normal end or a refusal, otherwise the number of the error
    // that ended the call.
    RemoteCallBegins(first, last, minutes);
    return RunPiece(PlayCall);
  }

  // What the caller received from the welcome on (the title screen and its key cut off).
  std::string AfterTitle() const {
    // The marker ends in a blank, which the instructions' own "Press a Key ..." line does not
    // have. If the title never got as far as its key, the result is empty, so a check that some
    // text is absent holds then too and needs a positive check beside it.
    const std::string& all = CallerReceived();
    const std::string marker = " Press a Key ... ";
    const auto at = all.find(marker);
    return at == std::string::npos ? std::string() : all.substr(at + marker.size());
  }
};

TEST_F(GameSession, NewPilotIsWelcomedWithScoreZeroAndSavedAtQuit) {
  // The three keys in turn leave the title, quit at the base menu and decline the ranking.
  CallerTypes("\r");
  CallerTypes("q");
  CallerTypes("n");
  EXPECT_EQ(PlayRemoteCall(), 0);

  const std::string welcome = "\r\n\x0c\r\n" + Cyan + " Welcome " + LightGreen + "ZANTO QUIRM\r\n\r\n\r\n" +
                              LightGreen + " Getting Player Stats ... Done!\r\n\r\n\r\n" + White +
                              " You current score is: " + LightRed + "0\r\n\r\n";
  const std::string gameOver = Yellow + "Quit!\r\n\r\n" + LightGreen + " Game Over! \r\n\r\n" + White +
                               " List Pilot Rankings <Y/n> " + Yellow + "Nope!\r\n\r\n\r\n" + LightGreen +
                               "\r\n Thanks for Playing ... \r\n Call " + SupportPhoneNumber +
                               " for UPDATES! \r\n";
  // Compared as a whole, so a single extra or missing byte anywhere between the title's key and
  // the goodbye fails.
  EXPECT_EQ(AfterTitle(), welcome + Menu + Prompt + gameOver);
  EXPECT_EQ(File("LASTPLYR.DAT"), "ZANTO QUIRM\r\n");
  EXPECT_EQ(File("NUM_NAME.DAT"), "1\r\n");
  EXPECT_EQ(File("NAMES.DAT"), "ZANTO QUIRM\r\n");
  EXPECT_EQ(File("SCORES.DAT"), "0\r\n");
}

TEST_F(GameSession, TitleScreenLinesHaveTheirPictureWidthsAndTexts) {
  CallerTypes("\r");
  WriteFile("LASTPLYR.DAT", "ZANTO QUIRM\r\n");
  PlayRemoteCall();
  const std::string& all = CallerReceived();
  std::vector<std::string> lines;
  // Cuts at each CR LF and stops after 23 lines: the 22 picture lines and the empty one below
  // them. A last piece without a line end is not counted.
  for (std::size_t start = 0, end; (end = all.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(all.substr(start, end - start));
    if (lines.size() == 23) break;
  }
  // Has to stop the test, since the checks below index up to lines[22].
  ASSERT_EQ(lines.size(), 23u);
  struct { int line; std::size_t width; std::string text; } shared[] = {
      {4, 29, LightCyan + "               Astrolux #1  Frontier Sweeper "},
      {5, 31, LightCyan + "             Version: 3.0"},
      {8, 39, LightCyan + "     Support BBS "},
      {9, 37, LightCyan + "       " + SupportPhoneNumber},
  };
  for (const auto& c : shared) {
    EXPECT_EQ(TitlePictureLine(c.line).size(), c.width) << "line " << c.line;
    EXPECT_EQ(lines[c.line - 1], (c.line == 5 || c.line == 9 ? White : "") + TitlePictureLine(c.line) + c.text) << c.line;
  }
  EXPECT_EQ(lines[0], White + TitlePictureLine(1));
  for (int line = 1; line <= 22; ++line) EXPECT_LE(TitlePictureLine(line).size(), 40u) << line;
  EXPECT_EQ(TitlePictureLine(20), TitlePictureLine(21));
  EXPECT_EQ(lines[22], "");
  EXPECT_EQ(all.substr(all.find(lines[21]) + lines[21].size(), 4 + Yellow.size()), "\r\n\r\n" + Yellow)
      << "ends in white: no colour between line 22 and the empty line";
}

struct LastPilotCase {
  // Lets a failing case print as its name instead of a dump of its bytes.
  friend std::ostream& operator<<(std::ostream& out, const LastPilotCase& c) { return out << c.name; }
  // Also becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  const char* name;
  std::string lastPlayer;
  bool refused;
};

class LastPilotRule : public GameSession, public ::testing::WithParamInterface<LastPilotCase> {};

TEST_P(LastPilotRule, RefusesOnlyTheExactSameName) {
  const LastPilotCase& c = GetParam();
  WriteFile("LASTPLYR.DAT", c.lastPlayer);
  CallerTypes("\r");
  // Queued for the refused cases as well, although no menu comes up there to read them.
  CallerTypes("qn");
  EXPECT_EQ(PlayRemoteCall(), 0);
  const std::string refusal = "\r\n YOU JUST PLAYED.  GIVE SOMEONE ELSE A CHANCE!\r\n";
  // Checked for both outcomes: no file with a leading dot may remain in the game's directory. The
  // iterator itself skips "." and "..", so these cannot trip the check.
  for (const auto& entry : std::filesystem::directory_iterator(Directory())) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path() << " left behind";
  }
  if (c.refused) {
    // Equality, not a search: after the refusal comes neither the form feed of the welcome nor a
    // menu.
    EXPECT_EQ(AfterTitle(), "\r\n" + refusal);
    EXPECT_EQ(File("LASTPLYR.DAT"), c.lastPlayer);
    EXPECT_EQ(File("NUM_NAME.DAT"), "0\r\n") << "no score file is touched";
    // Noon, 43,200,000 ms, is taken as the clock's start, so the clock must have reached at least
    // 43,202,500: the refusal's pause of 2500 ms.
    EXPECT_GE(clock_.NowMs - 12LL * 3600 * 1000, 2500);
  } else {
    EXPECT_EQ(AfterTitle().find(refusal), std::string::npos);
    EXPECT_EQ(File("LASTPLYR.DAT"), "ZANTO QUIRM\r\n");
    EXPECT_EQ(File("NUM_NAME.DAT"), "1\r\n");
  }
}

// The line end does not count, but everything else does: neither letter case nor a trailing blank
// is evened out before the names are compared.
INSTANTIATE_TEST_SUITE_P(
    Cases, LastPilotRule,
    ::testing::Values(LastPilotCase{"Same", "ZANTO QUIRM\r\n", true},
                      LastPilotCase{"SameWithoutLineEnd", "ZANTO QUIRM", true},
                      LastPilotCase{"Other", "ANYA VOSS\r\n", false},
                      LastPilotCase{"Empty", "", false},
                      LastPilotCase{"CaseDiffers", "Zanto Quirm\r\n", false},
                      LastPilotCase{"TrailingBlank", "ZANTO QUIRM \r\n", false}),
    [](const auto& p) { return std::string(p.param.name); });

// The last pilot's rule is looked at among the readers of the score files, so calls start
// side by side; only the same pilot's own part of the lock is held alone: a second node of
// his waits for the first's look (here it never ends, and the wait gives up), while another
// pilot's call goes on beside it to the base menu (and saves once the other node is gone).
TEST_F(GameSession, OnePilotOnTwoNodesAtOnceIsLookedAtOneAfterTheOther) {
  WriteFile("LASTPLYR.DAT", "ANYA VOSS\r\n");
  WriteRoster({"MIRA KESS"}, {40});
  // Optional, so that the lock can be let go in the middle of the second call.
  std::optional<LockHolder> otherNode;
  // The key byte comes from the pilot's name. The test relies on "ZANTO QUIRM" and "MIRA KESS"
  // giving different bytes; with equal ones the second call would wait as the first does.
  otherNode.emplace((Directory() / "SCORES.LCK").string(), HeldAs::Reader, LockKeyByte("ZANTO QUIRM"));
  ASSERT_TRUE(otherNode->Holding());
  CallerTypes("\r");
  const std::int64_t start = clock_.NowMs;
  EXPECT_EQ(PlayRemoteCall(), 5);
  EXPECT_GE(clock_.NowMs - start, LockWaitGiveUpMs);
  // The call gave up before its look at the file was done, so it must not have entered its own
  // pilot.
  EXPECT_EQ(File("LASTPLYR.DAT"), "ANYA VOSS\r\n");

  CallerTypes("\r");
  // Only the title's key is queued, so the call runs out of input at the base menu while the other
  // node still holds its lock. The menu is checked before the lock is released, which is what
  // proves that the two calls overlap. The early return makes all this happen once.
  clock_.WhenStarved = [&] {
    if (!otherNode) return;
    EXPECT_NE(CallerReceived().find(Menu + Prompt), std::string::npos);
    otherNode.reset();
    CallerTypes("qn");
  };
  const std::int64_t again = clock_.NowMs;
  EXPECT_EQ(PlayRemoteCall("MIRA", "KESS"), 0);
  EXPECT_LT(clock_.NowMs - again, LockWaitGiveUpMs);
  EXPECT_EQ(File("LASTPLYR.DAT"), "MIRA KESS\r\n");
}

// The refusal's pause is for the caller to read it: when the pause starts, every byte of its
// text has been sent and the port flushed (a BBS clears the screen the moment the door ends).
TEST_F(GameSession, TheRefusalIsFlushedToTheCallerBeforeItsPause) {
  WriteFile("LASTPLYR.DAT", "ZANTO QUIRM\r\n");
  CallerTypes("\r");
  std::string sentAtThePause;
  std::size_t flushedAtThePause = 0;
  // Runs at every sleep of the call and records the line only at the one of 2500 ms. Without such
  // a pause both records keep their empty values.
  clock_.OnSleep = [&](int ms) {
    if (ms != 2500) return;
    sentAtThePause = line_.Sent;
    flushedAtThePause = line_.Flushed;
  };
  EXPECT_EQ(PlayRemoteCall(), 0);
  const std::string refusal = " YOU JUST PLAYED.  GIVE SOMEONE ELSE A CHANCE!\r\n";
  // Must come before the substr below: with a shorter text the unsigned subtraction would wrap
  // round to a huge position.
  ASSERT_GE(sentAtThePause.size(), refusal.size()) << "no pause of 2500 ms";
  EXPECT_EQ(sentAtThePause.substr(sentAtThePause.size() - refusal.size()), refusal);
  // Both are byte counts, so equality means that nothing sent was still waiting when the pause
  // began.
  EXPECT_EQ(flushedAtThePause, sentAtThePause.size()) << "the pause began before the flush";
  EXPECT_EQ(CallerReceived(), sentAtThePause) << "nothing more after the pause";
}

TEST_F(GameSession, ReturningPilotListedTwiceUsesTheLaterEntry) {
  WriteRoster({"ANYA VOSS", "ZANTO QUIRM", "ZANTO QUIRM"}, {5, 7, 9});
  CallerTypes("\r");
  CallerTypes("qn");
  PlayRemoteCall();
  EXPECT_NE(AfterTitle().find(" You current score is: " + LightRed + "9\r\n"), std::string::npos);
  // Counted from 1: of the entries 2 and 3 that bear the name, the last one wins, and with it the
  // score 9 instead of 7.
  EXPECT_EQ(Game.PilotIndex, 3);
  EXPECT_EQ(File("NAMES.DAT"), "ANYA VOSS\r\nZANTO QUIRM\r\nZANTO QUIRM\r\n");
  EXPECT_EQ(File("SCORES.DAT"), "5\r\n7\r\n9\r\n");
}

TEST_F(GameSession, ControlCharactersInANameBecomeDots) {
  CallerTypes("\r");
  CallerTypes("qn");
  PlayRemoteCall("ZAN\x1bTO", "QU\x7fIRM\x07");
  // Each control character gives one dot and nothing is dropped, so \x1b, \x7f and \x07 leave
  // three dots. The roster and the last-pilot file must hold the same cleaned name.
  EXPECT_EQ(File("NAMES.DAT"), "ZAN.TO QU.IRM.\r\n");
  EXPECT_EQ(File("LASTPLYR.DAT"), "ZAN.TO QU.IRM.\r\n");
}

// A caller the BBS knows by one word (an alias, from DOOR32.SYS) has it as his last name
// only: the pilot is that word, with no blank before it.
TEST_F(GameSession, APilotOfOneWordIsThatWord) {
  CallerTypes("\r");
  CallerTypes("qn");
  PlayRemoteCall("", "ACE");
  EXPECT_NE(AfterTitle().find(" Welcome " + LightGreen + "ACE\r\n"), std::string::npos) << AfterTitle();
  EXPECT_EQ(File("NAMES.DAT"), "ACE\r\n");
  EXPECT_EQ(File("LASTPLYR.DAT"), "ACE\r\n");
}

struct MenuKeyCase {
  friend std::ostream& operator<<(std::ostream& out, const MenuKeyCase& c) { return out << c.name; }
  const char* name;
  std::string keys;
  std::string expected;  // what follows the first prompt, up to the game-over sequence
  std::string later;     // typed once the screen files of the choice have been shown
};

class BaseMenuKeys : public GameSession, public ::testing::WithParamInterface<MenuKeyCase> {};

TEST_P(BaseMenuKeys, ActAlikeInBothCases) {
  // The pilot is already listed with score 0, and the two screen files get short contents that are
  // easy to find in the expected text of a move.
  WriteRoster({"ZANTO QUIRM"}, {0});
  WriteFile("R0.ANS", "<R0>");
  WriteFile("R1.ANS", "<R1>");
  CallerTypes("\r");
  CallerTypes(GetParam().keys);
  if (!GetParam().later.empty()) CallerTypes(GetParam().later, 2000);
  CallerTypes("qn");
  PlayRemoteCall();
  const std::string after = AfterTitle();
  const auto first = after.find(Prompt);
  const auto quit = after.find(Yellow + "Quit!");
  ASSERT_NE(first, std::string::npos);
  ASSERT_NE(quit, std::string::npos);
  // Cuts out what lies between the first prompt and the quit. As the quit is typed at a second
  // prompt, each expected text ends in Menu + Prompt. For "x" that leaves just the yellow of the
  // key's answer, the menu and the prompt.
  EXPECT_EQ(after.substr(first + Prompt.size(), quit - first - Prompt.size()), GetParam().expected);
}

// Ends by waiting for a key, which is why the cases type a blank after the I.
const std::string Instructions =
    "Instructions\r\n" + White + "\r\n Welcome to the Kragmoran Control Zone \r\n\r\n"
    " Each day you will patrol the 100 sectors of the \r\n Control Zone searching for and eliminating all \r\n"
    " hostile Kragmoran forces. \r\n\r\n You can return to base as often as you wish to \r\n"
    " repair and reload your SK-7C Skylance fighter. \r\n But note, each time you go to repair it may cost \r\n"
    " you many turns!  So be careful! \r\n\r\n" + LightGreen +
    " Astrolux #1 was written by the Astrolux developers. \r\n     " + SupportPhoneNumber + " \r\n\r\n" + Yellow +
    " Press a Key ...\r\n\r\n";
// The answer for an undamaged fighter. No key is asked for, so R alone leads back to the menu.
const std::string PerfectShape =
    "Repair Shop\r\n\r\n" + LightRed + " The Mecha Repair Shop.\r\n\r\n" + Cyan + " She's in perfect shape! \r\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, BaseMenuKeys,
    ::testing::Values(
        MenuKeyCase{"UnknownKey", "x", Yellow + Menu + Prompt, ""},
        MenuKeyCase{"Enter", "\r", Yellow + Menu + Prompt, ""},
        MenuKeyCase{"UpperI", "I ", Yellow + Instructions + Menu + Prompt, ""},
        MenuKeyCase{"LowerI", "i ", Yellow + Instructions + Menu + Prompt, ""},
        MenuKeyCase{"UpperR", "R", Yellow + PerfectShape + Menu + Prompt, ""},
        MenuKeyCase{"LowerR", "r", Yellow + PerfectShape + Menu + Prompt, ""},
        MenuKeyCase{"LowerM", "m", Yellow + "Move\r\n<R0>" + Esc("[0;37m") + "<R1>" + Esc("[0;37m") + "\r\n" +
                                           LightGreen + " Which Sector (0-Base) 1-100 > 0\r\n" + LightMagenta +
                                           "\r\n Returning to Brazilia Base ... \r\n" + Menu + Prompt, "0\r"},
        MenuKeyCase{"UpperM", "M", Yellow + "Move\r\n<R0>" + Esc("[0;37m") + "<R1>" + Esc("[0;37m") + "\r\n" +
                                           LightGreen + " Which Sector (0-Base) 1-100 > 0\r\n" + LightMagenta +
                                           "\r\n Returning to Brazilia Base ... \r\n" + Menu + Prompt, "0\r"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(GameSession, LowerAndUpperQuitAlikeAndAnyKeyButNShowsTheRanking) {
  struct { std::string keys; bool ranking; } cases[] = {{"qn", false}, {"QN", false}, {"qy", true},
                                                         {"Q\r", true}, {"qx", true}};
  for (const auto& c : cases) {
    // Each round is a new call within one test, so state and line start afresh. LASTPLYR.DAT is
    // emptied too, otherwise the second round would be refused, the first having just entered the
    // same pilot.
    ResetProgramState();
    line_ = TestLine{};
    ActiveTestLine = &line_;
    WriteFile("LASTPLYR.DAT", "");
    CallerTypes("\r");
    CallerTypes(c.keys);
    // Keys for the ranking to read; when it is declined, the call needs nothing more.
    if (c.ranking) CallerTypes("  ");
    EXPECT_EQ(PlayRemoteCall(), 0) << c.keys;
    const bool shown = AfterTitle().find(" Pilot Rankings \r\n") != std::string::npos;
    EXPECT_EQ(shown, c.ranking) << c.keys;
    EXPECT_NE(AfterTitle().find(c.ranking ? "Yep!" : "Nope!"), std::string::npos) << c.keys;
  }
}

TEST_F(GameSession, TimeUpWithTwoMinutesLeftStillSaves) {
  // The two sides of the limit: with 3 minutes the menu still prompts, with 2 the time is up.
  struct { int minutes; bool timeUp; } cases[] = {{3, false}, {2, true}};
  for (const auto& c : cases) {
    ResetProgramState();
    line_ = TestLine{};
    ActiveTestLine = &line_;
    WriteFile("LASTPLYR.DAT", "");
    WriteRoster({"ZANTO QUIRM"}, {77});
    CallerTypes("\r");
    // With the time up no menu key is read, so the only key queued is the answer to the ranking
    // question. A "q" here would be taken as that answer, and any key but N shows the ranking.
    CallerTypes(c.timeUp ? "n" : "qn");
    EXPECT_EQ(PlayRemoteCall("ZANTO", "QUIRM", c.minutes), 0);
    const std::string expected = Menu + (c.timeUp ? "Time Up\r\n" : Prompt + Yellow + "Quit!\r\n") +
                                 "\r\n" + LightGreen + " Game Over! ";
    EXPECT_NE(AfterTitle().find(expected), std::string::npos) << c.minutes;
    EXPECT_EQ(File("SCORES.DAT"), "77\r\n");
  }
}

// What stands under a pilot file's name when it is no text file.
enum class NoTextFile { None, LinkToDevZero, Fifo, TwoMegabytes };

// The file failures of a call, with the exit code each must give.
struct FileFailureCase {
  friend std::ostream& operator<<(std::ostream& out, const FileFailureCase& c) { return out << c.name; }
  const char* name;
  const char* file;     // the file to break; a null content removes it
  const char* content;
  int exitCode;
  // Anything but None takes precedence over content, so the cases that set it pass an empty
  // content that is never written.
  NoTextFile instead = NoTextFile::None;
};

void MakeNoTextFile(const std::filesystem::path& path, NoTextFile kind) {
  // Neither a symbolic link nor a FIFO can be created under a name that already exists.
  std::filesystem::remove(path);
  switch (kind) {
    case NoTextFile::None: break;
    // A file that never ends: reading it to its end would not return.
    case NoTextFile::LinkToDevZero: std::filesystem::create_symlink("/dev/zero", path); break;
    // Opening a FIFO to read normally blocks until a writer comes, and none does here. A failed
    // ASSERT leaves only this function, so the caller has to wrap the call in
    // ASSERT_NO_FATAL_FAILURE.
    case NoTextFile::Fifo: ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); break;
    case NoTextFile::TwoMegabytes:
      // The first line is a valid number and 2,097,152 blanks follow, so it is the size that must
      // get the file refused, not its first line.
      std::ofstream(path, std::ios::binary) << "1\r\n" << std::string(2 << 20, ' ');
      break;
  }
}

class GameFileFailure : public GameSession, public ::testing::WithParamInterface<FileFailureCase> {};

TEST_P(GameFileFailure, EndsWithTheRunTimeErrorNumber) {
  const FileFailureCase& c = GetParam();
  // One pilot who is not the caller, so that there is a name and a score to read and to lose.
  WriteRoster({"ANYA VOSS"}, {12});
  if (c.instead != NoTextFile::None) {
    ASSERT_NO_FATAL_FAILURE(MakeNoTextFile(Directory() / c.file, c.instead));
  } else if (c.content == nullptr) {
    std::filesystem::remove(Directory() / c.file);
  } else {
    WriteFile(c.file, c.content);
  }
  std::map<std::string, std::string> before;  // the roster files that are not broken
  for (const std::string name : {"NUM_NAME.DAT", "NAMES.DAT", "SCORES.DAT"}) {
    // Compares the text, as name is a std::string. The broken file is left out because it may be
    // missing, and because reading a FIFO or /dev/zero here would hang the test itself.
    if (name != c.file) before[name] = File(name);
  }
  CallerTypes("\r");
  CallerTypes("qn");
  EXPECT_EQ(PlayRemoteCall(), c.exitCode);
  EXPECT_NE(ScreenText().find("Runtime error " + std::to_string(c.exitCode) + ": "), std::string::npos)
      << ScreenText();
  // The call must break off at the error instead of going on to its normal end.
  EXPECT_EQ(AfterTitle().find("Game Over"), std::string::npos);
  for (const auto& [name, content] : before) EXPECT_EQ(File(name), content) << name;
}

// Three kinds of failure: a missing file gives 2, a word where a number belongs gives 106, and
// something that is no ordinary text file gives 100.
INSTANTIATE_TEST_SUITE_P(
    Cases, GameFileFailure,
    ::testing::Values(FileFailureCase{"LastPilotMissing", "LASTPLYR.DAT", nullptr, 2},
                      FileFailureCase{"CountMissing", "NUM_NAME.DAT", nullptr, 2},
                      FileFailureCase{"NamesMissing", "NAMES.DAT", nullptr, 2},
                      FileFailureCase{"ScoresMissing", "SCORES.DAT", nullptr, 2},
                      FileFailureCase{"CountNotANumber", "NUM_NAME.DAT", "one\r\n", 106},
                      FileFailureCase{"ScoreNotANumber", "SCORES.DAT", "twelve\r\n", 106},
                      // Not waited on, not read without end, and the other files untouched.
                      FileFailureCase{"CountFifo", "NUM_NAME.DAT", "", 100, NoTextFile::Fifo},
                      FileFailureCase{"NamesLinkedToDevZero", "NAMES.DAT", "", 100,
                                      NoTextFile::LinkToDevZero},
                      FileFailureCase{"ScoresOfTwoMegabytes", "SCORES.DAT", "", 100,
                                      NoTextFile::TwoMegabytes}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(GameSession, AFullDiskEndsTheCallAndLeavesTheLastPilotFileAsItWas) {
  WriteFile("LASTPLYR.DAT", "ANYA VOSS\r\n");
  CallerTypes("\r");
  // By default this signal kills the process when a write passes the size limit. Ignored, the
  // write fails with an error instead, which the game can then report.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit tiny = old;
  // Lowers the soft limit only, so the old value can be set again without privileges. The new
  // entry, "ZANTO QUIRM" with its line end, takes 13 bytes and cannot fit into 4.
  tiny.rlim_cur = 4;
  setrlimit(RLIMIT_FSIZE, &tiny);
  const int code = PlayRemoteCall();
  // Restored before any check, so that the limit covers the call alone and not what the test run
  // itself may write.
  setrlimit(RLIMIT_FSIZE, &old);
  EXPECT_EQ(code, 101);
  // The old name is still there whole, neither emptied nor overwritten by the first 4 bytes of the
  // new one.
  EXPECT_EQ(File("LASTPLYR.DAT"), "ANYA VOSS\r\n");
}

}  // namespace
