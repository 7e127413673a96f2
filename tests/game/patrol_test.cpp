// The sector patrol, its fights and its events, played by a remote caller with scripted
// random values: the exact bytes the caller receives and what the game keeps.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "session/door_session.h"
#include "game/combat.h"
#include "game/game_state.h"
#include "game/pilot_roster.h"
#include "game/sector_patrol.h"
#include "game/special_encounters.h"
#include "tests/support/test_platform.h"

namespace {


// The prompt and the caller's echoed answer, up to the end of the answer line.
std::string SectorPrompt(const std::string& echo) {
  // The closing colour belongs to the prompt, not to the move: it is sent for refused answers and
  // for the way home too.
  return "\r\n" + LightGreen + " Which Sector (0-Base) 1-100 > " + echo + "\r\n" + LightMagenta;
}
// The turn is spent before anything happens in the sector, so turnsLeft is the count after this
// move: 49 for the first move of 50.
std::string Move(const std::string& echo, int turnsLeft) {
  return SectorPrompt(echo) + "\r\n Turns left: " + std::to_string(turnsLeft) + "\r\n\r\n";
}
const std::string Quiet = " No Kragmoran activity reported in this sector. \r\n";
const std::string BackToBase = SectorPrompt("0") + "\r\n Returning to Brazilia Base ... \r\n";

// The place is text because an event can name a city or a camp instead of a number. The string
// stops at the open question, and the tests add the answer's echo, such as "Nope!".
std::string Report(const std::string& place, int enemies) {
  return " Sector " + place + " reports " + std::to_string(enemies) + " Kragmoran!\r\n\r\n" +
         " Prepare to enagage!! \r\n\r\n" + White + " Tactical Info on Target? <N/y> ";
}

// Shown before each exchange, with the values left by the one before. A fight starts at strength
// 20 per enemy, so two enemies show 40.
std::string Standing(int hitPoints, int strength, int missiles) {
  return Cyan + "\r\n          Your hit points: " + std::to_string(hitPoints) +
         "\r\n  Enemy combined strength: " + std::to_string(strength) +
         "\r\n            Missiles left: " + std::to_string(missiles) + "\r\n" + LightGreen +
         "\r\n  Fire [A] Head Laser \r\n       [B] RL-40 Gun-Pod\r\n       [C] Fire Missiles\r\n\r\n"
         "   --> " + Yellow;
}
// The text gives no damage figure; the 8 points a shot takes show only in the next Standing, as in
// 20, 12, 4.
const std::string HeadLaser =
    "Head Laser\r\n\r\n Your Head Laser burns holes in the Kragmoran mecha.\r\n\r\n";
// Hits are the scripted roll plus one, and each takes one point of strength: a roll of 19 gives 20
// blasts and brings 40 down to 20.
std::string GunPod(int hits) {
  return "Gun-Pod\r\n\r\n You pepper the Kragmoran mecha with " + std::to_string(hits) + " blasts!\r\n\r\n";
}
// Hits are the roll plus one, at 8 damage each: a roll of 4 lands all five missiles for 40. The
// five are spent however few hit.
std::string Barrage(int hits) {
  return "Missiles\r\n\r\n You launch a barrage of 5 missiles at the enemy.\r\n " + std::to_string(hits) +
         " of which hit causing " + std::to_string(8 * hits) + " damage!\r\n\r\n\r\n";
}
const std::string NoMissiles = "Missiles\r\n\r\nNo missiles left!!\r\n\r\n";
// Damage is the number of enemies times the roll plus one: two enemies and a roll of 4 do 10. The
// number is the one the fight began with, whatever strength is left.
std::string EnemyFire(int damage) {
  return " The enemy unleashes a barrage of missile, laser and cannon fire\r\n resulting in " +
         std::to_string(damage) + " points of damage.\r\n\r\n";
}
// The score is the running total after the win, which adds ten points per enemy: one enemy turns 5
// into 15.
std::string Victory(int score) {
  return "\r\n" + LightCyan + " Congrats!!!  You defeated the enemy! \r\n Your score is now: " +
         std::to_string(score) + "\r\n\r\n";
}
std::string Lost(const std::string& how) { return "\r\n" + how + "\r\n\r\n Game over for you! \r\n\r\n"; }
// The caller answers n to the rankings question, so a test that expects this text must leave an n
// for it after the last key of the fight.
const std::string GameOverNoRanking =
    "\r\n" + LightGreen + " Game Over! \r\n\r\n" + White + " List Pilot Rankings <Y/n> " + Yellow +
    "Nope!\r\n\r\n\r\n" + LightGreen + "\r\n Thanks for Playing ... \r\n Call (555) 014-7734 for UPDATES! \r\n";

// Runs SectorPatrol for a remote caller with colour graphics. Tests queue keys and random values
// first, in the order the game will ask for them, then compare what was received. Unless a test
// changes it, the pilot starts with 150 hit points, 20 missiles and 50 turns.
class Patrol : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    ZantoQuirmCalls();
    RemoteSession(3);
  }
  // A new call in a new game directory, for tables of cases inside one test.
  void Fresh() {
    // The old call is closed before its devices are replaced, and SetUp comes last so that the new
    // call runs on the new ones. Files, keys, random values and Game changes for a case must
    // follow Fresh, or they are lost with the old call.
    TearDown();
    clock_ = TestClock{};
    screen_ = TestScreen{};
    speaker_ = TestSpeaker{};
    random_ = TestRandom{};
    line_ = TestLine{};
    SetUp();
  }
  int PlayPatrol() {
    return RunPiece([] { SectorPatrol(); });
  }
  // Holds the score as text with a line end, so a score of 70 reads "70\r\n".
  std::string Saved() const { return File("SCORES.DAT"); }
};

TEST_F(Patrol, SectorAnswersThatAreNotAMoveSpendNoTurn) {
  // Out of range shows the prompt again; 0, an empty line and text go home.
  struct { const char* typed; bool home; } cases[] = {
      {"101\r", false}, {"-5\r", false}, {"1000\r", false}, {"0\r", true}, {"\r", true}, {"abc\r", true}};
  for (const auto& c : cases) {
    Fresh();
    CallerTypes(c.typed);
    // A refused answer brings the prompt back, so the patrol needs a 0 to end.
    if (!c.home) CallerTypes("0\r");
    EXPECT_EQ(PlayPatrol(), 0) << c.typed;
    // Drops the final Enter, which SectorPrompt supplies as the line end.
    std::string echo(c.typed, std::string(c.typed).size() - 1);
    const std::string expected = c.home ? SectorPrompt(echo) + "\r\n Returning to Brazilia Base ... \r\n"
                                        : SectorPrompt(echo) + "\r\n" + BackToBase;
    EXPECT_EQ(CallerReceived(), expected) << c.typed;
    EXPECT_EQ(Game.TurnsLeft, 50) << c.typed;
    // No random value was drawn, so the encounter roll comes only after an accepted sector.
    EXPECT_TRUE(random_.Asked.empty()) << c.typed;
  }
}

TEST_F(Patrol, QuietSectorsAtTheEdgesAndStackedNumbers) {
  // The second line is echoed whole at its prompt, then its numbers answer one prompt each: 100 is
  // flown, 7 is flown from the rest, and 0 goes home.
  CallerTypes("1\r100;7;0\r");
  RandomValues({0, 0, 79, 0, 50, 0});  // three rolls of 80 or less, no enemies each time
  EXPECT_EQ(PlayPatrol(), 0);
  EXPECT_EQ(CallerReceived(), Move("1", 49) + Quiet + Move("100;7;0", 48) + Quiet + Move("7", 47) + Quiet +
                                  SectorPrompt("0") + "\r\n Returning to Brazilia Base ... \r\n");
  // The answer 0 that ends the patrol is stored as the sector too.
  EXPECT_EQ(Game.SectorNumber, 0);
}

// DEL is what most clients send for the Backspace key.
TEST_F(Patrol, ADeleteRubsOutTheLastDigitOfTheSector) {
  // The literal is split because a hex escape takes all hex digits that follow: "\x7f2" would be
  // one character.
  CallerTypes("45\x7f" "2\r0\r");
  RandomValues({0, 0});
  EXPECT_EQ(PlayPatrol(), 0);
  // The rubbed-out 5 stays in the bytes as backspace, space, backspace, though the sector flown is
  // 42.
  EXPECT_EQ(CallerReceived(), Move("45\b \b2", 49) + Quiet + BackToBase);
  EXPECT_EQ(Game.LocationText.Str(), "42");
}

TEST_F(Patrol, TurnsMayRunBelowZeroWithoutEndingThePatrol) {
  // Only quiet sectors follow, and they do not check the turns: the count goes 1, 0, -1. A victory
  // does check them and ends the game.
  Game.TurnsLeft = 1;
  CallerTypes("5\r6\r0\r");
  RandomValues({0, 0, 0, 0});
  EXPECT_EQ(PlayPatrol(), 0);
  EXPECT_EQ(CallerReceived(), Move("5", 0) + Quiet + Move("6", -1) + Quiet + BackToBase);
}

// One fight from the first Standing to the last volley. The parts shared by all cases, such as the
// report, the victory and the way home, are added by the test.
struct FightCase {
  // Lets GoogleTest print a case by its name instead of its raw bytes.
  friend std::ostream& operator<<(std::ostream& out, const FightCase& c) { return out << c.name; }
  const char* name;
  // A key that is no weapon still uses up an exchange, so it needs its place here and a roll for
  // the enemy's fire.
  std::string keys;                   // weapon keys, one per exchange
  // In the order drawn: the gun pod and the missiles take a hit roll before the enemy's roll,
  // while the laser and unknown keys leave only the enemy's.
  std::vector<std::int32_t> random;   // after the encounter roll and the enemy count
  int enemies;
  std::string exchanges;              // what the fight shows
  int hitPointsAfter, missilesAfter, scoreAfter;
};

class Fights : public Patrol, public ::testing::WithParamInterface<FightCase> {};

// Flies to sector 5, declines the tactical info, fights with the case's keys and goes home, so one
// exact string covers the whole call.
TEST_P(Fights, ArePlayedOutAndWon) {
  const FightCase& c = GetParam();
  CallerTypes("5\r");
  CallerTypes("n");
  CallerTypes(c.keys);
  CallerTypes("0\r");
  // The encounter roll 0 counts as 1, well below the 81 that brings an event. The enemy count is
  // used as drawn, with nothing added.
  std::vector<std::int32_t> random = {0, c.enemies};
  random.insert(random.end(), c.random.begin(), c.random.end());
  for (std::int32_t value : random) RandomValues({value});
  EXPECT_EQ(PlayPatrol(), 0);
  EXPECT_EQ(CallerReceived(), Move("5", 49) + Report("5", c.enemies) + "Nope!\r\n\r\n" + c.exchanges +
                                  Victory(c.scoreAfter) + BackToBase);
  EXPECT_EQ(Game.HitPoints, c.hitPointsAfter);
  // Damage is counted up as hit points go down, so the two must add up to the 150 at the start.
  EXPECT_EQ(Game.DamageTaken, 150 - c.hitPointsAfter);
  EXPECT_EQ(Game.Missiles, c.missilesAfter);
  EXPECT_EQ(Game.Score, c.scoreAfter);
}

// The last argument builds test names from the case names, so these must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Weapons, Fights,
    ::testing::Values(
        // One enemy, strength 20: three laser shots; the enemy fires after the last one too.
        FightCase{"HeadLaser", "aAa", {0, 8, 2}, 1,
                  Standing(150, 20, 20) + HeadLaser + EnemyFire(1) + Standing(149, 12, 20) + HeadLaser +
                      EnemyFire(9) + Standing(140, 4, 20) + HeadLaser + EnemyFire(3),
                  137, 20, 10},
        FightCase{"GunPod", "bB", {19, 4, 19, 0}, 2,
                  Standing(150, 40, 20) + GunPod(20) + EnemyFire(10) + Standing(140, 20, 20) + GunPod(20) +
                      EnemyFire(2),
                  138, 20, 20},
        // Unknown keys fire nothing; the enemy fires all the same.
        FightCase{"MissilesAndIdleKeys", "x\rc", {8, 8, 4, 0}, 2,
                  Standing(150, 40, 20) + EnemyFire(18) + Standing(132, 40, 20) + EnemyFire(18) +
                      Standing(114, 40, 20) + Barrage(5) + EnemyFire(2),
                  112, 15, 20}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(Patrol, TheFifthBarrageFindsNoMissiles) {
  // Four enemies, strength 80: four barrages of one hit each, an empty fifth, then six laser
  // shots; the enemy does 4 every time.
  CallerTypes("5\rn");
  // The fifth c fires nothing but costs an exchange, and the enemy answers it.
  CallerTypes("ccccc");
  CallerTypes("aaaaaa");
  CallerTypes("0\r");
  RandomValues({0, 4});
  // A barrage draws twice, for its hits and for the enemy's fire.
  for (int i = 0; i < 4; ++i) RandomValues({0, 0});
  // One draw each for the empty fifth barrage and the six laser shots: only the enemy rolls.
  for (int i = 0; i < 7; ++i) RandomValues({0});
  EXPECT_EQ(PlayPatrol(), 0);
  std::string fight;
  // Four barrages of 8 leave 80 - 32 = 48 strength, which six shots of 8 bring to exactly 0.
  int strength = 80, hp = 150, missiles = 20;
  for (int i = 0; i < 4; ++i, strength -= 8, hp -= 4, missiles -= 5) {
    fight += Standing(hp, strength, missiles) + Barrage(1) + EnemyFire(4);
  }
  fight += Standing(hp, strength, 0) + NoMissiles + EnemyFire(4);
  // The first step takes off the damage of the empty fifth exchange before the laser shots are
  // listed.
  for (hp -= 4; strength > 0; strength -= 8, hp -= 4) fight += Standing(hp, strength, 0) + HeadLaser + EnemyFire(4);
  EXPECT_EQ(CallerReceived(), Move("5", 49) + Report("5", 4) + "Nope!\r\n\r\n" + fight + Victory(40) + BackToBase);
  EXPECT_EQ(Game.Missiles, 0);
  // Eleven exchanges at 4 points each: 150 - 44 = 106.
  EXPECT_EQ(Game.HitPoints, 106);
}

// Like FightCase, but the fight text also holds the closing Lost message, and the start hit points
// are chosen so that the last volley brings them to exactly 0.
struct LossCase {
  friend std::ostream& operator<<(std::ostream& out, const LossCase& c) { return out << c.name; }
  const char* name;
  int hitPoints, enemies;
  std::string keys;
  std::vector<std::int32_t> random;  // after the encounter roll and the enemy count
  std::string fight;
};

class Losses : public Patrol, public ::testing::WithParamInterface<LossCase> {};

// The game ends inside the patrol, so no 0 is typed to go home; the last key declines the
// rankings.
TEST_P(Losses, EndTheGameAndKeepTheScore) {
  const LossCase& c = GetParam();
  Game.HitPoints = c.hitPoints;
  Game.Score = 70;
  CallerTypes("5\rn");
  CallerTypes(c.keys);
  CallerTypes("n");
  RandomValues({0, c.enemies});
  for (std::int32_t value : c.random) RandomValues({value});
  EXPECT_EQ(PlayPatrol(), 0);
  EXPECT_EQ(CallerReceived(), Move("5", 49) + Report("5", c.enemies) + "Nope!\r\n\r\n" + c.fight + GameOverNoRanking);
  // Still 70 in both cases: shooting down the enemy while being destroyed earns no points.
  EXPECT_EQ(Saved(), "70\r\n");
}

// Destroyed loses 2 * 5 = 10 of 10 hit points with the enemy still at 32. BothWasted brings the
// enemy from 20 to 8 to 0 and the pilot from 9 to 8 to 0.
INSTANTIATE_TEST_SUITE_P(
    Ends, Losses,
    ::testing::Values(
        LossCase{"Destroyed", 10, 2, "a", {4},
                 Standing(10, 40, 20) + HeadLaser + EnemyFire(10) + Lost(" You were destroyed by the enemy! ")},
        // The killing shot does not stop the enemy's last volley.
        LossCase{"BothWasted", 9, 1, "ba", {11, 0, 7},
                 Standing(9, 20, 20) + GunPod(12) + EnemyFire(1) + Standing(8, 8, 20) + HeadLaser + EnemyFire(8) +
                     Lost(" You both wasted each other!!")}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(Patrol, AVictoryWithNoTurnsLeftEndsTheGameWithItsPointsSaved) {
  // The move itself spends this last turn, yet the fight is still played out; the turns are
  // checked after the victory.
  Game.TurnsLeft = 1;
  Game.Score = 5;
  CallerTypes("5\rnaaa");
  CallerTypes("n");
  RandomValues({0, 1, 0, 0, 0});
  EXPECT_EQ(PlayPatrol(), 0);
  const std::string& got = CallerReceived();
  const std::string ending = Victory(15) + " Outa turns! \r\n" + GameOverNoRanking;
  // Without this check a short text would make the subtraction below wrap around and substr throw.
  ASSERT_GE(got.size(), ending.size());
  EXPECT_EQ(got.substr(got.size() - ending.size()), ending);
  EXPECT_EQ(Saved(), "15\r\n");
}

TEST_F(Patrol, TacticalInfoShowsThePodPictureOrAskForAnsi) {
  struct { int graphics; const char* shows; } cases[] = {
      {3, "<pod picture>"}, {1, "THIS GAME NEEDS ANSI ENABLED TO PLAY PROPERLY!\r\n"}};
  for (const auto& c : cases) {
    Fresh();
    // Written in both cases, so the caller without ANSI misses the picture because of the graphics
    // setting, not for want of a file.
    WriteFile("POD.ANS", "<pod picture>");
    RemoteSession(c.graphics);
    CallerTypes("5\rY");
    // The space answers the key prompt after the picture, the three shots win against strength 20,
    // and the 0 goes home. The second argument holds the keys back so that the picture does not
    // take them.
    CallerTypes(" aaa0\r", 10);
    RandomValues({0, 1, 0, 0, 0});
    EXPECT_EQ(PlayPatrol(), 0);
    const std::string& got = CallerReceived();
    const auto yes = got.find("Yep!\r\n");
    ASSERT_NE(yes, std::string::npos) << c.graphics;
    // Each search starts where the one before ended, so the order is checked as well: answer,
    // picture or notice, key prompt.
    const auto shown = got.find(c.shows, yes);
    EXPECT_NE(shown, std::string::npos) << c.graphics;
    EXPECT_NE(got.find(" Press a Key ... ", shown), std::string::npos) << c.graphics;
  }
}

TEST_F(Patrol, LaunchPicturesOnlyForAnsiCallers) {
  // Both cases have the picture files, so the empty output at 2 comes from the graphics setting
  // alone.
  for (int graphics : {3, 2}) {
    Fresh();
    WriteFile("R0.ANS", "<R0>");
    WriteFile("R1.ANS", "<R1>");
    RemoteSession(graphics);
    // Time is read from the test clock, so the pause of at least 700 ms is measured without really
    // waiting.
    const auto start = clock_.NowMs;
    EXPECT_EQ(RunPiece([] { ShowLaunchSequence(); }), 0);
    const std::string& got = CallerReceived();
    if (graphics >= 3) {
      const auto r0 = got.find("<R0>");
      EXPECT_NE(r0, std::string::npos);
      EXPECT_NE(got.find("<R1>", r0), std::string::npos);
      EXPECT_GE(clock_.NowMs - start, 700);
    } else {
      EXPECT_EQ(got, "");
    }
  }
}

// --- Events -------------------------------------------------------------------------------

// The encounter roll that brings an event (81 to 100) and the event's number (1 to 7).
std::vector<std::int32_t> EventRolls(int event) { return {80, event - 1}; }

// The call as officer number 1 sends it, counting from 0; the Camp case below must therefore pick
// 1.
const std::string CampCall = [] {
  return "\r\n" + White + " Your radio comes to life. \r\n" + Cyan +
         "\r\n A desperate cry for help comes through! \r\n \"This is Commander Wong of Mariner Re-ed Complex! \r\n"
         " Friendly Kragmoran aren't so friendly anymore. \r\n They're destroying everything in sight.  Help!\" \r\n\r\n" +
         LightGreen + " \"This is LT. QUIRM of UDC Brazilia Base.  I read ya!  Hang on  \r\n I'm on my way! \r\n\r\n" +
         LightMagenta + " You lock in the co-ordinates and head for Mariner Camp. \r\n" + Yellow +
         "\r\n Press a key ... \r\n\r\n";
}();

// One event that leads into a fight, with the event number counted from 1 as EventRolls takes it.
struct PlaceCase {
  friend std::ostream& operator<<(std::ostream& out, const PlaceCase& c) { return out << c.name; }
  const char* name;
  int event;
  std::int32_t pick;  // the city, officer or sector roll
  // When empty, the test checks only the report and what follows it.
  std::string text;   // what the event shows before the report
  std::string place;
};

class EventsBeforeAFight : public Patrol, public ::testing::WithParamInterface<PlaceCase> {};

TEST_P(EventsBeforeAFight, NameTheirPlaceInTheReportAndBringOneEnemyMore) {
  const PlaceCase& c = GetParam();
  // Only the orders show this picture; for the other events the file just lies there.
  WriteFile("HUD2.ANS", "<hud>");
  CallerTypes("42\r");
  CallerTypes(" ", 10);  // after the picture: a key typed during it would be taken by it
  CallerTypes("n");
  // At 8 a shot, 100 strength needs 13 shots, since 12 take only 96. The enemy does 5 after each,
  // 65 in all, so the pilot survives.
  CallerTypes(std::string(13, 'a'));  // five enemies, strength 100
  CallerTypes("0\r");
  for (std::int32_t v : EventRolls(c.event)) RandomValues({v});
  // First the event's own choice, then the enemy count: 4 is drawn and five enemies come, one more
  // than the same roll gives without an event.
  RandomValues({c.pick, 4});
  for (int i = 0; i < 13; ++i) RandomValues({0});
  EXPECT_EQ(PlayPatrol(), 0);
  const std::string& got = CallerReceived();
  const std::string report = Report(c.place, 5) + "Nope!\r\n\r\n" + Standing(150, 100, 20);
  if (!c.text.empty()) {
    const std::string expected = Move("42", 49) + "\r\n" + c.text + report;
    ASSERT_GE(got.size(), expected.size());
    EXPECT_EQ(got.substr(0, expected.size()), expected);
  }
  EXPECT_NE(got.find(report), std::string::npos);
  // Five enemies at ten points each make 50, and the patrol then goes on to its next prompt as
  // after a plain fight.
  EXPECT_NE(got.find(Victory(50) + BackToBase), std::string::npos);
}

// The last name of the drop file reaches the caller as the pilot's name does: control bytes
// become ".", so a name cannot clear the caller's screen or ring his bell.
TEST_F(Patrol, EncountersSendTheLastNamePrintable) {
  const struct {
    const char* Name;
    // The event number less one. SpecialEncounter is called directly, so no encounter roll comes
    // before it.
    std::int32_t Roll;
    const char* Shown;
  } cases[] = {
      {"DistressCall", 1, " \"This is LT. QU.[2JIRM. of UDC"},
      {"Corporal", 3, "  Lt. QU.[2JIRM.!  This is Corp."},
      {"Camp", 4, " \"This is LT. QU.[2JIRM. of UDC"},
      {"Orders", 5, "   LT. QU.[2JIRM..  This is Brazilia Base."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Fresh();
    // Holds an escape sequence that clears the screen and a bell. Only the two control bytes
    // change, so "[2J" stays as harmless text.
    Session.UserLastName = "QU\x1b[2JIRM\x07";
    // The space passes a key prompt and the n declines the info on the target, which the Corporal
    // case asks for.
    CallerTypes(" n");
    CallerHangsUp();  // past the text with the name, the call may end
    RandomValues({c.Roll, 0});
    RunPiece([] { SpecialEncounter(); });
    EXPECT_NE(CallerReceived().find(c.Shown), std::string::npos) << CallerReceived();
    EXPECT_EQ(CallerReceived().find("\x1b[2J"), std::string::npos);
    EXPECT_EQ(CallerReceived().find('\x07'), std::string::npos);
  }
}

// The pilot's chosen sector stays 42 while the place for the report becomes the ordered one, here
// roll 0 plus one.
TEST_F(Patrol, OrdersNameTheirSectorOnlyInTheReport) {
  Game.SectorNumber = 42;
  CallerTypes(" ");
  RandomValues({5, 0});
  EXPECT_EQ(RunPiece([] { EXPECT_EQ(SpecialEncounter(), EncounterEnd::Fight); }), 0);
  EXPECT_EQ(Game.LocationText.Str(), "1");
  EXPECT_EQ(Game.SectorNumber, 42);
}

// The orders come with the head-up display the game ships: picture and text together fit the
// window, so that while the door waits for the caller's key the picture stands whole.
TEST_F(Patrol, TheShippedOrdersPictureAndItsTextFitTheWindow) {
  std::ifstream shipped(std::filesystem::path(ASTROLUX_SOURCE_DIR) / "data" / "HUD2.ANS", std::ios::binary);
  WriteFile("HUD2.ANS", std::string(std::istreambuf_iterator<char>(shipped), std::istreambuf_iterator<char>()));
  std::string topRow;
  // Keeps the top row from the first moment the key prompt stands on row 24. If the prompt lands
  // on another row, topRow stays empty and the test fails too.
  screen_.OnPresent = [&] {
    if (topRow.empty() && ScreenRow(24).find(" Press a key ...") == 0) topRow = ScreenRow(1);
  };
  CallerTypes(" ", 10);  // after the picture: a key typed during it would be taken by it
  RandomValues({5, 0});
  EXPECT_EQ(RunPiece([] { SpecialEncounter(); }), 0);
  EXPECT_NE(topRow.find("UDC"), std::string::npos) << "the picture's first row scrolled away: " << topRow;
}

// Events 2 and 3 are both distress calls; the second takes the last city, roll 5. The orders' roll
// of 76 names sector 77.
INSTANTIATE_TEST_SUITE_P(
    Places, EventsBeforeAFight,
    ::testing::Values(
        PlaceCase{"DistressCall", 2, 0,
                  "\r\n" + White + " Your radio comes to life. \r\n" + Cyan +
                      "\r\n M'aide.  M'aide. \r\n This is NEW-VALLA CITY.  Kragmoran rebels are ... <CRACKLE> \r\n\r\n" +
                      LightGreen +
                      " \"This is LT. QUIRM of UDC Brazilia Base.  I'm on my way!  Hang in there.\" \r\n\r\n" +
                      LightMagenta +
                      " You bank your Skylance hard to the left, and hit your \r\n"
                      " afterburners as you rocket towards  NEW-VALLA CITY\r\n" +
                      Yellow + "\r\n Press a key ... \r\n\r\n",
                  "NEW-VALLA CITY"},
        PlaceCase{"DistressCallLastCity", 3, 5, "", "NEW MUCURI CITY"},
        PlaceCase{"Camp", 5, 1, CampCall, "MARINER CAMP"},
        PlaceCase{"Orders", 7, 76,
                  "\r\n<hud>" + Esc("[0;37m") + Magenta +
                      "\r\n   LT. QUIRM.  This is Brazilia Base.  Kragmoran renegades have been\r\n"
                      "   reported in Sector 77.      Please procede there immediately! \r\n\r\n" +
                      LightGreen + "   Roger Base.  Sector co-ordinates locked in.\r\n" + Yellow +
                      "\r\n Press a key ... \r\n\r\n",
                  "77"}),
    [](const auto& p) { return std::string(p.param.name); });

// Calls the encounter directly, so the first value picks the event (1 a distress call, 4 the camp)
// and the second the row of its table.
TEST_F(Patrol, DistressCallCitiesAndCampOfficersComeFromTheirTables) {
  const char* cities[] = {"NEW-VALLA CITY", "CITY OF NEWPORT", "VANGAARD CITY", "LAS FLORES CITY",
                          "PORTO LAREGA CITY", "NEW MUCURI CITY"};
  for (int i = 0; i < 6; ++i) {
    Fresh();
    CallerTypes(" ");
    RandomValues({1, i});
    EXPECT_EQ(RunPiece([] { EXPECT_EQ(SpecialEncounter(), EncounterEnd::Fight); }), 0);
    EXPECT_EQ(Game.LocationText.Str(), cities[i]);
  }
  const char* officers[] = {"Lt. Vlashik", "Commander Wong", "Lt. Hardison", "Corporal Biggs"};
  for (int i = 0; i < 4; ++i) {
    Fresh();
    CallerTypes(" ");
    RandomValues({4, i});
    EXPECT_EQ(RunPiece([] { EXPECT_EQ(SpecialEncounter(), EncounterEnd::Fight); }), 0);
    EXPECT_NE(CallerReceived().find(std::string(" \"This is ") + officers[i] + " of Mariner Re-ed Complex! \r\n"),
              std::string::npos);
    EXPECT_EQ(Game.LocationText.Str(), "MARINER CAMP");
  }
}

// Stops just before the damage figure, which has its own colour and which each test adds.
const std::string MineStart =
    "\r\n" + White + "\r\n You notice the wreckage of a Skylance Fighter and decide to \r\n"
    " touch down (Configure to Walkform) and investigate. \r\n\r\n"
    " As you set down, your sensors detect a slight shudder of movement \r\n below your mecha ...." +
    LightRed + " BOOM!!!! \r\n\r\n" + LightCyan + " You've just stepped on an AM-1 Anti-Mecha Mine! \r\n\r\n" +
    " Damage report indicates your Skylance has recieved ";

TEST_F(Patrol, AMineThatIsSurvivedEndsTheMoveWithoutAFight) {
  // One point more than the mine's damage of 29 + 5 = 34, so the pilot is left with 1.
  Game.HitPoints = 35;
  CallerTypes("9\r");
  CallerTypes(" ");
  CallerTypes("0\r");
  // Roll 81 brings an event and 0 makes it the mine; no enemy count follows because there is no
  // fight.
  RandomValues({80, 0, 29});  // the most a mine does: 34
  const auto start = clock_.NowMs;
  EXPECT_EQ(PlayPatrol(), 0);
  EXPECT_EQ(CallerReceived(), Move("9", 49) + MineStart + LightBlue + "34" + LightCyan + " points of damage! \r\n" +
                                  "\r\n" + White +
                                  " You quickly configure to Guardian Mode and blast outa there!\r\n\r\n" + Yellow +
                                  " Press a key ...\r\n\r\n" + BackToBase);
  EXPECT_EQ(Game.HitPoints, 1);
  EXPECT_EQ(Game.DamageTaken, 34);
  // The pauses of the mine scene add up to at least 2900 ms on the test clock.
  EXPECT_GE(clock_.NowMs - start, 1000 + 4 * 350 + 500);
}

TEST_F(Patrol, AMineCanDestroyTheFighter) {
  // One hit point less than in the test above: the same 34 points now leave 0, which destroys the
  // fighter.
  Game.HitPoints = 34;
  Game.Score = 40;
  // No key prompt follows the blast here, so the n goes straight to the rankings question.
  CallerTypes("9\rn");
  RandomValues({80, 0, 29});
  EXPECT_EQ(PlayPatrol(), 0);
  EXPECT_EQ(CallerReceived(), Move("9", 49) + MineStart + LightBlue + "34" + LightCyan + " points of damage! \r\n" +
                                  Cyan + "\r\n The resulting damage incinerates your mecha! \r\n"
                                         " You manage to eject just in time!\r\n\r\n" +
                                  GameOverNoRanking);
  EXPECT_EQ(Saved(), "40\r\n");
}

const std::string CorporalCall =
    White + "  Lt. QUIRM!  This is Corp. Zevevad Revodid!  I've been ambushed by \r\n"
    "  hi-tech bandits.  I managed to wax an Excalibur and \r\n"
    "  a \"Dark Knight\" tank, but a beat-up ol' Spartan got \r\n"
    "  the jump on me and plastered my Skylance.  Help!?!\r\n\r\n" +
    LightGreen + "       \"I'm on my way!\" \r\n\r\n" + Yellow + " Press a key ... \r\n\r\n" + LightCyan +
    " Info on target? <y/N> ";
// The arrow is left out because it is sent again after a wrong key, while the menu is not.
const std::string Options = Cyan + "\r\n\r\n Option: \r\n   [A] Strafe with High-Powered Lasers \r\n"
                                   "   [B] Configure Guardian and use RL-40 Gun Pod \r\n\r\n";
const std::string LaserStrafe = LightGreen +
                                "\r\n You drain your lasers as the remaining armor of the Spartan \r\n"
                                " melts away.  Just before your lasers penetrate the Spartan's \r\n"
                                " engine core, it lets off one retaliating volley of missiles.\r\n";
const std::string GuardianBurst = LightGreen +
                                  "\r\n You hit Configuration G and your mecha tumbles through the \r\n"
                                  " air as it goes through its mechamorphisis. \r\n"
                                  " When the transformation is complete, you lock on to the Spartan \r\n"
                                  " with your RL-40 and empty the clip in one continuous bursts. \r\n"
                                  " As the Spartans reactor is about to blow, it releases one final \r\n"
                                  " retaliating volley of missiles. \r\n";
// Each missile that hits costs 8 hit points, with either weapon: five hits take 150 down to 110.
std::string Volley(int hits, int hitPointsLeft) {
  return "\r\n" + Cyan + " You deftly dodge as many as you can, but " + LightCyan + std::to_string(hits) + Cyan +
         " manage to hit home! \r\n\r\n Your Skylance has " + LightCyan + std::to_string(hitPointsLeft) + Cyan +
         " hit points left. \r\n\r\n";
}
const std::string Homecoming = LightMagenta + "\r\n You notice Zevevad over behind some rubble. \r\n\r\n" + White +
                               "Press a key...";
const std::string Thanks = "\r\n" + White + "\r\n  \"Thanks, \" she says as she climbs in the \r\n"
                           "  cock-pit and you return her to the base. \r\n\r\n\r\n" +
                           Yellow + " Press a key ... \r\n";

TEST_F(Patrol, TheRescueBringsThePilotHomeWithAReward) {
  // No info, other keys at the prompt, then the lasers; five hits of 8.
  WriteFile("her.ans", "<her>");
  CallerTypes("3\r");
  // The space passes the call and n declines the info; x, Q and Enter each only bring a new arrow,
  // A fires, and the last space answers the prompt before the picture.
  CallerTypes(" nxQ\rA ");
  CallerTypes(" ", 10);
  // Event roll, rescue, volley and reward. The 4 gives five hits, and the 9 is added to a fixed 50
  // for a score of 59.
  RandomValues({80, 3, 4, 9});
  EXPECT_EQ(PlayPatrol(), 0);
  EXPECT_EQ(CallerReceived(), Move("3", 49) + "\r\n" + CorporalCall + Options + " --> \r\n --> \r\n --> \r\n --> \r\n" +
                                  LaserStrafe + Volley(5, 110) + Homecoming + "<her>" + Esc("[0;37m") + Thanks);
  EXPECT_EQ(Game.Score, 59);
  EXPECT_EQ(Game.HitPoints, 110);
  EXPECT_EQ(Game.DamageTaken, 40);
  EXPECT_EQ(Game.TurnsLeft, 49);  // the trip home costs nothing
}

// The caller without ANSI gets the text version of the Spartan, but a notice in place of the other
// picture.
TEST_F(Patrol, TheRescueShowsTheSpartanEvenWithoutAnsiButNotHerPicture) {
  struct { int graphics; const char* spartan; const char* her; } cases[] = {
      {3, "<spartan in colour>", "<her>"},
      {2, "<spartan in text>", " You really should have ansi graphics enabled, you're missing alot!\r\n"}};
  for (const auto& c : cases) {
    Fresh();
    WriteFile("spartan.ans", "<spartan in colour>");
    WriteFile("spartan.asc", "<spartan in text>");
    WriteFile("her.ans", "<her>");
    RemoteSession(c.graphics);
    CallerTypes("3\r");
    CallerTypes(" y");
    // Held back until the Spartan's picture is over: a key to go on, the gun pod, and a key before
    // the next picture, whose own key comes with the call below.
    CallerTypes(" b ", 10);
    CallerTypes(" ", 10);
    RandomValues({80, 3, 0, 0});
    EXPECT_EQ(PlayPatrol(), 0) << c.graphics;
    const std::string& got = CallerReceived();
    const auto spartan = got.find(c.spartan);
    ASSERT_NE(spartan, std::string::npos) << c.graphics;
    const auto burst = got.find("mechamorphisis", spartan);
    ASSERT_NE(burst, std::string::npos) << c.graphics;
    EXPECT_NE(got.find(c.her, burst), std::string::npos) << c.graphics;
    // Roll 0 means one hit, 8 points; the reward roll 0 leaves the bare 50.
    EXPECT_EQ(Game.HitPoints, 142) << c.graphics;
    EXPECT_EQ(Game.Score, 50) << c.graphics;
  }
}

TEST_F(Patrol, TheSpartansVolleyCanDestroyTheFighter) {
  Game.HitPoints = 40;
  CallerTypes("3\r nA");
  CallerTypes("n");
  // No reward roll is queued, because five hits of 8 use up all 40 hit points and the rescue is
  // not completed. The saved score therefore stays 0.
  RandomValues({80, 3, 4});
  EXPECT_EQ(PlayPatrol(), 0);
  const std::string ending = Volley(5, 0) + "\r\n" + LightMagenta + " Your mecha goes up in a ball of flame! \r\n\r\n" +
                             GameOverNoRanking;
  const std::string& got = CallerReceived();
  ASSERT_GE(got.size(), ending.size());
  EXPECT_EQ(got.substr(got.size() - ending.size()), ending);
  EXPECT_EQ(Saved(), "0\r\n");
}

}  // namespace
