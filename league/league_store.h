#pragma once
// What the league keeps on disk in the game directory's league/ folder, each file replaced
// atomically: the state (the season in force, the last sequence this board used and the
// last one kept from each sender), and on the hub each board's newest snapshot and the
// scores its season started from.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "league/ftn_address.h"
#include "league/league_packet.h"

constexpr const char* LeagueFolder = "league";
constexpr const char* LeagueStateFile = "league/STATE.DAT";
constexpr const char* LeagueLockFile = "league/LEAGUE.LCK";
constexpr const char* LeagueRefusedFolder = "league/REFUSED";
constexpr const char* LeagueOutboxFolder = "league/OUTBOX";
constexpr const char* LeagueBoardsFolder = "league/BOARDS";

struct LeagueState {
  std::uint32_t Season = 0;      // the season this board took last (0: none yet)
  std::uint64_t LastSent = 0;    // the last sequence this board signed
  std::vector<std::pair<FtnAddress, std::uint64_t>> Seen;  // the last sequence kept per sender

  std::uint64_t SeenFrom(const FtnAddress& sender) const;
  void SetSeen(const FtnAddress& sender, std::uint64_t sequence);
};

// Absent: a new state. Nothing when the file is there but damaged.
std::optional<LeagueState> ReadLeagueState();
bool WriteLeagueState(const LeagueState& state);

// The newest snapshot the hub took from a board.
struct BoardSnapshot {
  std::uint64_t Sequence = 0;
  std::int64_t MadeUtc = 0;
  std::uint32_t Season = 0;
  std::vector<SnapshotPilot> Pilots;
};
// Kept by the board's address, so a member number the coordinator gives anew never brings
// another board's scores with it.
std::optional<BoardSnapshot> ReadBoardSnapshot(const FtnAddress& board);
bool WriteBoardSnapshot(const FtnAddress& board, const BoardSnapshot& snapshot);
// The board's scores when the season in force began: its league scores count from them.
std::vector<SnapshotPilot> ReadBaseline(const FtnAddress& board);
bool WriteBaseline(const FtnAddress& board, const std::vector<SnapshotPilot>& pilots);

// Replaces a file of the league atomically (the door's one writer of sysop-named paths); its
// folder is made when missing.
bool WriteLeagueFile(const std::string& path, const std::string& bytes);
// Makes the league's folders in the game directory.
bool MakeLeagueFolders();

// Whole numbers of the league's files: the whole text, in range.
std::optional<std::int64_t> FileNumber(std::string_view text);
// A line of the league's files: its first word and the rest.
std::pair<std::string_view, std::string_view> FirstAndRest(std::string_view line);
// The lines of a text without their line ends.
std::vector<std::string_view> TextLines(std::string_view text);
// A league file's text; nothing when it is absent or cannot be read.
std::optional<std::string> ReadLeagueFile(const std::string& path);
