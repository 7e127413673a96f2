/*
 * Runs the patrol as a loop of single moves. SectorPatrol calls PatrolMove until it answers
 * BackToBase; a move reads a sector, takes a turn, may pass through a special encounter, and then
 * counts the enemies and hands them to Combat through the shared Game state. An encounter can also
 * end the move, or the whole patrol, before enemies are counted.
 */
#include "game/sector_patrol.h"

#include "door/display_file.h"
#include "door/door_console.h"
#include "session/door_session.h"
#include "base/number_text.h"
#include "door/platform/clock.h"
#include "door/platform/random.h"
#include "game/combat.h"
#include "game/game_state.h"
#include "game/special_encounters.h"

namespace {

enum class MoveEnd { NextPrompt, BackToBase };

bool CallerHasAnsi() { return Session.GraphicsLevel >= 3; }

void OfferTacticalInfo() {
  SetForeground(15);
  DoorWrite(" Tactical Info on Target? <N/y> ");
  const char key = DoorReadKey();
  if (key != 'y' && key != 'Y') {
    DoorWriteLine("Nope!");
    return;
  }
  DoorWriteLine("Yep!");
  if (CallerHasAnsi()) DisplayFile("POD.ANS");
  else DoorWriteLine("THIS GAME NEEDS ANSI ENABLED TO PLAY PROPERLY!");
  SetForeground(14);
  DoorWrite(" Press a Key ... ");
  DoorReadKey();
}

void ReportSector() {
  DoorWrite(" Sector ");
  DoorWrite(Game.LocationText);
  DoorWrite(" reports ");
  DoorWrite(NumberText(Game.EnemyCount));
  DoorWriteLine(" Kragmoran!");
  DoorWriteLine("");
  DoorWriteLine(" Prepare to enagage!! ");
  DoorWriteLine("");
}

// One pass of the sector prompt: at most one move.
MoveEnd PatrolMove() {
  DoorWriteLine("");
  SetForeground(10);
  DoorWrite(" Which Sector (0-Base) 1-100 > ");
  Game.SectorNumber = DoorReadNumber();
  SetForeground(13);
  if (Game.SectorNumber == 0) {
    DoorWriteLine("");
    DoorWriteLine(" Returning to Brazilia Base ... ");
    return MoveEnd::BackToBase;
  }
  DoorWriteLine("");
  // Checked before the turn is taken, so a mistyped sector costs nothing.
  if (Game.SectorNumber < 0 || Game.SectorNumber > 100) return MoveEnd::NextPrompt;

  Game.TurnsLeft -= 1;
  DoorWrite(" Turns left: ");
  DoorWriteLine(NumberText(Game.TurnsLeft));
  DoorWriteLine("");
  // Set before the encounter roll, because an encounter that leads to a fight puts its own place
  // here, which ReportSector then prints.
  Game.LocationText = NumberText(Game.SectorNumber);

  std::int32_t bonus = 0;
  // The roll is 1 to 100 and 81 to 100 pass, so one move in five meets an event.
  if (Random(100) + 1 > 80) {
    switch (SpecialEncounter()) {
      case EncounterEnd::Fight: bonus = 1; break;
      case EncounterEnd::NextPrompt: return MoveEnd::NextPrompt;
      case EncounterEnd::BackToBase: return MoveEnd::BackToBase;
    }
  }
  // A plain move finds 0 to 4 enemies. After an event's call to fight the bonus makes it 1 to 5,
  // so the pilot never arrives at an empty sector.
  Game.EnemyCount = Random(5) + bonus;
  if (Game.EnemyCount == 0) {
    DoorWriteLine(" No Kragmoran activity reported in this sector. ");
    return MoveEnd::NextPrompt;
  }
  ReportSector();
  OfferTacticalInfo();
  DoorWriteLine("");
  // Combat's starting strength follows the count: 3 enemies give 60.
  Game.EnemyStrength = 20 * Game.EnemyCount;
  Combat();
  return MoveEnd::NextPrompt;
}

}  // namespace

void ShowLaunchSequence() {
  if (!CallerHasAnsi()) return;
  DisplayFile("R0.ANS");
  Delay(700);
  DisplayFile("R1.ANS");
}

void SectorPatrol() {
  DoorSetPlace("patrol");
  while (PatrolMove() == MoveEnd::NextPrompt) {
  }
}
