#include "game/game_main.h"

#include <string>

#include "base/ascii_case.h"
#include "door/door_console.h"
#include "door/door_init.h"
#include "door/door_start.h"
#include "session/door_session.h"
#include "door/platform/clock.h"
#include "door/platform/door_log.h"
#include "door/platform/process.h"
#include "door/platform/random.h"
#include "door/time_limit.h"
#include "game/bulletin.h"
#include "game/game_check.h"
#include "game/game_files.h"
#include "game/game_state.h"
#include "game/pilot_maintenance.h"
#include "game/pilot_roster.h"
#include "game/repair_shop.h"
#include "game/sector_patrol.h"

namespace {

ExtraMenuChoiceSource ExtraChoiceSource = nullptr;
std::optional<ExtraMenuChoice> ExtraChoice;  // of this call

void ApplySessionSettings() {
  Session.StatusForeground = 15;
  Session.StatusBackground = 1;
  Session.PagingOn = false;
  Session.ProgramName = "Astrolux #1  Frontier Sweeper V3.0";
}

// Whether this pilot played last; otherwise records him as the last one. Every call asks at
// its start, so neither the file nor its lock may make the nodes queue: the new file is
// written and flushed beside the old one first, and under the lock the file is only read and
// the new one renamed over it. The score files are held among the readers (the sysop's
// renames and removals, which change this file too, hold them alone), with the pilot's own
// part alone, so that one pilot on two nodes at once is still seen; that two other pilots'
// calls may start at once and either be named last is as if one had started first. A write
// that failed is reported where the rewrite's failure was: after the read.
bool PlayedLast() {
  StagedReplacement next;
  const DosError staged = StageReplacement(next, LastPilotFile, GameFileText({Game.PilotName.Str()}));
  {
    const ScoreFilesLock lock(ScoreAccess::Read, Game.PilotName.View());
    TextFile file;
    OpenGameFileForReading(file, LastPilotFile);
    const std::string lastPilot = ReadGameLine(file);
    CloseGameFile(file);
    if (lastPilot == Game.PilotName.View()) return true;
    if (staged != DosOk) RunError(staged, next.Path);
    CommitGameFile(next);
  }
  FlushGameFileRename(next);
  return false;
}

// Sends away the pilot who played last, so that someone else gets a turn.
void EnforceLastPilotRule() {
  if (!PlayedLast()) return;
  DoorWriteLine("");
  DoorWriteLine(" YOU JUST PLAYED.  GIVE SOMEONE ELSE A CHANCE!");
  SysopMessage("YOU JUST PLAYED.  GIVE SOMEONE ELSE A CHANCE!");  // why the node ended
  DoorFlushToCaller();  // the caller has the whole text for all of the pause
  Delay(2500);
  ProgramEnd(0);
}

// The pilot's stored score before the call and after it, for the log's end line: a call
// that ends before its save leaves the score as it was.
void HoldPilotScores() {
  HoldLogEndField("score_before", std::to_string(Game.Score));
  HoldLogEndField("score_after", std::to_string(Game.Score));
}

void Welcome() {
  DoorClearScreen();
  DoorWriteLine("");
  SetForeground(3);
  DoorWrite(" Welcome ");
  SetForeground(10);
  DoorWriteLine(Game.PilotName);
  DoorWriteLine("");
  DoorWriteLine("");
  SetForeground(10);
  DoorWrite(" Getting Player Stats ... ");
  LoadPilotRecords();
  HoldPilotScores();
  DoorWriteLine("Done!");
  DoorWriteLine("");
  DoorWriteLine("");
  SetForeground(15);
  DoorWrite(" You current score is: ");
  SetForeground(12);
  DoorWriteLine(std::to_string(Game.Score));
  DoorWriteLine("");
}

void ShowBaseMenu() {
  SetForeground(11);
  DoorWriteLine("");
  DoorWriteLine(" UDC Brazilia Base. ");
  DoorWriteLine("");
  SetForeground(3);
  DoorWriteLine(" [I]nstructions ");
  DoorWriteLine(" [R]epair/Supply Mecha ");
  DoorWriteLine(" [M]ove to another Sector ");
  DoorWriteLine(" [L]ist All Pilots ");
  if (ExtraChoice) DoorWriteLine(ExtraChoice->Line);
  DoorWriteLine(" [Q]uit Game ");
  DoorWriteLine("");
}

// The patrol runs inside this pass of the menu and comes back when the pilot is home, so
// the menu and the sector prompt never nest.
bool Launch() {
  DoorWriteLine("Move");
  ShowLaunchSequence();
  SectorPatrol();
  return true;
}

bool IsExtraChoice(char key) {
  return ExtraChoice && (key == ExtraChoice->Key || key == AsciiLower(ExtraChoice->Key));
}

}  // namespace

void SetExtraMenuChoiceSource(ExtraMenuChoiceSource source) { ExtraChoiceSource = source; }

void GameMain() {
  if (BulletinAsked()) WriteBulletin();  // a BBS event's run: no call, no set-up
  if (MaintenanceAsked()) RunMaintenance();  // the sysop's, the same way
  DoorStart();
  Game = GameState{};
  Randomize();
  if (CheckAsked()) RunSetUpCheck();  // what a call would meet, and no call
  DoorInit("DOOR.CFG");
  PlayCall();
}

void PlayCall() {
  ApplySessionSettings();
  // The name every game file holds: printable, so a name from a fixed-width drop-file record
  // can never break a line of NAMES.DAT or send a control sequence to another caller in the
  // ranking list.
  Game.PilotName = CallerFullName();
  ShowTitleScreen();
  SetForeground(14);
  DoorWrite(" Press a Key ... ");
  DoorReadKey();
  DoorWriteLine("");
  EnforceLastPilotRule();
  Welcome();
  ExtraChoice = ExtraChoiceSource != nullptr ? ExtraChoiceSource() : std::nullopt;
  for (;;) BaseMenu();
}

bool BaseMenu() {
  DoorSetPlace("base menu");
  ShowBaseMenu();
  if (MinutesLeft() < 3) {
    DoorWriteLine("Time Up");
    GameOver();
  }
  DoorWrite(" --> ");
  Game.LastKey = DoorReadKey();
  SetForeground(14);
  switch (Game.LastKey) {
    case 'I': case 'i': ShowInstructions(); return false;
    case 'R': case 'r': RepairShop(); return false;
    case 'M': case 'm': return Launch();
    case 'L': case 'l':
      DoorWriteLine("Pilots");
      ShowPilotRankings();
      return false;
    case 'Q': case 'q':
      DoorWriteLine("Quit!");
      GameOver();
    default:
      if (IsExtraChoice(Game.LastKey)) {
        DoorWriteLine(ExtraChoice->Answer);
        ExtraChoice->Show();
      }
      return false;
  }
}

void GameOver() {
  DoorWriteLine("");
  SetForeground(10);
  DoorWriteLine(" Game Over! ");
  DoorWriteLine("");
  SetForeground(15);
  DoorWrite(" List Pilot Rankings <Y/n> ");
  Game.LastKey = DoorReadKey();
  SetForeground(14);
  if (Game.LastKey == 'n' || Game.LastKey == 'N') {
    DoorWriteLine("Nope!");
    DoorWriteLine("");
    DoorWriteLine("");
  } else {
    DoorWriteLine("Yep!");
    DoorWriteLine("");
    DoorWriteLine("");
    ShowPilotRankings();
  }
  if (SavePilotRecords()) HoldLogEndField("score_after", std::to_string(StoredScore(Game.Score)));
  SetForeground(10);
  DoorWriteLine("");
  DoorWriteLine(" Thanks for Playing ... ");
  DoorWriteLine(std::string(" Call ") + SupportPhoneNumber + " for UPDATES! ");
  Delay(1000);
  ProgramEnd(0);
}
