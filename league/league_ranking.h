#pragma once
// The league's ranking: built by the hub from every board's newest snapshot, sent to each
// member as the league's top pilots and that member's own, and kept by each board in its
// own file (league/RANKING.DAT, never the score files) for its callers and bulletins.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "league/league_packet.h"
#include "league/league_store.h"

constexpr const char* LeagueRankingFile = "league/RANKING.DAT";
constexpr std::size_t LeagueTopPilots = 100;

struct LeagueRanking {
  std::uint16_t League = 0;
  std::uint32_t Season = 0;
  std::int64_t MadeUtc = 0;
  std::vector<RankedBoard> Boards;
  std::vector<RankingRow> Rows;  // by position
};

// A board as the hub ranks it: its name from the hub's settings, its newest snapshot and
// the scores its season started from.
struct BoardStanding {
  int Number = 0;
  std::string Name;
  BoardSnapshot Snapshot;
  std::vector<SnapshotPilot> Baseline;
};

// Every pilot of the boards that have not been silent for the drop limit, by league score
// (the score less the season's start, or the whole score when it is below that start),
// highest first; ties by board number, then in the
// board's own order. A pilot is (board, name): the same name on two boards is two pilots.
LeagueRanking BuildRanking(const std::vector<BoardStanding>& boards, std::int64_t nowUtc, int staleDays, int dropDays);

// What one board is sent: the top pilots and that board's own, with their positions.
LeagueRanking RankingFor(const LeagueRanking& whole, int board);

// The ranking as a packet carries it, and back.
LeaguePacket RankingPacket(const LeagueRanking& ranking);
LeagueRanking RankingOf(const LeaguePacket& packet);

std::optional<LeagueRanking> ReadStoredRanking(const std::string& path = LeagueRankingFile);
bool WriteStoredRanking(const LeagueRanking& ranking);

// The board a row belongs to; null when the table lacks it.
const RankedBoard* RowBoard(const LeagueRanking& ranking, const RankingRow& row);
