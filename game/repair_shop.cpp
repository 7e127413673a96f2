/*
 * Trades a pilot's turns for a mended and reloaded fighter, and prints the game's instructions.
 * RepairShop looks at the damage counted in the shared Game state and passes a damaged fighter on
 * to OfferRepair, which rolls a price, asks, and changes the state on a yes. Control then returns
 * to RepairShop, which ends the game if the turns are used up. ShowInstructions stands apart: it
 * prints its text and waits for a key.
 */
#include "game/repair_shop.h"

#include <string>

#include "door/door_console.h"
#include "session/door_session.h"
#include "door/platform/clock.h"
#include "door/platform/random.h"
#include "game/game_main.h"
#include "game/game_state.h"

namespace {

void OfferRepair() {
  DoorWrite(" Your Skylance has taken ");
  SetForeground(11);
  DoorWrite(std::to_string(Game.DamageTaken));
  SetForeground(3);
  DoorWriteLine(" damage.");
  DoorWriteLine(" Plus it could use an ammo and missile reload.");
  DoorWriteLine("");
  SetForeground(10);
  // Two to four turns, rolled anew at each offer whatever the damage is.
  const std::int32_t price = Random(3) + 2;
  DoorWrite(" It'll take ");
  DoorWrite(std::to_string(price));
  DoorWriteLine(" turns to repair.");
  DoorWrite(" You have ");
  DoorWrite(std::to_string(Game.TurnsLeft));
  DoorWriteLine(" turns left!");
  DoorWriteLine("");
  SetForeground(14);
  DoorWrite(" Do it?! [Y/N] ");
  SetForeground(15);
  Game.LastKey = DoorReadKey();
  // Any key but Y or y declines, and leaves turns, damage and missiles as they were.
  if (Game.LastKey != 'Y' && Game.LastKey != 'y') {
    DoorWriteLine("Nope!");
    return;
  }
  DoorWrite("Yep!");
  Game.TurnsLeft -= price;
  Game.HitPoints = StartHitPoints;
  // Cleared along with the hit points' refill: RepairShop goes by this counter alone, and would
  // offer another repair if it stayed above zero.
  Game.DamageTaken = 0;
  Game.Missiles = StartMissiles;
  DoorWrite("    ");
  Delay(350);
  DoorWrite(".");
  Delay(350);
  DoorWrite(".");
  Delay(350);
  DoorWriteLine(".");
  Delay(350);
  DoorWriteLine("");
  SetForeground(13);
  DoorWriteLine(" Ok... shes ready to roll!");
  DoorWriteLine(" Try to keep 'er in one piece this time!");
  DoorWriteLine("");
}

}  // namespace

void RepairShop() {
  DoorSetPlace("repair");
  DoorWriteLine("Repair Shop");
  DoorWriteLine("");
  SetForeground(12);
  DoorWriteLine(" The Mecha Repair Shop.");
  DoorWriteLine("");
  SetForeground(3);
  if (Game.DamageTaken == 0) {
    DoorWriteLine(" She's in perfect shape! ");
    return;
  }
  OfferRepair();
  // The price is not held against the turns left, so the count can pass zero: 1 turn less a price
  // of 3 gives -2, which a test for exactly zero would miss.
  if (Game.TurnsLeft <= 0) {
    DoorWriteLine("Outa turns!");
    GameOver();
  }
}

void ShowInstructions() {
  DoorWriteLine("Instructions");
  SetForeground(15);
  DoorWriteLine("");
  DoorWriteLine(" Welcome to the Kragmoran Control Zone ");
  DoorWriteLine("");
  DoorWriteLine(" Each day you will patrol the 100 sectors of the ");
  DoorWriteLine(" Control Zone searching for and eliminating all ");
  DoorWriteLine(" hostile Kragmoran forces. ");
  DoorWriteLine("");
  DoorWriteLine(" You can return to base as often as you wish to ");
  DoorWriteLine(" repair and reload your SK-7C Skylance fighter. ");
  DoorWriteLine(" But note, each time you go to repair it may cost ");
  DoorWriteLine(" you many turns!  So be careful! ");
  DoorWriteLine("");
  SetForeground(10);
  DoorWriteLine(" Astrolux #1 was written by the Astrolux developers. ");
  DoorWriteLine(std::string(5, ' ') + SupportPhoneNumber + " ");
  DoorWriteLine("");
  SetForeground(14);
  DoorWrite(" Press a Key ...");
  Game.LastKey = DoorReadKey();
  DoorWriteLine("");
  DoorWriteLine("");
}
