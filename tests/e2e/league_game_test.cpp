// A whole league end to end, as three boards run it: real binkd mailers on loopback (a hub
// and two members, each started by the test on a free port and stopped by its process id),
// a pilot who plays a whole game on each board through the built program, then each
// member's export and poll, the hub's merge, each member's poll and import; and then every
// board's league ranking, in the game and as a bulletin, lists the pilots of all boards with
// their boards, in score order.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "league/league_ranking.h"
#include "tests/support/binkd_mailer.h"
#include "tests/support/league_boards.h"
#include "tests/support/patrol_player.h"
#include "tests/support/pty_terminal.h"

namespace fs = std::filesystem;

namespace {

struct Standing {
  std::string Name, Board;
  int Score = 0;
  friend bool operator==(const Standing&, const Standing&) = default;
};
std::ostream& operator<<(std::ostream& out, const Standing& s) { return out << s.Name << " (" << s.Board << ") " << s.Score; }

// The rows of a league list as the game and the bulletin write them, positions checked.
std::vector<Standing> ListedRows(const std::string& text) {
  static const std::regex row(R"(^ *(\d+)\. (.+?) \.* (\S.*?) +(-?\d+) *[A-Z ]*$)");
  std::vector<Standing> rows;
  for (const std::string& line : Lines(text)) {
    std::smatch m;
    if (!std::regex_match(line, m, row)) continue;
    EXPECT_EQ(std::stoul(m[1]), rows.size() + 1) << line;
    rows.push_back({m[2], m[3], std::stoi(m[4])});
  }
  return rows;
}

class LeagueGame : public TempDirectoryTest<> {
 protected:
  LeagueGame() : TempDirectoryTest("astrolux-league-game"), League(fs::path()) {}
  TestLeague League;

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(TempDirectoryTest::SetUp());
    if (BinkdProgram().empty()) GTEST_SKIP() << "binkd is not installed (scripts/install-deps installs it)";
    League = TestLeague(Directory);
    ASSERT_TRUE(League.Install());
  }

  // A caller plays a whole game on the board: his name and score are saved.
  static void PlayAGame(const LeagueBoard& board, const std::string& pilot) {
    WriteFile(board.Game / "DOOR.SYS", DoorSys("38400", "10", pilot));
    PtyTerminal caller(24, 80);
    ASSERT_NO_FATAL_FAILURE(StartOnStandardIo(caller, {ASTROLUX_BINARY}, board.Game));
    PatrolPlayer player{caller};
    ASSERT_NO_FATAL_FAILURE(FlyToTheEndAndExit(player, caller));
    ASSERT_EQ(ReadFile(board.Game / "NAMES.DAT"), pilot + "\r\n");
  }

  // Another caller looks at the league at the base menu: the list as the game shows it.
  static std::vector<Standing> LeagueInTheGame(const LeagueBoard& board) {
    WriteFile(board.Game / "DOOR.SYS", DoorSys("38400", "10", "JOHN SMITH"));
    PtyTerminal caller(24, 80);
    StartOnStandardIo(caller, {ASTROLUX_BINARY}, board.Game);
    caller.SendKeys(" ");
    EXPECT_TRUE(caller.WaitForPrompt(" --> ")) << caller.ScreenText();
    EXPECT_NE(caller.ScreenText().find(" [U]DC League Rankings "), std::string::npos) << caller.ScreenText();
    caller.SendKeys("u");
    EXPECT_TRUE(caller.WaitForText("League 7, season 1, ranked")) << caller.ScreenText();
    EXPECT_TRUE(caller.WaitForPrompt(" Press a key ... ")) << caller.ScreenText();
    caller.SendKeys(" ");
    EXPECT_TRUE(caller.WaitForText("The League's TOP Pilot is:")) << caller.ScreenText();
    EXPECT_TRUE(caller.WaitForPrompt(" Press a key ... ")) << caller.ScreenText();
    const std::vector<Standing> rows = ListedRows(caller.ScreenText());
    caller.SendKeys(" ");
    EXPECT_TRUE(caller.WaitForPrompt(" --> ")) << caller.ScreenText();
    QuitAtTheBaseMenu(caller, caller);
    return rows;
  }
};

TEST_F(LeagueGame, PilotsOfEveryBoardMeetInTheLeagueRankingInTheGameAndAsABulletin) {
  const std::vector<std::string> pilots = {"HUGO HARDY", "ALICE ARDEN", "CAROL CRANE"};
  std::vector<Standing> expected;
  for (std::size_t i = 0; i < pilots.size(); ++i) {
    const LeagueBoard& board = *League.All()[i];
    ASSERT_NO_FATAL_FAILURE(PlayAGame(board, pilots[i]));
    expected.push_back({pilots[i], board.Name, std::stoi(ReadFile(board.Game / "SCORES.DAT"))});
  }
  // Score order; a tie goes to the board with the lower number (the hub is 1).
  std::stable_sort(expected.begin(), expected.end(), [](const Standing& a, const Standing& b) { return a.Score > b.Score; });

  LeagueMailers mailers(League);
  ASSERT_TRUE(mailers.Hub->Serve());
  for (std::size_t i = 0; i < League.Members.size(); ++i) {
    const CommandResult exported = League.Run(League.Members[i], "--league-export");
    ASSERT_EQ(exported.Exit, 0) << exported.Output;
    ASSERT_TRUE(mailers.Members[i]->Poll(League.Hub));
  }
  ASSERT_EQ(League.Hub.InboundPackets().size(), 2u) << ReadFile(mailers.Hub->LogFile());
  const CommandResult merged = League.Run(League.Hub, "--league-merge");
  ASSERT_EQ(merged.Exit, 0) << merged.Output;
  EXPECT_NE(merged.Output.find("2 snapshots taken, 3 pilots of 3 boards ranked, 2 rankings queued"), std::string::npos)
      << merged.Output;
  for (std::size_t i = 0; i < League.Members.size(); ++i) {
    ASSERT_TRUE(mailers.Members[i]->Poll(League.Hub));
    const CommandResult imported = League.Run(League.Members[i], "--league-import");
    ASSERT_EQ(imported.Exit, 0) << imported.Output;
    EXPECT_NE(imported.Output.find("1 ranking taken"), std::string::npos) << imported.Output;
  }
  mailers.Hub->Stop();

  for (LeagueBoard* board : League.All()) {
    SCOPED_TRACE(board->Name);
    EXPECT_EQ(LeagueInTheGame(*board), expected);
    const CommandResult bulletin = League.Run(*board, "--bulletin=LEAGUE.ASC --league");
    ASSERT_EQ(bulletin.Exit, 0) << bulletin.Output;
    const std::string text = ReadFile(board->Game / "LEAGUE.ASC");
    EXPECT_EQ(ListedRows(text), expected) << text;
    EXPECT_NE(text.find(" League Rankings "), std::string::npos);
    EXPECT_NE(text.find("The League's TOP Pilot is: " + expected[0].Name + " (" + expected[0].Board + ")"), std::string::npos);
  }
}

}  // namespace
