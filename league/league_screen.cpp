/*
 * Offers the league as a choice of the base menu and shows the stored ranking. UseLeagueMenuChoice
 * registers LeagueMenuChoice, whose result carries ShowLeagueRankings as its action. That reads
 * the ranking from its file, prints the heading and legend, waits for a key, and then has ShowList
 * print the rows.
 */
#include "league/league_screen.h"

#include <string>

#include "door/door_console.h"
#include "session/door_session.h"
#include "game/game_state.h"
#include "game/pilot_roster.h"
#include "game/text_columns.h"
#include "league/league_clock.h"
#include "league/league_bulletin.h"
#include "league/league_log.h"
#include "league/league_ranking.h"
#include "league/league_settings.h"

namespace {

constexpr std::size_t ShownName = 29, ShownBoard = 20;

// The name is cut before the star is added, so the text can be one character longer than
// ShownBoard; RankingLine pads to that width. A row without a board in the table shows "?".
std::string BoardShown(const RankedBoard* board) {
  if (board == nullptr) return "?";
  return PrintableName(board->Name.substr(0, ShownBoard)) + (board->Stale ? "*" : "");
}

// "   1. ZANTO QUIRM ................. Starbase Two         1200 REGULAR"
std::string RankingLine(const LeagueRanking& ranking, const RankingRow& row) {
  return RightAligned(std::to_string(row.Position), 4) + ". " +
         Padded(PrintableName(row.Name.substr(0, ShownName)) + " ", ShownName + 1, '.') + " " +
         Padded(BoardShown(RowBoard(ranking, row)), ShownBoard + 1, ' ') + RightAligned(std::to_string(row.Score), 6) + " " +
         RankTitle(row.Score);
}

void PressAKey() {
  SetForeground(14);
  DoorWrite(" Press a key ... ");
  Game.LastKey = DoorReadKey();
  DoorWriteLine("");
}

void ShowList(const LeagueRanking& ranking) {
  // Longer lists are paged. ShowLeagueRankings switches paging off again after the last key.
  if (ranking.Rows.size() > 10) Session.PagingOn = true;
  SetForeground(13);
  DoorWriteLine("");
  std::uint32_t last = 0;
  bool stale = false;
  for (const RankingRow& row : ranking.Rows) {
    // Marks a jump in the positions, as from 100 to 250. The test of `last` keeps the dots from
    // appearing above the first row.
    if (row.Position > last + 1 && last != 0) DoorWriteLine("     ...");
    DoorWriteLine(RankingLine(ranking, row));
    last = row.Position;
    const RankedBoard* board = RowBoard(ranking, row);
    stale = stale || (board != nullptr && board->Stale);
  }
  DoorWriteLine("");
  if (stale) {
    SetForeground(3);
    DoorWriteLine(" * that board has sent no scores for a while");
  }
  DoorWriteLine("");
  SetForeground(15);
  DoorWrite("    The League's TOP Pilot is: ");
  SetForeground(10);
  // Rows are kept by position, so the front one is the leader; an empty ranking leaves the line
  // without a name.
  if (!ranking.Rows.empty()) {
    const RankingRow& top = ranking.Rows.front();
    DoorWriteLine(PrintableName(top.Name) + " (" + BoardShown(RowBoard(ranking, top)) + ")");
  } else {
    DoorWriteLine("");
  }
  DoorWriteLine("");
  DoorWriteLine("");
}

}  // namespace

std::optional<ExtraMenuChoice> LeagueMenuChoice() {
  if (!LeagueConfigured()) return std::nullopt;
  const LeagueSettingsRead read = ReadLeagueSettings();
  if (!read.Settings) {
    // The caller sees no fault, just a menu without the league; the reason goes to the log alone.
    LeagueLog({"league_hidden", {{"text", read.Error}}, "League: the league is hidden from callers: " + read.Error});
    return std::nullopt;
  }
  return ExtraMenuChoice{" [U]DC League Rankings ", 'U', "League", ShowLeagueRankings};
}

void UseLeagueMenuChoice() { SetExtraMenuChoiceSource(LeagueMenuChoice); }

void ShowLeagueRankings() {
  DoorWriteLine("");
  SetForeground(15);
  DoorWriteLine(" League Rankings ");
  SetForeground(10);
  DoorWriteLine(" --------------- ");
  SetForeground(3);
  DoorWriteLine("");
  const auto ranking = ReadStoredRanking();
  if (!ranking) {
    DoorWriteLine(" No league ranking has come from the hub yet. ");
    DoorWriteLine("");
    PressAKey();
    return;
  }
  DoorWriteLine(" " + LeagueLine(*ranking) + ", ranked " + UtcText(ranking->MadeUtc) + " ");
  DoorWriteLine("");
  ShowScoreLegend();
  PressAKey();
  DoorWriteLine("");
  ShowList(*ranking);
  PressAKey();
  Session.PagingOn = false;
}
