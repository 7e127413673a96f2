// The built program in a pseudo-terminal, played through the keys and the screen a local
// sysop has, with a fresh copy of the shipped data files.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/pty_terminal.h"

namespace fs = std::filesystem;

namespace {

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class LocalGame : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "astrolux-e2e-XXXXXX").string();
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
    const TerminalCell status = terminal.Cell(24, 0);
    EXPECT_EQ(status.Background, 4) << "blue, in the terminal's palette order";

    terminal.SendKeys(" ");
    Expect(terminal, " You current score is: 0");
    ExpectPrompt(terminal, " -->");
    EXPECT_NE(terminal.ScreenText().find(" [M]ove to another Sector "), std::string::npos);

    terminal.SendKeys("L");
    Expect(terminal, " Pilot Rankings ");
    ExpectPrompt(terminal, " Press a key ... ");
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

  PtyTerminal again(25, 80);
  ASSERT_TRUE(again.Start({ASTROLUX_BINARY}, Directory));
  ExpectPrompt(again, " Press a Key ... ");
  again.SendKeys("x");
  Expect(again, " YOU JUST PLAYED.  GIVE SOMEONE ELSE A CHANCE!");
  ExpectCleanExit(again);
}

}  // namespace

// A whole patrol as a player would fly it. The game's generator is seeded from the clock, so
// the player answers whatever the game asks; a pilot lost in action starts a fresh game.
struct PatrolPlayer {
  PtyTerminal& Terminal;
  int SectorsFlown = 0;
  bool FightWon = false, Repaired = false, Lost = false, AskedForTactics = false;
  bool WantsRepair = false;  // a fight was won on this patrol: home to the repair shop
  std::size_t AnsweredAt = 0;

  // The prompt the program waits at: the cursor stands right after its text.
  bool WaitingAt(const std::string& prompt) const {
    const std::string row = Terminal.Row(Terminal.CursorRow());
    const std::size_t at = row.rfind(prompt);
    return at != std::string::npos &&
           static_cast<int>(at + prompt.size()) == Terminal.CursorColumn();
  }
  bool RowsAboveHold(const std::string& text, int rows) const {
    for (int r = std::max(0, Terminal.CursorRow() - rows); r < Terminal.CursorRow(); ++r) {
      if (Terminal.Row(r).find(text) != std::string::npos) return true;
    }
    return false;
  }
  void Answer(const std::string& keys) {
    AnsweredAt = Terminal.BytesSeen();
    Terminal.SendKeys(keys);
  }
  static bool Holds(const std::string& screen, const char* text) {
    return screen.find(text) != std::string::npos;
  }
  void Note(const std::string& screen) {
    if (Holds(screen, " Game over for you! ")) Lost = true;
    if (Holds(screen, " Ok... shes ready to roll!") || Holds(screen, " She's in perfect shape! ")) {
      Repaired = Repaired || Holds(screen, " Ok... shes ready to roll!");
      WantsRepair = false;
    }
  }

  // One answer to the prompt that comes next; false when the program ended instead.
  bool Step() {
    static const std::vector<std::string> prompts = {
        " Which Sector (0-Base) 1-100 > ", " Tactical Info on Target? <N/y> ", "   --> ",
        " --> ", " Press a Key ... ", " Press a key ... ", " Press a key ...", " Press a Key ...",
        "Press a key...", " Info on target? <y/N> ", " Do it?! [Y/N] ", " List Pilot Rankings <Y/n> ",
        "Continue,Stop,Non-stop ? "};
    std::string prompt;
    const bool waiting = Terminal.WaitFor([&] {
      if (Terminal.BytesSeen() == AnsweredAt) return false;
      for (const auto& p : prompts) {
        if (WaitingAt(p)) {
          prompt = p;
          return true;
        }
      }
      return false;
    });
    if (!waiting) return false;
    Note(Terminal.ScreenText());
    if (prompt == " Which Sector (0-Base) 1-100 > ") {
      // Each launch clears the screen, so a victory on it belongs to this patrol.
      if (Holds(Terminal.ScreenText(), " Congrats!!!  You defeated the enemy! ")) {
        FightWon = WantsRepair = true;
      }
      const bool homeward = WantsRepair || SectorsFlown >= 40;
      if (!homeward) ++SectorsFlown;
      Answer(homeward ? "0\r" : std::to_string(1 + (SectorsFlown * 37) % 100) + "\r");
    } else if (prompt == " Tactical Info on Target? <N/y> ") {
      Answer(AskedForTactics ? "n" : "y");
      AskedForTactics = true;
    } else if (prompt == "   --> ") {
      Answer("A");
    } else if (prompt == " --> ") {
      // The rescue's options, or the base menu: repair after a fight, fly at least three
      // sectors and win a fight, then quit.
      if (RowsAboveHold(" Option: ", 6)) Answer("B");
      else if (WantsRepair) Answer("R");
      else if (SectorsFlown < 3 || !FightWon) Answer("M");
      else Answer("Q");
    } else if (prompt == " Do it?! [Y/N] ") {
      Answer("y");
    } else if (prompt == " List Pilot Rankings <Y/n> ") {
      Answer("n");
    } else if (prompt == "Continue,Stop,Non-stop ? ") {
      Answer("N");
    } else {
      Answer(" ");
    }
    return true;
  }
};

TEST_F(LocalGame, APatrolWithAFightThenRepairAndQuitSavesTheScore) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (attempt > 0) {  // the pilot was lost: a new installation, a new game
      fs::remove_all(Directory);
      fs::copy(fs::path(ASTROLUX_SOURCE_DIR) / "data", Directory);
    }
    PtyTerminal terminal(25, 80);
    ASSERT_TRUE(terminal.Start({ASTROLUX_BINARY}, Directory));
    PatrolPlayer player{terminal};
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
    const int score = std::stoi(ReadFile(Directory / "SCORES.DAT"));
    EXPECT_GE(score, 10) << "at least one enemy destroyed";
    return;
  }
  FAIL() << "the pilot was lost in every one of ten games";
}
