/*
 * Builds the league's ranking from the boards' snapshots, cuts it down for one board, and carries
 * it to and from a packet and a text file. BuildRanking leaves League and Season at 0, and
 * RankingPacket leaves the sender, destination and sequence at their defaults, so those are the
 * caller's to fill in. WriteStoredRanking and ReadStoredRanking must agree on the words and their
 * order in a line.
 */
#include "league/league_ranking.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace {

constexpr std::int64_t OneDay = 24 * 3600;

// A light record for sorting. Name points into the snapshots given to BuildRanking, so an entry
// must not outlive them.
struct Entry {
  std::int32_t Score;
  int Board;
  std::size_t Order;  // in the board's own roster
  const std::string* Name;
};

}  // namespace

LeagueRanking BuildRanking(const std::vector<BoardStanding>& boards, std::int64_t nowUtc, int staleDays, int dropDays) {
  LeagueRanking ranking;
  ranking.MadeUtc = nowUtc;
  std::vector<Entry> entries;
  for (const BoardStanding& board : boards) {
    // With limits of 7 and 30 days, a snapshot exactly 7 days old is still fresh, one second more
    // makes the board stale, and past 30 days the board and its pilots are left out. A snapshot
    // dated ahead of nowUtc gives a negative silence and counts as fresh.
    const std::int64_t silent = nowUtc - board.Snapshot.MadeUtc;
    if (silent > dropDays * OneDay) continue;
    ranking.Boards.push_back({board.Number, board.Name, silent > staleDays * OneDay, board.Snapshot.MadeUtc});
    std::unordered_map<std::string_view, std::int32_t> start;
    // The keys are views of the names in board.Baseline, not copies. If a name stands there twice,
    // the later score is kept.
    for (const SnapshotPilot& pilot : board.Baseline) start[pilot.Name] = pilot.Score;
    for (std::size_t i = 0; i < board.Snapshot.Pilots.size(); ++i) {
      const SnapshotPilot& pilot = board.Snapshot.Pilots[i];
      // A score below the season's start means the board's own rankings began again (its
      // sysop's new season, a pilot removed and back): it then counts whole.
      const auto found = start.find(pilot.Name);
      // A start of 300 and a score of 450 count 150; a start of 300 and a score of 120 count 120;
      // a pilot without a start counts whole. A negative start adds: from -50 to 20 is 70.
      const std::int32_t from = found == start.end() || found->second > pilot.Score ? 0 : found->second;
      entries.push_back({pilot.Score - from, board.Number, i, &pilot.Name});
    }
  }
  // Board number and roster order settle equal scores, so the result doesn't hang on std::sort,
  // which keeps no order among equals.
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.Score != b.Score) return a.Score > b.Score;
    if (a.Board != b.Board) return a.Board < b.Board;
    return a.Order < b.Order;
  });
  std::sort(ranking.Boards.begin(), ranking.Boards.end(),
            [](const RankedBoard& a, const RankedBoard& b) { return a.Number < b.Number; });
  ranking.Rows.reserve(entries.size());
  // Positions are simply 1, 2, 3 and on; pilots with equal scores still get different ones.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    ranking.Rows.push_back({static_cast<std::uint32_t>(i + 1), entries[i].Board, *entries[i].Name, entries[i].Score});
  }
  return ranking;
}

// Rows keep their position in the whole league, so numbers may jump, say from 100 to 250. The
// board table stays whole, so the rows kept can still be matched to their boards.
LeagueRanking RankingFor(const LeagueRanking& whole, int board) {
  LeagueRanking ranking = whole;
  ranking.Rows.clear();
  for (const RankingRow& row : whole.Rows) {
    if (row.Position <= LeagueTopPilots || row.Board == board) ranking.Rows.push_back(row);
  }
  return ranking;
}

LeaguePacket RankingPacket(const LeagueRanking& ranking) {
  LeaguePacket packet;
  packet.Kind = PacketKind::Ranking;
  packet.League = ranking.League;
  packet.Season = ranking.Season;
  packet.MadeUtc = ranking.MadeUtc;
  packet.Boards = ranking.Boards;
  packet.Rows = ranking.Rows;
  return packet;
}

LeagueRanking RankingOf(const LeaguePacket& packet) {
  return {packet.League, packet.Season, packet.MadeUtc, packet.Boards, packet.Rows};
}

const RankedBoard* RowBoard(const LeagueRanking& ranking, const RankingRow& row) {
  for (const RankedBoard& board : ranking.Boards) {
    if (board.Number == row.Board) return &board;
  }
  return nullptr;
}

// One line each: LEAGUE, SEASON, MADE, then "BOARD number stale last name" and
// "ROW position board score name", names last since they hold blanks.
bool WriteStoredRanking(const LeagueRanking& r) {
  std::string text = "LEAGUE " + std::to_string(r.League) + "\r\nSEASON " + std::to_string(r.Season) + "\r\nMADE " +
                     std::to_string(r.MadeUtc) + "\r\n";
  for (const RankedBoard& b : r.Boards) {
    text += "BOARD " + std::to_string(b.Number) + " " + (b.Stale ? "1 " : "0 ") + std::to_string(b.LastUtc) + " " + b.Name + "\r\n";
  }
  for (const RankingRow& row : r.Rows) {
    text += "ROW " + std::to_string(row.Position) + " " + std::to_string(row.Board) + " " + std::to_string(row.Score) + " " +
            row.Name + "\r\n";
  }
  return WriteLeagueFile(LeagueRankingFile, text);
}

std::optional<LeagueRanking> ReadStoredRanking(const std::string& path) {
  const auto text = ReadLeagueFile(path);
  if (!text) return std::nullopt;
  LeagueRanking r;
  for (const std::string_view line : TextLines(*text)) {
    auto [word, rest] = FirstAndRest(line);
    // Each call takes one word off the front of `rest` and moves it on, so the calls below must
    // stand in the order of the line's fields. What is left after the last call is the name,
    // blanks included.
    const auto next = [&rest = rest]() {
      const auto [first, after] = FirstAndRest(rest);
      rest = after;
      return FileNumber(first);
    };
    if (word == "LEAGUE" || word == "SEASON" || word == "MADE") {
      const auto number = FileNumber(rest);
      if (!number) return std::nullopt;
      if (word == "LEAGUE") r.League = static_cast<std::uint16_t>(*number);
      if (word == "SEASON") r.Season = static_cast<std::uint32_t>(*number);
      if (word == "MADE") r.MadeUtc = *number;
    } else if (word == "BOARD") {
      const auto number = next(), stale = next(), last = next();
      if (!number || !stale || !last || rest.empty()) return std::nullopt;
      r.Boards.push_back({static_cast<int>(*number), std::string(rest), *stale != 0, *last});
    } else if (word == "ROW") {
      const auto position = next(), board = next(), score = next();
      if (!position || !board || !score || rest.empty()) return std::nullopt;
      r.Rows.push_back({static_cast<std::uint32_t>(*position), static_cast<int>(*board), std::string(rest),
                        static_cast<std::int32_t>(*score)});
    } else if (!line.empty()) {
      // An unknown word refuses the whole file instead of giving part of a ranking; blank lines
      // are passed over.
      return std::nullopt;
    }
  }
  return r;
}
