// What a caller of a league board sees, in a whole call on the test platform: the base
// menu's league line and key, the league ranking as the game shows its own list, and a
// bad LEAGUE.CFG that hides the league and is logged while the call goes on.

#include <string>

#include "session/door_session.h"
#include "game/game_main.h"
#include "league/league_screen.h"
#include "tests/support/test_platform.h"

namespace {

// Plays whole calls with scripted keys and searches the text the caller received. Each test writes
// its settings, and a ranking where it needs one, before Call, because Call runs the session from
// start to end. The fixture installs the league's menu choice and removes it again, so what
// appears in the menu depends on the files a test wrote.
const std::string Key(64, 'a');
const std::string MemberSettings = "LEAGUE 7\r\nADDRESS 21:1/101\r\nNUMBER 2\r\nNAME Starbase Two\r\nHUB 21:1/100\r\nHUBKEY " + Key +
                                   "\r\nOUTBOUND out\r\nINBOUND in\r\nSECRETKEY board.key\r\n";

// Thirty pilots of three boards, the third stale, and one of this board's own beyond the
// top pilots.
std::string Ranking() {
  // The figure after a board's number is its stale flag, set for board 3, whose pilots are then
  // shown with an asterisk. MADE 1800000000 is the 2027-01-15 08:00 UTC of the heading.
  std::string text = "LEAGUE 7\r\nSEASON 2\r\nMADE 1800000000\r\n"
                     "BOARD 1 0 1800000000 The Hub\r\nBOARD 2 0 1799990000 Starbase Two\r\nBOARD 3 1 1799000000 Third Moon\r\n";
  // Pilot i belongs to board 1 + i % 3 and scores 9000 - 250 * i: pilot 1 is of board 2 with 8750,
  // pilot 2 of board 3 with 8500, pilot 30 of board 1 with 1500.
  for (int i = 1; i <= 30; ++i) {
    text += "ROW " + std::to_string(i) + " " + std::to_string(1 + i % 3) + " " + std::to_string(9000 - 250 * i) + " PILOT " +
            std::to_string(i) + "\r\n";
  }
  return text + "ROW 140 2 -12 ZANTO QUIRM\r\n";
}

// The menu is held in two parts because the league's line goes between them. Menu directly
// followed by Quit proves that no line was added.
const std::string Menu = LightCyan + "\r\n UDC Brazilia Base. \r\n\r\n" + Cyan +
                         " [I]nstructions \r\n [R]epair/Supply Mecha \r\n [M]ove to another Sector \r\n [L]ist All Pilots \r\n";
const std::string Quit = " [Q]uit Game \r\n\r\n";

class LeagueScreen : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    UseLeagueMenuChoice();
    WriteFile("LASTPLYR.DAT", "");
    WriteFile("NUM_NAME.DAT", "0\r\n");
    WriteFile("NAMES.DAT", "");
    WriteFile("SCORES.DAT", "");
    std::filesystem::create_directories(Directory() / "league");
  }
  void TearDown() override {
    // The choice source outlives the fixture unless it is cleared, and a later test in the same
    // process would find the league's line in its menu.
    SetExtraMenuChoiceSource(nullptr);
    SessionTest::TearDown();
  }
  // A call that presses the keys at the base menu, then quits without the rankings.
  std::string Call(const std::string& keys) {
    // All keys are given before the call begins, since RunPiece returns when the call has ended.
    // The q and n must come last, so keys must answer every pause they cause themselves.
    CallerTypes("\r");
    CallerTypes(keys);
    CallerTypes("qn");
    RemoteCallBegins();
    EXPECT_EQ(RunPiece(PlayCall), 0);
    return CallerReceived();
  }
};

TEST_F(LeagueScreen, TheMenuGetsOneLineAndTheKeyShowsTheLeaguesList) {
  WriteFile("LEAGUE.CFG", MemberSettings);
  WriteFile("league/RANKING.DAT", Ranking());
  // The spaces answer the pauses of a list longer than one page; a pause left over would take the
  // q meant for the menu.
  const std::string sent = Call("u     ");
  EXPECT_NE(sent.find(Menu + " [U]DC League Rankings \r\n" + Quit), std::string::npos) << sent;
  EXPECT_NE(sent.find(" --> " + Yellow + "League\r\n\r\n" + White + " League Rankings \r\n" + LightGreen +
                      " --------------- \r\n" + Cyan + "\r\n League 7, season 2, ranked 2027-01-15 08:00 UTC \r\n"),
            std::string::npos)
      << sent;
  EXPECT_NE(sent.find("\r\n   1. PILOT 1 ...................... Starbase Two           8750 SKYLANCE ACE\r\n"
                      "   2. PILOT 2 ...................... Third Moon*            8500 SKYLANCE ACE\r\n"),
            std::string::npos)
      << sent;
  // The line of dots stands for the gap between positions 30 and 140.
  EXPECT_NE(sent.find("\r\n  30. PILOT 30 ..................... The Hub                1500 REGULAR\r\n     ...\r\n"
                      " 140. ZANTO QUIRM .................. Starbase Two            -12 \r\n"),
            std::string::npos)
      << sent;
  EXPECT_NE(sent.find(" * that board has sent no scores for a while"), std::string::npos);
  EXPECT_NE(sent.find("    The League's TOP Pilot is: " + LightGreen + "PILOT 1 (Starbase Two)\r\n"), std::string::npos);
  EXPECT_NE(sent.find("<More>"), std::string::npos) << "more than ten pilots are paged";
  EXPECT_EQ(File("SCORES.DAT"), "0\r\n") << "the league touches no score file";
}

TEST_F(LeagueScreen, LowerAndUpperKeyAlikeAndNoRankingYetIsSaid) {
  WriteFile("LEAGUE.CFG", MemberSettings);
  const std::string sent = Call("U u ");
  std::size_t count = 0;
  // Counts each showing of the message; stepping at forward by one keeps the search from finding
  // the same one again. Two showings mean that both U and u were taken.
  for (std::size_t at = 0; (at = sent.find(" No league ranking has come from the hub yet. ", at)) != std::string::npos; ++at) ++count;
  EXPECT_EQ(count, 2u) << sent;
}

TEST_F(LeagueScreen, ABadLeagueCfgHidesTheLeagueAndIsLogged) {
  WriteFile("LEAGUE.CFG", MemberSettings + "COLOUR blue\r\n");
  // A good ranking is in place, so only the bad settings line can be what hides the league.
  WriteFile("league/RANKING.DAT", Ranking());
  const std::string sent = Call("u");
  EXPECT_NE(sent.find(Menu + Quit), std::string::npos) << "the game's own menu";
  EXPECT_EQ(sent.find("League"), std::string::npos);
  EXPECT_NE(File("league/LEAGUE.LOG").find("the league is hidden from callers: LEAGUE.CFG line 10: unknown keyword COLOUR"),
            std::string::npos)
      << File("league/LEAGUE.LOG");
  EXPECT_NE(sent.find(" Thanks for Playing ... "), std::string::npos) << "the call goes on";
}

}  // namespace
