/*
 * Plays out one fight between the pilot and a sector's enemy group. Combat repeats Exchange until
 * either side's strength is used up; each exchange shows the standing, takes one weapon key,
 * applies that shot and then the enemy's fire. The functions pass almost nothing to each other:
 * they read and change the shared Game state, and Combat judges the outcome from it afterwards. A
 * lost fight, or a win on the last turn, goes to GameOver and does not come back.
 */
#include "game/combat.h"

#include "door/door_console.h"
#include "session/door_session.h"
#include "base/number_text.h"
#include "door/platform/random.h"
#include "game/game_main.h"
#include "game/game_state.h"

namespace {

void ShowStanding() {
  SetForeground(3);
  DoorWriteLine("");
  DoorWrite("          Your hit points: ");
  DoorWriteLine(NumberText(Game.HitPoints));
  DoorWrite("  Enemy combined strength: ");
  DoorWriteLine(NumberText(Game.EnemyStrength));
  DoorWrite("            Missiles left: ");
  DoorWriteLine(NumberText(Game.Missiles));
}

// Returns the key as typed; Exchange accepts both cases. The prompt line is left open for the
// weapon's name, and colour 14 stays on for the texts of the shot and the enemy's fire.
char ChooseWeapon() {
  SetForeground(10);
  DoorWriteLine("");
  DoorWriteLine("  Fire [A] Head Laser ");
  DoorWriteLine("       [B] RL-40 Gun-Pod");
  DoorWriteLine("       [C] Fire Missiles");
  DoorWriteLine("");
  DoorWrite("   --> ");
  const char key = DoorReadKey();
  SetForeground(14);
  return key;
}

void FireHeadLaser() {
  DoorWriteLine("Head Laser");
  DoorWriteLine("");
  DoorWriteLine(" Your Head Laser burns holes in the Kragmoran mecha.");
  Game.EnemyStrength -= 8;
  DoorWriteLine("");
}

void FireGunPod() {
  DoorWriteLine("Gun-Pod");
  DoorWriteLine("");
  // The + 1 turns a result counted from 0 into 1 to 20 hits, each worth one point.
  const std::int32_t hits = Random(20) + 1;
  DoorWrite(" You pepper the Kragmoran mecha with ");
  DoorWrite(NumberText(hits));
  DoorWriteLine(" blasts!");
  Game.EnemyStrength -= hits;
  DoorWriteLine("");
}

void FireMissiles() {
  DoorWriteLine("Missiles");
  // Choosing missiles with none left still costs the exchange, since EnemyFires follows in any
  // case.
  if (Game.Missiles < 1) {
    DoorWriteLine("");
    DoorWriteLine("No missiles left!!");
    DoorWriteLine("");
    return;
  }
  DoorWriteLine("");
  DoorWriteLine(" You launch a barrage of 5 missiles at the enemy.");
  const std::int32_t hits = Random(5) + 1;
  DoorWrite(" ");
  DoorWrite(NumberText(hits));
  DoorWrite(" of which hit ");
  // Each hit counts 8, as much as one Head Laser shot: 3 hits make 24. The barrage costs 5
  // missiles however many hit.
  const std::int32_t damage = 8 * hits;
  Game.EnemyStrength -= damage;
  DoorWrite("causing ");
  DoorWrite(NumberText(damage));
  DoorWriteLine(" damage!");
  Game.Missiles -= 5;
  DoorWriteLine("");
  DoorWriteLine("");
}

// The enemy fires in every exchange, even after a shot that has beaten it.
void EnemyFires() {
  DoorWriteLine(" The enemy unleashes a barrage of missile, laser and cannon fire");
  // One roll serves the whole group: 3 enemies and a roll of 5 make 15 points. The count does not
  // fall during the fight, so a weakened group hits as hard as a fresh one.
  const std::int32_t damage = Game.EnemyCount * (Random(9) + 1);
  Game.DamageTaken += damage;
  DoorWrite(" resulting in ");
  DoorWrite(NumberText(damage));
  DoorWriteLine(" points of damage.");
  DoorWriteLine("");
  Game.HitPoints -= damage;
}

void Exchange() {
  ShowStanding();
  switch (ChooseWeapon()) {
    case 'A': case 'a': FireHeadLaser(); break;
    case 'B': case 'b': FireGunPod(); break;
    case 'C': case 'c': FireMissiles(); break;
    default: break;  // no shot; the enemy still fires
  }
  EnemyFires();
}

[[noreturn]] void Lost(const char* how) {
  DoorWriteLine("");
  DoorWriteLine(how);
  DoorWriteLine("");
  DoorWriteLine(" Game over for you! ");
  DoorWriteLine("");
  GameOver();
}

}  // namespace

void Combat() {
  const DoorPlaceFor fight("fight");
  // The test comes after the exchange, so every fight has at least one.
  do {
    Exchange();
  } while (Game.HitPoints > 0 && Game.EnemyStrength > 0);

  // Lost does not return, so the order sorts the outcomes: the pilot alone beaten, then both, and
  // below these lines the pilot lives and the enemy is beaten.
  if (Game.HitPoints <= 0 && Game.EnemyStrength > 0) Lost(" You were destroyed by the enemy! ");
  if (Game.HitPoints <= 0) Lost(" You both wasted each other!!");
  DoorWriteLine("");
  SetForeground(11);
  DoorWriteLine(" Congrats!!!  You defeated the enemy! ");
  // Added before the turns are checked, so that GameOver saves the score with this win in it: 4
  // enemies bring 40 points.
  Game.Score += 10 * Game.EnemyCount;
  DoorWrite(" Your score is now: ");
  DoorWriteLine(NumberText(Game.Score));
  DoorWriteLine("");
  if (Game.TurnsLeft <= 0) {
    DoorWriteLine(" Outa turns! ");
    GameOver();
  }
}
