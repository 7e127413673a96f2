#pragma once
// The league's form of the rankings bulletin (--bulletin=FILE --league): the board's
// stored league ranking in every format of the game's bulletin, each pilot's board named.

#include <string>
#include <vector>

#include "game/bulletin.h"
#include "league/league_ranking.h"

// The ranking's pilots as a bulletin lists them: league positions, boards, titles.
std::vector<RankedPilot> LeagueBulletinPilots(const LeagueRanking& ranking);
// "League 7, season 3"
std::string LeagueLine(const LeagueRanking& ranking);
// Writes the bulletin and ends the program.
[[noreturn]] void WriteLeagueBulletin(const std::string& path);
