#pragma once
// The league's notes for the sysop: one line each, in the door's log when DOOR.CFG names one
// (LOGFILE; an event and its fields), otherwise in the league's own log, league/LEAGUE.LOG in
// the game directory (the text, after its UTC time).

#include <string>
#include <string_view>
#include <vector>

#include "door/platform/door_log.h"

constexpr const char* LeagueLogFile = "league/LEAGUE.LOG";

struct LeagueNote {
  std::string Event;  // the door log's event: "league_refused", ...
  std::vector<LogField> Fields;
  std::string Text;   // the same, as a sentence for the league's own log
};

// Only into the log: a node's standard error may be its caller's line.
void LeagueLog(const LeagueNote& note);
// Into the log and on standard error, for the log of the event that runs a command.
void LeagueReport(const LeagueNote& note);
