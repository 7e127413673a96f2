// The repair shop's paths, turn by turn.

#include "game/game_state.h"
#include "game/repair_shop.h"
#include "tests/support/test_platform.h"

namespace {

// Plays visits to the repair shop and checks the text sent to the caller together with the turns,
// hit points, missiles and damage left afterwards. A row of the table sets the damage, turns,
// price roll and answer, and the test builds the expected text from that same row. A damaged ship
// gets an offer, and once it is answered the game ends if no turns are left, while an undamaged
// one leaves at once, even with 0 turns. A separate test times the dots on the virtual clock.
struct RepairCase {
  friend std::ostream& operator<<(std::ostream& out, const RepairCase& c) { return out << c.name; }
  const char* name;
  std::int32_t damage, turns;
  int price;         // the roll, 0 to 2, for a price of 2 to 4 turns
  const char* key;   // the answer at " Do it?! [Y/N] "
  // May be negative, since the shop accepts a repair that costs more turns than are left.
  std::int32_t turnsAfter;
  bool repaired, gameOver;
};

class RepairShopPaths : public SessionTest, public ::testing::WithParamInterface<RepairCase> {
 protected:
  static void Visit() { RepairShop(); }
};


TEST_P(RepairShopPaths, RepairAndTurnTest) {
  const RepairCase& c = GetParam();
  RemoteSession(3);
  Game.DamageTaken = c.damage;
  // Full strength is 150, so hit points and damage add up to it before the visit as well as after
  // a repair.
  Game.HitPoints = 150 - c.damage;
  Game.Missiles = 5;
  Game.TurnsLeft = c.turns;
  // The price is rolled for a damaged ship alone, so without damage no random value is queued.
  if (c.damage != 0) RandomValues({c.price});
  CallerTypes(c.key);
  if (c.gameOver) CallerTypes("n");  // at " List Pilot Rankings <Y/n> "
  WriteFile("NUM_NAME.DAT", "0\r\n");
  WriteFile("NAMES.DAT", "");
  WriteFile("SCORES.DAT", "");
  Game.PilotName = "ZANTO QUIRM";
  EXPECT_EQ(RunPiece(Visit), 0);

  const std::string& got = CallerReceived();
  std::string expected = "Repair Shop\r\n\r\n" + Esc("[1;31m") + " The Mecha Repair Shop.\r\n\r\n" + Cyan;
  if (c.damage == 0) {
    expected += " She's in perfect shape! \r\n";
    // The whole output is compared here, which also proves that an undamaged ship gets no price
    // and no question.
    EXPECT_EQ(got, expected);
  } else {
    expected += " Your Skylance has taken " + Esc("[1;36m") + std::to_string(c.damage) + Cyan +
                " damage.\r\n Plus it could use an ammo and missile reload.\r\n\r\n" + Esc("[1;32m") +
                " It'll take " + std::to_string(c.price + 2) + " turns to repair.\r\n You have " +
                std::to_string(c.turns) + " turns left!\r\n\r\n" + Esc("[1;33m") + " Do it?! [Y/N] " +
                Esc("[1;37m");
    expected += c.repaired ? "Yep!    ...\r\n\r\n" + Esc("[1;35m") +
                                 " Ok... shes ready to roll!\r\n Try to keep 'er in one piece this time!\r\n\r\n"
                           : std::string("Nope!\r\n");
    // Follows a yes or a no alike: declining with 0 turns ends the game too.
    if (c.gameOver) expected += "Outa turns!\r\n";
    // Compares just the beginning, because the game over text and the rankings question come after
    // it when the turns run out.
    EXPECT_EQ(got.substr(0, expected.size()), expected);
    EXPECT_EQ(got.find("Game Over") != std::string::npos, c.gameOver);
  }
  // A roll of 2 costs 4 turns, so 3 turns become -1; declining leaves them at 3.
  EXPECT_EQ(Game.TurnsLeft, c.turnsAfter);
  EXPECT_EQ(Game.HitPoints, c.repaired || c.damage == 0 ? 150 : 150 - c.damage);
  // A repair also reloads the missiles, from 5 to 20.
  EXPECT_EQ(Game.Missiles, c.repaired ? 20 : 5);
  EXPECT_EQ(Game.DamageTaken, c.repaired ? 0 : c.damage);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RepairShopPaths,
    ::testing::Values(RepairCase{"NoDamage", 0, 10, 0, "", 10, false, false},
                      RepairCase{"NoDamageNoTurns", 0, 0, 0, "", 0, false, false},
                      RepairCase{"Accept", 35, 20, 1, "y", 17, true, false},
                      RepairCase{"AcceptUpper", 35, 20, 0, "Y", 18, true, false},
                      RepairCase{"DeclineWithEnter", 35, 20, 2, "\r", 20, false, false},
                      RepairCase{"AcceptPastZero", 12, 3, 2, "y", -1, true, true},
                      RepairCase{"DeclineKeepsThree", 12, 3, 2, "n", 3, false, false},
                      RepairCase{"NoTurnsDecline", 12, 0, 0, "n", 0, false, true},
                      RepairCase{"NoTurnsAccept", 12, 0, 0, "y", -2, true, true}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(SessionTest, RepairDotsComeOneEvery350Milliseconds) {
  RemoteSession(3);
  Game.DamageTaken = 5;
  Game.TurnsLeft = 10;
  // The lowest price, 2 of the 10 turns, keeps the game going, so no further key is needed.
  RandomValues({0});
  CallerTypes("y");
  RunPiece(RepairShop);
  const std::int64_t done = clock_.NowMs;
  // Takes off twelve hours, 43200000 ms, as the clock's starting time; the visit must then have
  // lasted at least 4 * 350 = 1400 ms.
  EXPECT_GE(done - 12LL * 3600 * 1000, 4 * 350);
}

}  // namespace
