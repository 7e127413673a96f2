/*
 * Builds the league's bulletin from the ranking already stored on this board, and reads no packets
 * itself. The settings and the stored ranking are checked first, and each failure goes to
 * BulletinFail; then the rows become pilots and the text is published with the row count.
 */
#include "league/league_bulletin.h"

#include "league/league_clock.h"
#include "league/league_settings.h"

std::vector<RankedPilot> LeagueBulletinPilots(const LeagueRanking& ranking) {
  std::vector<RankedPilot> pilots;
  for (const RankingRow& row : ranking.Rows) {
    const RankedBoard* board = RowBoard(ranking, row);
    // A row whose board is not found keeps its place in the list, with an empty board name.
    pilots.push_back({row.Name, row.Score, RankTitle(row.Score), board != nullptr ? board->Name : "", row.Position});
  }
  return pilots;
}

std::string LeagueLine(const LeagueRanking& ranking) {
  return "League " + std::to_string(ranking.League) + ", season " + std::to_string(ranking.Season);
}

void WriteLeagueBulletin(const std::string& path) {
  const BulletinFormat format = BulletinFormatOrEnd(path);
  if (!LeagueConfigured()) BulletinFail(std::string("No ") + LeagueSettingsFile + " in this directory: this board is in no league.");
  // A bad LEAGUE.CFG hides the league from the callers; its bulletin goes with it.
  if (const LeagueSettingsRead read = ReadLeagueSettings(); !read.Settings) BulletinFail(read.Error + " (nothing was done)");
  const auto ranking = ReadStoredRanking();
  // BulletinFail must not return, as the ranking is dereferenced straight after this block.
  if (!ranking) {
    BulletinFail(std::string("No league ranking has arrived yet (") + LeagueRankingFile +
         "): run --league-import (or, on the hub, --league-merge).");
  }
  PublishBulletin(path, BulletinText(format, LeagueBulletinPilots(*ranking), UtcDate(ranking->MadeUtc), LeagueLine(*ranking)),
                  ranking->Rows.size());
}
