#pragma once
// What a caller sees of the league: one more line and key of the base menu, on a board with
// a good LEAGUE.CFG only, that shows the board's stored league ranking as the game shows
// its own list (league positions, pilot, board, score, title, the ranking's date), paged
// as the game pages.

#include <optional>

#include "game/game_main.h"

// The base menu's league choice for this call: none without LEAGUE.CFG, and none (with a
// line in the league's log saying why) when the file is bad; a call never stops for it.
std::optional<ExtraMenuChoice> LeagueMenuChoice();
// Makes the game ask LeagueMenuChoice at the start of every call.
void UseLeagueMenuChoice();

void ShowLeagueRankings();
