// The built program in a pseudo-terminal, played through the keys and the screen a local
// sysop has, with a fresh copy of the shipped data files.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/door_run.h"
#include "tests/support/patrol_player.h"
#include "tests/support/pty_terminal.h"

namespace fs = std::filesystem;

namespace {

// Each test gets a temporary directory of its own holding a copy of the data files, and the
// program is started there, so its saves touch neither the source tree nor another test. Expect
// and ExpectPrompt record a failure and let the test go on.
class LocalGame : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "astrolux-e2e-XXXXXX").string();
    // mkdtemp replaces the six X's inside this buffer, so the string names the real directory only
    // after the call, and Directory must be set from it afterwards.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    Directory = pattern;
    fs::copy(fs::path(ASTROLUX_SOURCE_DIR) / "data", Directory);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(Directory, ignored);
  }

  // Waits for the text; on failure the screen is shown, which says more than a timeout does.
  static void Expect(PtyTerminal& terminal, const std::string& text) {
    EXPECT_TRUE(terminal.WaitForText(text)) << "missing \"" << text << "\" on:\n" << terminal.ScreenText();
  }

  // A failed ASSERT here leaves only this helper; the calling test carries on. The order matters:
  // the exit code means something only once WIFEXITED has ruled out death by a signal.
  static void ExpectCleanExit(PtyTerminal& terminal) {
    const auto status = terminal.WaitForExit();
    ASSERT_TRUE(status.has_value()) << terminal.ScreenText();
    ASSERT_TRUE(WIFEXITED(*status)) << "status " << *status;
    EXPECT_EQ(WEXITSTATUS(*status), 0) << terminal.ScreenText();
    EXPECT_FALSE(terminal.AlternateScreen()) << "the terminal was not given back";
  }

  // The same for a prompt that the program is waiting at.
  static void ExpectPrompt(PtyTerminal& terminal, const std::string& text) {
    EXPECT_TRUE(terminal.WaitForPrompt(text)) << "not waiting at \"" << text << "\" on:\n"
                                              << terminal.ScreenText();
  }

  fs::path Directory;
};

TEST_F(LocalGame, OneVisitFromTitleToFarewellThenTheSamePilotIsSentAway) {
  {
    PtyTerminal terminal(25, 80);
    ASSERT_TRUE(terminal.Start({ASTROLUX_BINARY}, Directory));
    ExpectPrompt(terminal, " Press a Key ... ");
    EXPECT_TRUE(terminal.AlternateScreen());
    // The status line on the bottom row, in the game's colours (white on blue).
    EXPECT_NE(terminal.Row(24).find("Astrolux #1  Frontier Sweeper V3.0"), std::string::npos)
        << terminal.ScreenText();
    // Rows and columns count from zero, so row 24 is the last of the 25. The terminal's palette
    // has blue at 4, where PC text attributes have it at 1.
    const TerminalCell status = terminal.Cell(24, 0);
    EXPECT_EQ(status.Background, 4) << "blue, in the terminal's palette order";

    terminal.SendKeys(" ");
    Expect(terminal, " You current score is: 0");
    ExpectPrompt(terminal, " -->");
    EXPECT_NE(terminal.ScreenText().find(" [M]ove to another Sector "), std::string::npos);

    terminal.SendKeys("L");
    Expect(terminal, " Pilot Rankings ");
    ExpectPrompt(terminal, " Press a key ... ");
    // The rankings pause twice: this key brings up the list, and the next one returns to the menu.
    terminal.SendKeys(" ");
    Expect(terminal, "    ZANTO QUIRM");
    Expect(terminal, "    The UDC's TOP Pilot is: ZANTO QUIRM");
    ExpectPrompt(terminal, " Press a key ... ");
    terminal.SendKeys(" ");
    ExpectPrompt(terminal, " -->");

    terminal.SendKeys("q");
    ExpectPrompt(terminal, " List Pilot Rankings <Y/n> ");
    terminal.SendKeys("n");
    Expect(terminal, " Thanks for Playing ... ");
    ExpectCleanExit(terminal);
  }
  EXPECT_EQ(ReadFile(Directory / "LASTPLYR.DAT"), "ZANTO QUIRM\r\n");
  EXPECT_EQ(ReadFile(Directory / "NUM_NAME.DAT"), "1\r\n");
  EXPECT_EQ(ReadFile(Directory / "NAMES.DAT"), "ZANTO QUIRM\r\n");
  EXPECT_EQ(ReadFile(Directory / "SCORES.DAT"), "0\r\n");

  // The second run uses the same directory on purpose: it must find the files the first visit
  // left, with LASTPLYR.DAT naming the same pilot. The block above has already closed the first
  // terminal.
  PtyTerminal again(25, 80);
  ASSERT_TRUE(again.Start({ASTROLUX_BINARY}, Directory));
  ExpectPrompt(again, " Press a Key ... ");
  again.SendKeys("x");
  Expect(again, " YOU JUST PLAYED.  GIVE SOMEONE ELSE A CHANCE!");
  ExpectCleanExit(again);
}

// What the README says of /M: a game at the console as SYSTEM MAINT, asking no name and
// reading no drop file, saved and ranked like any other.
TEST_F(LocalGame, TheMaintenanceLogonPlaysAsSystemMaintAndIsRankedAsTheReadmeSays) {
  const std::string readme = ReadFile(fs::path(ASTROLUX_SOURCE_DIR) / "README.md");
  const std::size_t said = readme.find("`/M`, the maintenance logon, plays at the\nconsole as the pilot SYSTEM MAINT");
  ASSERT_NE(said, std::string::npos) << "the README does not say what /M does";
  PtyTerminal terminal(25, 80);
  ASSERT_TRUE(terminal.Start({ASTROLUX_BINARY, "/M"}, Directory));
  ExpectPrompt(terminal, " Press a Key ... ");
  EXPECT_NE(terminal.Row(24).find("SYSTEM MAINT"), std::string::npos) << terminal.ScreenText();
  terminal.SendKeys(" ");
  Expect(terminal, " Welcome SYSTEM MAINT");
  ExpectPrompt(terminal, " -->");
  terminal.SendKeys("q");
  ExpectPrompt(terminal, " List Pilot Rankings <Y/n> ");
  terminal.SendKeys("n");
  ExpectCleanExit(terminal);
  EXPECT_EQ(ReadFile(Directory / "NAMES.DAT"), "SYSTEM MAINT\r\n");
}

}  // namespace

// The outcome of a fight is not fixed, so a game that loses the pilot proves nothing and is played
// again, up to ten times. The first game the pilot survives is judged and ends the test.
TEST_F(LocalGame, APatrolWithAFightThenRepairAndQuitSavesTheScore) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (attempt > 0) {  // the pilot was lost: a new installation, a new game
      // The old directory has to go first, because fs::copy without options reports an error for a
      // file that already exists.
      fs::remove_all(Directory);
      fs::copy(fs::path(ASTROLUX_SOURCE_DIR) / "data", Directory);
    }
    PtyTerminal terminal(25, 80);
    ASSERT_TRUE(terminal.Start({ASTROLUX_BINARY}, Directory));
    PatrolPlayer player{terminal};
    // Bounds the game: the 2000th step that still asks for more fails the test instead of looping
    // for ever.
    int steps = 0;
    while (player.Step()) ASSERT_LT(++steps, 2000) << terminal.ScreenText();
    player.Note(terminal.ScreenText());
    ExpectCleanExit(terminal);
    if (player.Lost) continue;

    ASSERT_TRUE(player.FightWon) << "flew " << player.SectorsFlown << " sectors without a fight won";
    EXPECT_GE(player.SectorsFlown, 3);
    EXPECT_TRUE(player.Repaired || terminal.ScreenText().find("Outa turns!") != std::string::npos);
    EXPECT_TRUE(player.AskedForTactics);
    EXPECT_EQ(ReadFile(Directory / "NAMES.DAT"), "ZANTO QUIRM\r\n");
    // stoi stops at the line end, so "120\r\n" gives 120.
    const int score = std::stoi(ReadFile(Directory / "SCORES.DAT"));
    EXPECT_GE(score, 10) << "at least one enemy destroyed";
    return;
  }
  FAIL() << "the pilot was lost in every one of ten games";
}
