// The odds of a patrol move with the program's real random generator: many moves played by a
// caller that answers every prompt, each move sorted by what the caller was shown.

#include <cmath>
#include <map>
#include <string>

#include "session/door_session.h"
#include "door/platform/backends.h"
#include "door/platform/random.h"
#include "game/game_state.h"
#include "game/sector_patrol.h"
#include "tests/support/test_platform.h"

namespace {

constexpr int MovesWanted = 10000;
// At namespace scope because the captureless lambda given to RunPiece reads it while the prompt
// handler advances it.
int MovesPlayed = 0;

enum class Found { Quiet, Fight, Mine, Distress, Rescue, Camp, Orders };

// Enemy counts are kept apart because their ranges differ: 0 to 4 without an event, 1 to 5 after
// one.
struct Tally {
  std::map<Found, int> Moves;
  std::map<int, int> EnemiesWithoutEvent;  // 0 for a quiet sector
  std::map<int, int> EnemiesAfterEvent;
};

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The skipped " reports " is nine characters, so "reports 3 Kragmoran!" gives 3; a move without a
// report gives 0.
int ReportedEnemies(const std::string& move) {
  const auto at = move.find(" reports ");
  return at == std::string::npos ? 0 : std::stoi(move.substr(at + 9));
}

// One move's output, from the sector answer to the next prompt.
void Sort(const std::string& move, Tally& tally) {
  // Each marker is a phrase from one event's text; the first one found decides the kind of the
  // move.
  static const std::pair<const char*, Found> Events[] = {{"Anti-Mecha Mine", Found::Mine},
                                                         {"M'aide", Found::Distress},
                                                         {"Zevevad Revodid", Found::Rescue},
                                                         {"A desperate cry", Found::Camp},
                                                         {"Kragmoran renegades have been", Found::Orders}};
  for (const auto& [marker, event] : Events) {
    if (move.find(marker) == std::string::npos) continue;
    ++tally.Moves[event];
    // A mine and a rescue bring no fight; counted here they would add the key 0, which the test
    // forbids.
    if (event != Found::Mine && event != Found::Rescue) ++tally.EnemiesAfterEvent[ReportedEnemies(move)];
    return;
  }
  const int enemies = ReportedEnemies(move);
  ++tally.Moves[enemies == 0 ? Found::Quiet : Found::Fight];
  ++tally.EnemiesWithoutEvent[enemies];
}

// A share within four standard deviations of its binomial expectation.
void ExpectShare(int count, int total, double expected, const char* what) {
  const double share = static_cast<double>(count) / total;
  // For 0.16 of 10000 moves this is 4 * 0.00367, about 0.0147, so 1454 to 1746 quiet sectors pass.
  const double tolerance = 4 * std::sqrt(expected * (1 - expected) / total);
  EXPECT_NEAR(share, expected, tolerance) << what << ": " << count << " of " << total;
}

class PatrolOdds : public SessionTest {};

TEST_F(PatrolOdds, MatchTheGameTables) {
  UseHostBackends();
  // Taken from the host set before the test's screen, clock and speaker replace the rest of it.
  RandomBackend* real = Platform().Random;
  UsePlatformBackends({&screen_, &clock_, &speaker_, real});
  RandomSeed(20261222);
  Session.UserLastName = "QUIRM";
  RemoteSession(1);
  Game.HitPoints = 2'000'000'000;  // never destroyed, never out of turns
  Game.TurnsLeft = 2'000'000'000;

  Tally tally;
  MovesPlayed = 0;
  clock_.WhenStarved = [&] {
    std::string& sent = line_.Sent;
    if (EndsWith(sent, " 1-100 > ")) {
      // The first prompt has no move before it; at later ones the text holds the whole move just
      // ended, and clearing it keeps moves apart.
      if (MovesPlayed > 0) Sort(sent, tally);
      sent.clear();
      // Prompts 1 to 10000 get sector 5; prompt 10001 sorts the last move and gets 0.
      CallerTypes(MovesPlayed < MovesWanted ? "5\r" : "0\r");
      ++MovesPlayed;
    } else {
      CallerTypes(EndsWith(sent, "--> ") ? "a" : "n");  // fire the laser; decline, or any key
    }
  };
  // A rescue ends the patrol early, so patrols are started again until the closing 0 has pushed
  // the count past MovesWanted.
  EXPECT_EQ(RunPiece([] {
              while (MovesPlayed <= MovesWanted) SectorPatrol();
            }),
            0);
  UseHostBackends();

  int events = 0, cameBack = 0, withoutEvent = 0;
  for (const auto& [found, count] : tally.Moves) {
    if (found == Found::Quiet || found == Found::Fight) withoutEvent += count;
    else events += count;
  }
  for (const auto& [enemies, count] : tally.EnemiesAfterEvent) cameBack += count;
  ASSERT_EQ(events + withoutEvent, MovesWanted);

  // Four moves in five have no event, and a fifth of those have no enemies: 0.8 * 0.2 = 0.16
  // quiet, 0.8 * 0.8 = 0.64 fights.
  ExpectShare(tally.Moves[Found::Quiet], MovesWanted, 0.16, "quiet sectors");
  ExpectShare(tally.Moves[Found::Fight], MovesWanted, 0.64, "fights without an event");
  ExpectShare(events, MovesWanted, 0.20, "events");
  // Seven event numbers are equally likely; distress calls and orders own two each, the others
  // one.
  ExpectShare(tally.Moves[Found::Mine], events, 1.0 / 7, "mines");
  ExpectShare(tally.Moves[Found::Distress], events, 2.0 / 7, "distress calls");
  ExpectShare(tally.Moves[Found::Rescue], events, 1.0 / 7, "rescues");
  ExpectShare(tally.Moves[Found::Camp], events, 1.0 / 7, "camps");
  ExpectShare(tally.Moves[Found::Orders], events, 2.0 / 7, "orders");
  for (int enemies = 0; enemies <= 4; ++enemies) {
    ExpectShare(tally.EnemiesWithoutEvent[enemies], withoutEvent, 0.2, "enemy count without an event");
  }
  // Indexing a std::map adds missing keys, but the loop above stops at 4, so key 5 exists only if
  // a move reported five enemies.
  EXPECT_EQ(tally.EnemiesWithoutEvent.count(5), 0u);
  EXPECT_EQ(tally.EnemiesAfterEvent.count(0), 0u) << "an event that comes back always brings a fight";
  for (int enemies = 1; enemies <= 5; ++enemies) {
    ExpectShare(tally.EnemiesAfterEvent[enemies], cameBack, 0.2, "enemy count after an event");
  }
}

}  // namespace
