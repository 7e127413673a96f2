/*
 * Turns the league's records into lines of text and back. Each record is written as one whole text
 * through WriteLeagueFile, and read whole through ReadLeagueFile, then cut up by TextLines and
 * FirstAndRest, with FileNumber checking the numbers. The state and the snapshots are refused
 * whole at a line that is not understood, while a baseline skips such a line. Nothing is cached,
 * so a changed LeagueState lasts only once the caller writes it back.
 */
#include "league/league_store.h"

#include <charconv>
#include <filesystem>

#include "door/platform/files.h"

namespace {

// "league/BOARDS/21-1-101.DAT"
std::string BoardFile(const FtnAddress& board, const char* extension) {
  // Dashes take the place of the colon and slash in an address such as 21:1/101, which would not
  // do in a file name.
  return std::string(LeagueBoardsFolder) + "/" + std::to_string(board.Zone) + "-" + std::to_string(board.Net) + "-" +
         std::to_string(board.Node) + extension;
}

// The score goes first because a name may hold blanks: PilotLine cuts at the first blank only and
// so gets the name back whole.
std::string PilotLines(const std::vector<SnapshotPilot>& pilots) {
  std::string text;
  for (const SnapshotPilot& pilot : pilots) text += std::to_string(pilot.Score) + " " + pilot.Name + "\r\n";
  return text;
}

// A "score name" line; false when it is not one.
bool PilotLine(std::string_view line, std::vector<SnapshotPilot>& pilots) {
  const auto [score, name] = FirstAndRest(line);
  const auto number = FileNumber(score);
  // The range is checked before the cast to 16 bits; 70000 would otherwise be kept as 4464. A
  // refused line adds nothing to the list.
  if (!number || *number < -32768 || *number > 32767 || name.empty()) return false;
  pilots.push_back({std::string(name), static_cast<std::int16_t>(*number)});
  return true;
}

}  // namespace

// from_chars skips no blanks and takes no plus sign, and it stops at the first character that is
// no digit. The end must therefore be the end of the text: "12x" is refused, "-5" is a number.
std::optional<std::int64_t> FileNumber(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// A line without a blank gives an empty rest, which FileNumber refuses. Both parts point into the
// caller's line.
std::pair<std::string_view, std::string_view> FirstAndRest(std::string_view line) {
  const std::size_t blank = line.find(' ');
  if (blank == std::string_view::npos) return {line, {}};
  return {line.substr(0, blank), line.substr(blank + 1)};
}

// The lines are views into the text, which must outlive them. A last line without a line end
// counts, but a closing line end adds no empty line: "A\r\nB\r\n" gives A and B.
std::vector<std::string_view> TextLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::optional<std::string> ReadLeagueFile(const std::string& path) {
  TextFile file;
  if (TextOpenRead(file, path) != DosOk) return std::nullopt;
  std::string text = std::move(file.Content);
  TextClose(file);
  return text;
}

bool MakeLeagueFolders() {
  std::error_code error;
  for (const char* folder : {LeagueFolder, LeagueRefusedFolder, LeagueOutboxFolder, LeagueBoardsFolder}) {
    // A folder that already stands is no error, so this can run again at any time.
    std::filesystem::create_directories(HostPath(folder), error);
    if (error) return false;
  }
  return true;
}

// The outbound and the inbound are the sysop's folders, shared with the mailer: the one
// writer of such paths replaces what stands there, never writing through a link.
bool WriteLeagueFile(const std::string& path, const std::string& bytes) {
  std::error_code ignored;
  // A failure here is not reported by itself; the replace below decides the result.
  std::filesystem::create_directories(std::filesystem::path(HostPath(path)).parent_path(), ignored);
  return ReplaceFileAtPath(HostPath(path), bytes) == DosOk;
}

std::uint64_t LeagueState::SeenFrom(const FtnAddress& sender) const {
  for (const auto& [address, sequence] : Seen) {
    if (address == sender) return sequence;
  }
  return 0;
}

// The new sequence is stored without comparing it to the kept one, so the caller decides whether
// it may replace it. One entry per sender stays in the list.
void LeagueState::SetSeen(const FtnAddress& sender, std::uint64_t sequence) {
  for (auto& [address, kept] : Seen) {
    if (address == sender) {
      kept = sequence;
      return;
    }
  }
  Seen.emplace_back(sender, sequence);
}

std::optional<LeagueState> ReadLeagueState() {
  LeagueState state;
  // This check tells a new board from an unreadable file: only a missing file gives the zero
  // state, so sequences never restart because a read failed.
  if (!std::filesystem::exists(HostPath(LeagueStateFile))) return state;
  const auto text = ReadLeagueFile(LeagueStateFile);
  if (!text) return std::nullopt;
  for (const std::string_view line : TextLines(*text)) {
    const auto [word, rest] = FirstAndRest(line);
    // Only SEEN has two values: "SEEN 21:1/101 57" splits here into the address and 57.
    const auto [first, second] = FirstAndRest(rest);
    if (word == "SEASON" && FileNumber(rest)) {
      state.Season = static_cast<std::uint32_t>(*FileNumber(rest));
    } else if (word == "SENT" && FileNumber(rest)) {
      state.LastSent = static_cast<std::uint64_t>(*FileNumber(rest));
    } else if (word == "SEEN" && ParseFtnAddress(first) && FileNumber(second)) {
      state.SetSeen(*ParseFtnAddress(first), static_cast<std::uint64_t>(*FileNumber(second)));
    } else if (!line.empty()) {
      // A known word with a bad value ends here too, so no half-read state is returned.
      return std::nullopt;
    }
  }
  return state;
}

bool WriteLeagueState(const LeagueState& state) {
  std::string text = "SEASON " + std::to_string(state.Season) + "\r\nSENT " + std::to_string(state.LastSent) + "\r\n";
  for (const auto& [address, sequence] : state.Seen) {
    text += "SEEN " + FtnAddressText(address) + " " + std::to_string(sequence) + "\r\n";
  }
  return WriteLeagueFile(LeagueStateFile, text);
}

std::optional<BoardSnapshot> ReadBoardSnapshot(const FtnAddress& board) {
  const auto text = ReadLeagueFile(BoardFile(board, ".DAT"));
  if (!text) return std::nullopt;
  BoardSnapshot snapshot;
  for (const std::string_view line : TextLines(*text)) {
    const auto [word, rest] = FirstAndRest(line);
    const auto number = FileNumber(rest);
    // A keyword with a bad value falls through to PilotLine, which refuses it because the word is
    // no score; the snapshot is then refused. A pilot named like a keyword does no harm, since his
    // line starts with the score.
    if (word == "SEQUENCE" && number) snapshot.Sequence = static_cast<std::uint64_t>(*number);
    else if (word == "MADE" && number) snapshot.MadeUtc = *number;
    else if (word == "SEASON" && number) snapshot.Season = static_cast<std::uint32_t>(*number);
    else if (!line.empty() && !PilotLine(line, snapshot.Pilots)) return std::nullopt;
  }
  return snapshot;
}

bool WriteBoardSnapshot(const FtnAddress& board, const BoardSnapshot& snapshot) {
  const std::string text = "SEQUENCE " + std::to_string(snapshot.Sequence) + "\r\nMADE " + std::to_string(snapshot.MadeUtc) +
                           "\r\nSEASON " + std::to_string(snapshot.Season) + "\r\n" + PilotLines(snapshot.Pilots);
  return WriteLeagueFile(BoardFile(board, ".DAT"), text);
}

std::vector<SnapshotPilot> ReadBaseline(const FtnAddress& board) {
  std::vector<SnapshotPilot> pilots;
  const auto text = ReadLeagueFile(BoardFile(board, ".BAS"));
  if (!text) return pilots;
  for (const std::string_view line : TextLines(*text)) {
    // The result is ignored on purpose of the loop: a bad line costs one pilot, not the list. A
    // missing file and an empty one both give no pilots.
    if (!line.empty()) PilotLine(line, pilots);
  }
  return pilots;
}

bool WriteBaseline(const FtnAddress& board, const std::vector<SnapshotPilot>& pilots) {
  return WriteLeagueFile(BoardFile(board, ".BAS"), PilotLines(pilots));
}
