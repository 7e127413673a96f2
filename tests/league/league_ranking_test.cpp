// The hub's ranking from the boards' snapshots: league scores from the season's start, the
// order of ties, the stale and drop limits at their edges, and what each member is sent.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "league/league_ranking.h"

namespace {

// Feeds hand-made board standings to BuildRanking with a fixed time, then checks the order, the
// limits and the part RankingFor picks out for one member. Rows are flattened to text so that a
// whole ranking compares at once.
constexpr std::int64_t Now = 1'800'000'000, Day = 86400;

// With no start scores given, a pilot's score counts whole.
BoardStanding Board(int number, std::vector<SnapshotPilot> pilots, std::int64_t made = Now,
                    std::vector<SnapshotPilot> start = {}) {
  return {number, "Board " + std::to_string(number), {1, made, 1, std::move(pilots)}, std::move(start)};
}

std::vector<std::string> Rows(const LeagueRanking& ranking) {
  std::vector<std::string> rows;
  for (const RankingRow& row : ranking.Rows) {
    rows.push_back(std::to_string(row.Position) + " " + std::to_string(row.Board) + " " + row.Name + " " +
                   std::to_string(row.Score));
  }
  return rows;
}

TEST(LeagueRanking, ScoresCountFromTheSeasonsStartAndTiesGoByBoardThenRoster) {
  // ANN of board 2 gets 500 - 100 = 400 and BEN 900 - 900 = 0, while DEE's 50 is below her start
  // of 3000 and stays 50. Three pilots tie at 400: board 1 comes first, CY before ANN as in its
  // roster, then board 2. Tied pilots still get positions of their own, and the two ANNs stay
  // separate.
  const LeagueRanking ranking = BuildRanking(
      {Board(2, {{"ANN", 500}, {"BEN", 900}}, Now, {{"ANN", 100}, {"BEN", 900}}),
       Board(1, {{"CY", 400}, {"ANN", 400}}),
       // A board whose own rankings were emptied since: a score below its start counts whole.
       Board(3, {{"DEE", 50}, {"EVE", 0}}, Now, {{"DEE", 3000}})},
      Now, 7, 30);
  EXPECT_EQ(Rows(ranking), (std::vector<std::string>{"1 1 CY 400", "2 1 ANN 400", "3 2 ANN 400", "4 3 DEE 50",
                                                     "5 2 BEN 0", "6 3 EVE 0"}));
  ASSERT_EQ(ranking.Boards.size(), 3u);
  EXPECT_EQ(ranking.Boards[0].Number, 1) << "boards in number order";
}

TEST(LeagueRanking, ABoardIsStaleAfterTheStaleLimitAndDroppedAfterTheDropLimit) {
  struct Case {
    std::int64_t Silent;
    bool Listed, Stale;
  } cases[] = {{7 * Day, true, false}, {7 * Day + 1, true, true}, {30 * Day, true, true}, {30 * Day + 1, false, false}};
  for (const Case& c : cases) {
    // Board 1 is heard from at Now and stays listed, so a dropped board 2 leaves one board and one
    // row.
    const LeagueRanking ranking = BuildRanking({Board(1, {{"HUB", 1}}), Board(2, {{"GONE", 9}}, Now - c.Silent)}, Now, 7, 30);
    SCOPED_TRACE(c.Silent);
    ASSERT_EQ(ranking.Boards.size(), c.Listed ? 2u : 1u);
    EXPECT_EQ(ranking.Rows.size(), c.Listed ? 2u : 1u);
    if (c.Listed) {
      EXPECT_EQ(ranking.Boards[1].Stale, c.Stale);
    }
  }
}

TEST(LeagueRanking, AMemberIsSentTheTopHundredAndItsOwnPilots) {
  std::vector<SnapshotPilot> many, few;
  for (int i = 0; i < 150; ++i) many.push_back({"P" + std::to_string(i), static_cast<std::int16_t>(1000 - i)});
  for (int i = 0; i < 3; ++i) few.push_back({"Q" + std::to_string(i), static_cast<std::int16_t>(i)});
  // Board 1's scores run from 1000 down to 851 and board 2's from 2 down to 0, so board 2 holds
  // positions 151 to 153.
  const LeagueRanking whole = BuildRanking({Board(1, many), Board(2, few)}, Now, 7, 30);
  const LeagueRanking sent = RankingFor(whole, 2);
  // The top 100 plus board 2's three pilots make 103, and those three keep their positions from
  // the whole ranking. Board 1 gets 150, as its pilots within the top 100 are not sent twice.
  ASSERT_EQ(sent.Rows.size(), 103u);
  EXPECT_EQ(sent.Rows[99].Position, 100u);
  EXPECT_EQ(sent.Rows[100].Position, 151u);
  EXPECT_EQ(sent.Rows[100].Name, "Q2");
  EXPECT_EQ(RankingFor(whole, 1).Rows.size(), 150u);
}

}  // namespace
