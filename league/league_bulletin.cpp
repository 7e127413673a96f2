#include "league/league_bulletin.h"

#include <cstdio>

#include "door/platform/process.h"
#include "league/league_clock.h"
#include "league/league_settings.h"

std::vector<RankedPilot> LeagueBulletinPilots(const LeagueRanking& ranking) {
  std::vector<RankedPilot> pilots;
  for (const RankingRow& row : ranking.Rows) {
    const RankedBoard* board = RowBoard(ranking, row);
    pilots.push_back({row.Name, row.Score, RankTitle(row.Score), board != nullptr ? board->Name : "", row.Position});
  }
  return pilots;
}

std::string LeagueLine(const LeagueRanking& ranking) {
  return "League " + std::to_string(ranking.League) + ", season " + std::to_string(ranking.Season);
}

void WriteLeagueBulletin(const std::string& path) {
  const BulletinFormat format = BulletinFormatOrEnd(path);
  if (!LeagueConfigured()) {
    std::fprintf(stderr, "No %s in this directory: this board is in no league.\n", LeagueSettingsFile);
    ProgramEnd(1);
  }
  const auto ranking = ReadStoredRanking();
  if (!ranking) {
    std::fprintf(stderr, "No league ranking has arrived yet (%s): run --league-import (or, on the hub, --league-merge).\n",
                 LeagueRankingFile);
    ProgramEnd(1);
  }
  PublishBulletin(path, BulletinText(format, LeagueBulletinPilots(*ranking), UtcDate(ranking->MadeUtc), LeagueLine(*ranking)));
}
