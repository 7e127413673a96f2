#pragma once
// The league's notes for the sysop: one line each, with its UTC time, in the league's own
// log (league/LEAGUE.LOG in the game directory).

#include <string_view>

constexpr const char* LeagueLogFile = "league/LEAGUE.LOG";

// Only into the log: a node's standard error may be its caller's line.
void LeagueLog(std::string_view line);
// Into the log and on standard error, for the log of the event that runs a command.
void LeagueReport(std::string_view line);
