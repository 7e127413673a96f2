/*
 * Plays one scripted event in the middle of a patrol move and tells the move how to go on.
 * SpecialEncounter rolls which script runs; the scripts print their story, pause for keys and
 * change the shared Game state as they go. Those that lead to a fight leave their place in
 * Game.LocationText and return Fight, so that the move counts the enemies and reports them there.
 * The mine and the rescue settle their damage here, through TakeDamage, and never reach the move's
 * own fight.
 */
#include "game/special_encounters.h"

#include <array>

#include "door/display_file.h"
#include "door/door_console.h"
#include "session/door_session.h"
#include "base/number_text.h"
#include "door/platform/clock.h"
#include "door/platform/random.h"
#include "game/game_main.h"
#include "game/game_state.h"

namespace {

// DistressCall picks from this list with Random(6), and CampUnderAttack from the next one with
// Random(4). Those bounds are written out there, so a longer list needs a higher bound for its new
// entries to turn up, and a shorter list a lower one to stay inside the array.
constexpr std::array<const char*, 6> DistressCities = {
    "NEW-VALLA CITY",  "CITY OF NEWPORT",   "VANGAARD CITY",
    "LAS FLORES CITY", "PORTO LAREGA CITY", "NEW MUCURI CITY"};
constexpr std::array<const char*, 4> CampOfficers = {"Lt. Vlashik", "Commander Wong", "Lt. Hardison",
                                                     "Corporal Biggs"};

bool CallerHasAnsi() { return Session.GraphicsLevel >= 3; }

// Yellow, from wherever the script has set it.
void PressAKey() {
  DoorWrite(" Press a key ... ");
  DoorReadKey();
  DoorWriteLine("");
  DoorWriteLine("");
}

// Damage from an event: it also counts for the repair shop.
void TakeDamage(std::int32_t damage) {
  // The two counters move together: a hit of 12 takes 12 hit points and adds 12 to the damage that
  // makes the repair shop offer its work. Hit points are not stopped at zero, so callers test for
  // zero or less.
  Game.HitPoints -= damage;
  Game.DamageTaken += damage;
}

// The move ends here without a fight, though its turn is already spent. LocationText can stay as
// it is, since no sector report follows.
EncounterEnd Mine() {
  SetForeground(15);
  DoorWriteLine("");
  DoorWriteLine(" You notice the wreckage of a Skylance Fighter and decide to ");
  DoorWriteLine(" touch down (Configure to Walkform) and investigate. ");
  DoorWriteLine("");
  Delay(1000);
  DoorWriteLine(" As you set down, your sensors detect a slight shudder of movement ");
  DoorWrite(" below your mecha ");
  for (int i = 0; i < 4; ++i) {
    Delay(350);
    DoorWrite(".");
  }
  SetForeground(12);
  DoorWriteLine(" BOOM!!!! ");
  DoorWriteLine("");
  SetForeground(11);
  DoorWriteLine(" You've just stepped on an AM-1 Anti-Mecha Mine! ");
  DoorWriteLine("");
  Delay(500);
  DoorWrite(" Damage report indicates your Skylance has recieved ");
  // 5 to 34 points, kept in a variable because the same figure is both taken off and printed.
  const std::int32_t damage = Random(30) + 5;
  TakeDamage(damage);
  SetForeground(9);
  DoorWrite(NumberText(damage));
  SetForeground(11);
  DoorWriteLine(" points of damage! ");
  // The hit can overshoot: 20 hit points less 34 leave -14.
  if (Game.HitPoints <= 0) {
    SetForeground(3);
    DoorWriteLine("");
    DoorWriteLine(" The resulting damage incinerates your mecha! ");
    DoorWriteLine(" You manage to eject just in time!");
    DoorWriteLine("");
    GameOver();
  }
  DoorWriteLine("");
  SetForeground(15);
  DoorWriteLine(" You quickly configure to Guardian Mode and blast outa there!");
  DoorWriteLine("");
  SetForeground(14);
  DoorWrite(" Press a key ...");
  DoorReadKey();
  DoorWriteLine("");
  DoorWriteLine("");
  return EncounterEnd::NextPrompt;
}

EncounterEnd DistressCall() {
  // Random(6) gives 0 to 5, the six positions of the list. The city is picked once, so that the
  // radio call, the flight and the later sector report all name the same one.
  const char* city = DistressCities[static_cast<std::size_t>(Random(6))];
  DoorWriteLine("");
  SetForeground(15);
  DoorWriteLine(" Your radio comes to life. ");
  SetForeground(3);
  DoorWriteLine("");
  DoorWriteLine(" M'aide.  M'aide. ");
  DoorWrite(" This is ");
  DoorWrite(city);
  DoorWriteLine(".  Kragmoran rebels are ... <CRACKLE> ");
  DoorWriteLine("");
  SetForeground(10);
  DoorWrite(" \"This is LT. ");
  DoorWrite(CallerLastName());
  DoorWriteLine(" of UDC Brazilia Base.  I'm on my way!  Hang in there.\" ");
  DoorWriteLine("");
  SetForeground(13);
  DoorWriteLine(" You bank your Skylance hard to the left, and hit your ");
  DoorWrite(" afterburners as you rocket towards  ");
  DoorWriteLine(city);
  SetForeground(14);
  DoorWriteLine("");
  PressAKey();
  // Replaces the sector number that the move had put here, so the report reads "Sector LAS FLORES
  // CITY reports ...". Game.SectorNumber keeps what the pilot typed.
  Game.LocationText = city;
  return EncounterEnd::Fight;
}

void CorporalCallsForHelp() {
  SetForeground(15);
  DoorWrite("  Lt. ");
  DoorWrite(CallerLastName());
  DoorWriteLine("!  This is Corp. Zevevad Revodid!  I've been ambushed by ");
  DoorWriteLine("  hi-tech bandits.  I managed to wax an Excalibur and ");
  DoorWriteLine("  a \"Dark Knight\" tank, but a beat-up ol' Spartan got ");
  DoorWriteLine("  the jump on me and plastered my Skylance.  Help!?!");
  DoorWriteLine("");
  SetForeground(10);
  DoorWriteLine("       \"I'm on my way!\" ");
  DoorWriteLine("");
  SetForeground(14);
  PressAKey();
}

void OfferInfoOnSpartan() {
  SetForeground(11);
  DoorWrite(" Info on target? <y/N> ");
  const char key = DoorReadKey();
  // Enter or any other key counts as no, as the capital N in the prompt says.
  if (key != 'y' && key != 'Y') return;
  // Callers without ANSI get a plain text picture here, where other scenes print a remark instead.
  DisplayFile(CallerHasAnsi() ? "spartan.ans" : "spartan.asc");
  SetForeground(14);
  DoorWrite(" Press a key ... ");
  DoorReadKey();
}

char ChooseAttack() {
  SetForeground(3);
  DoorWriteLine("");
  DoorWriteLine("");
  DoorWriteLine(" Option: ");
  DoorWriteLine("   [A] Strafe with High-Powered Lasers ");
  DoorWriteLine("   [B] Configure Guardian and use RL-40 Gun Pod ");
  DoorWriteLine("");
  // Asks again until A or B comes, in either case. DescribeAttack relies on this, as it takes
  // whatever is not an A for a B.
  for (;;) {
    DoorWrite(" --> ");
    const char key = DoorReadKey();
    DoorWriteLine("");
    if (key == 'A' || key == 'a' || key == 'B' || key == 'b') return key;
  }
}

// The choice changes the story only: neither branch touches the Game state, and the volley that
// follows is rolled the same way for both.
void DescribeAttack(char key) {
  SetForeground(10);
  DoorWriteLine("");
  if (key == 'A' || key == 'a') {
    DoorWriteLine(" You drain your lasers as the remaining armor of the Spartan ");
    DoorWriteLine(" melts away.  Just before your lasers penetrate the Spartan's ");
    DoorWriteLine(" engine core, it lets off one retaliating volley of missiles.");
    return;
  }
  DoorWriteLine(" You hit Configuration G and your mecha tumbles through the ");
  DoorWriteLine(" air as it goes through its mechamorphisis. ");
  DoorWriteLine(" When the transformation is complete, you lock on to the Spartan ");
  DoorWriteLine(" with your RL-40 and empty the clip in one continuous bursts. ");
  DoorWriteLine(" As the Spartans reactor is about to blow, it releases one final ");
  DoorWriteLine(" retaliating volley of missiles. ");
}

void TakeSpartanVolley() {
  DoorWriteLine("");
  SetForeground(3);
  DoorWrite(" You deftly dodge as many as you can, but ");
  // One to five missiles hit, at 8 points each, so the volley costs 8 to 40 hit points; 3 hits
  // cost 24.
  const std::int32_t hits = Random(5) + 1;
  SetForeground(11);
  DoorWrite(NumberText(hits));
  SetForeground(3);
  DoorWriteLine(" manage to hit home! ");
  TakeDamage(8 * hits);
  DoorWriteLine("");
  DoorWrite(" Your Skylance has ");
  SetForeground(11);
  // Read after TakeDamage, so it shows what is left, which can be zero or a negative number when
  // the volley destroys the fighter.
  DoorWrite(NumberText(Game.HitPoints));
  SetForeground(3);
  DoorWriteLine(" hit points left. ");
  DoorWriteLine("");
  if (Game.HitPoints <= 0) {
    DoorWriteLine("");
    SetForeground(13);
    DoorWriteLine(" Your mecha goes up in a ball of flame! ");
    DoorWriteLine("");
    GameOver();
  }
}

void FlyCorporalHome() {
  SetForeground(13);
  DoorWriteLine("");
  DoorWriteLine(" You notice Zevevad over behind some rubble. ");
  DoorWriteLine("");
  SetForeground(15);
  DoorWrite("Press a key...");
  DoorReadKey();
  if (CallerHasAnsi()) DisplayFile("her.ans");
  else DoorWriteLine(" You really should have ansi graphics enabled, you're missing alot!");
  DoorWriteLine("");
  SetForeground(15);
  DoorWriteLine("");
  DoorWriteLine("  \"Thanks, \" she says as she climbs in the ");
  DoorWriteLine("  cock-pit and you return her to the base. ");
  DoorWriteLine("");
  DoorWriteLine("");
  SetForeground(14);
  DoorWrite(" Press a key ... ");
  DoorReadKey();
  DoorWriteLine("");
}

EncounterEnd AmbushedCorporal() {
  CorporalCallsForHelp();
  OfferInfoOnSpartan();
  // ChooseAttack runs first, as the argument, and its key picks the text. The volley must come
  // before the flight home and the reward, since it can destroy the fighter.
  DescribeAttack(ChooseAttack());
  TakeSpartanVolley();
  FlyCorporalHome();
  // The rescue is worth 50 to 59 points. They are added here because the move goes straight back
  // to base and no combat follows.
  Game.Score += 50 + Random(10);
  return EncounterEnd::BackToBase;
}

EncounterEnd CampUnderAttack() {
  const char* officer = CampOfficers[static_cast<std::size_t>(Random(4))];
  DoorWriteLine("");
  SetForeground(15);
  DoorWriteLine(" Your radio comes to life. ");
  SetForeground(3);
  DoorWriteLine("");
  DoorWriteLine(" A desperate cry for help comes through! ");
  // The std::string around the first part is needed: the officer is a plain character pointer, and
  // two of those cannot be joined with a plus.
  DoorWriteLine(std::string(" \"This is ") + officer + " of Mariner Re-ed Complex! ");
  DoorWriteLine(" Friendly Kragmoran aren't so friendly anymore. ");
  DoorWriteLine(" They're destroying everything in sight.  Help!\" ");
  DoorWriteLine("");
  SetForeground(10);
  DoorWrite(" \"This is LT. ");
  DoorWrite(CallerLastName());
  DoorWriteLine(" of UDC Brazilia Base.  I read ya!  Hang on  ");
  DoorWriteLine(" I'm on my way! ");
  DoorWriteLine("");
  SetForeground(13);
  DoorWriteLine(" You lock in the co-ordinates and head for Mariner Camp. ");
  SetForeground(14);
  DoorWriteLine("");
  PressAKey();
  // Stands in for the sector number in the report, as the city does in DistressCall.
  Game.LocationText = "MARINER CAMP";
  return EncounterEnd::Fight;
}

EncounterEnd OrdersFromBase() {
  // A fresh sector from 1 to 100, which can by chance be the one the pilot typed. Being sent there
  // takes no further turn.
  const std::int32_t sector = Random(100) + 1;
  DoorWriteLine("");
  if (CallerHasAnsi()) DisplayFile("HUD2.ANS");
  else DoorWriteLine(" This game really needs ANSI to play properly!");
  SetForeground(5);
  DoorWriteLine("");
  DoorWrite("   LT. ");
  DoorWrite(CallerLastName());
  DoorWriteLine(".  This is Brazilia Base.  Kragmoran renegades have been");
  DoorWrite("   reported in Sector ");
  DoorWrite(NumberText(sector));
  DoorWriteLine(".      Please procede there immediately! ");
  DoorWriteLine("");
  SetForeground(10);
  DoorWriteLine("   Roger Base.  Sector co-ordinates locked in.");
  SetForeground(14);
  DoorWriteLine("");
  PressAKey();
  // Only the text for the report changes; Game.SectorNumber still holds the pilot's own choice.
  Game.LocationText = NumberText(sector);
  return EncounterEnd::Fight;
}

}  // namespace

EncounterEnd SpecialEncounter() {
  DoorWriteLine("");
  // Of seven equal chances the mine, the corporal and the camp have one each, the distress call
  // has two, and the orders from base take the remaining two (6 and 7) through the default. A new
  // case for 6 or 7 would therefore make the orders rarer.
  switch (Random(7) + 1) {
    case 1: return Mine();
    case 2: case 3: return DistressCall();
    case 4: return AmbushedCorporal();
    case 5: return CampUnderAttack();
    default: return OrdersFromBase();
  }
}
