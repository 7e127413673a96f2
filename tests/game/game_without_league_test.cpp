// Without LEAGUE.CFG a board's callers get the very bytes they got before the league was
// built: a whole game (title, instructions, the repair shop, the rankings, patrols with
// their fights and encounters, the rankings at the end) on a fixed seed, against the
// transcript the game sent before the league existed (tests/game/fixtures).

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "session/door_session.h"
#include "door/platform/backends.h"
#include "door/platform/process.h"
#include "door/platform/random.h"
#include "game/game_main.h"
#include "league/league_screen.h"
#include "tests/support/test_platform.h"

namespace {

const std::filesystem::path Transcript =
    std::filesystem::path(ASTROLUX_SOURCE_DIR) / "tests/game/fixtures/whole_game_without_league.bin";

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

class GameWithoutLeague : public SessionTest {
 protected:
  void TearDown() override {
    SetExtraMenuChoiceSource(nullptr);
    SessionTest::TearDown();
  }

  // Plays the game to its end, answering every prompt as it comes; gives what was sent.
  std::string PlayWholeGame() {
    for (const char* picture : {"R0.ANS", "R1.ANS", "POD.ANS", "HUD2.ANS", "her.ans", "spartan.ans", "spartan.asc"}) {
      std::filesystem::copy_file(std::filesystem::path(ASTROLUX_SOURCE_DIR) / "data" / picture, Directory() / picture);
    }
    WriteFile("LASTPLYR.DAT", "");
    WriteFile("NUM_NAME.DAT", "2\r\n");
    WriteFile("NAMES.DAT", "OLD TIMER\r\nZANTO QUIRM\r\n");
    WriteFile("SCORES.DAT", "2500\r\n40\r\n");
    UsePlatformBackends({&screen_, &clock_, &speaker_, HostRandom()});
    RandomSeed(9);
    RemoteCallBegins();
    int menus = 0, sectors = 0, answers = 0;
    clock_.WhenStarved = [&] {
      const std::string& sent = line_.Sent;
      if (++answers > 2000) {
        ADD_FAILURE() << "the game asks without end:\n" << sent.substr(sent.size() - 400);
        CallerHangsUp();
      } else if (EndsWith(sent, " --> ") && sent.find(" [Q]uit Game ", sent.size() - 200) != std::string::npos) {
        // Instructions, repair, rankings, a key the menu ignores, then patrols until the
        // pilot has flown 12 sectors, then quit.
        static constexpr const char* Choices[] = {"i", "r", "l", "u", "m"};
        CallerTypes(menus < 5 ? Choices[menus] : sectors < 12 ? "m" : "q");
        ++menus;
      } else if (EndsWith(sent, " 1-100 > ")) {
        CallerTypes(sectors % 4 == 3 ? "0\r" : std::to_string(7 + 13 * sectors) + "\r");
        ++sectors;
      } else if (EndsWith(sent, "   --> ")) {
        CallerTypes(sectors % 2 == 0 ? "b" : "a");
      } else if (EndsWith(sent, " List Pilot Rankings <Y/n> ")) {
        CallerTypes("y");
      } else {
        CallerTypes(EndsWith(sent, "<N/y> ") ? "y" : "\r");
      }
    };
    EXPECT_EQ(RunPiece(PlayCall), 0);
    UsePlatformBackends({&screen_, &clock_, &speaker_, &random_});
    return line_.Sent;
  }

  static RandomBackend* HostRandom() {
    UseHostBackends();
    return Platform().Random;
  }
};

TEST_F(GameWithoutLeague, SendsTheCallerTheBytesOfBefore) {
  UseLeagueMenuChoice();  // as the program runs: the league is asked, and finds no LEAGUE.CFG
  const std::string sent = PlayWholeGame();
  if (!GetEnvironment("ASTROLUX_RECORD_TRANSCRIPT").empty()) std::ofstream(Transcript, std::ios::binary) << sent;
  std::ifstream in(Transcript, std::ios::binary);
  const std::string before{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_FALSE(before.empty()) << Transcript;
  EXPECT_NE(sent.find(" Game Over! "), std::string::npos) << "the game was played to its end";
  std::size_t at = 0;
  while (at < sent.size() && at < before.size() && sent[at] == before[at]) ++at;
  EXPECT_EQ(sent.size(), before.size());
  EXPECT_EQ(at, before.size()) << "first difference at byte " << at << ":\n"
                               << sent.substr(at > 200 ? at - 200 : 0, 400);
}

}  // namespace
