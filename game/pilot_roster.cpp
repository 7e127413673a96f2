#include "game/pilot_roster.h"

#include <limits>
#include <optional>

#include "door/door_console.h"
#include "session/door_session.h"
#include "door/platform/process.h"
#include "door/time_limit.h"
#include "game/game_files.h"
#include "game/game_state.h"

PilotRoster Roster;

namespace {

constexpr const char* CountFile = "NUM_NAME.DAT";
constexpr const char* NamesFile = "NAMES.DAT";
constexpr const char* ScoresFile = "SCORES.DAT";
// Every node of a board shares the score files; this lock file keeps their reads and
// rewrites from interleaving.
constexpr const char* LockFile = "SCORES.LCK";

// Holds the score files for one node, and holds back hang-up and termination signals, so
// that a read-and-rewrite is never interleaved with another node's or cut in the middle.
// The signals are held back only once the lock is held: while another node has it, a
// signal or the caller's hang-up ends the door at once, before anything is written.
class ScoreFilesLock {
 public:
  ScoreFilesLock() {
    const DosError result = FileLockAcquire(lock_, LockFile, WatchCarrier);
    if (result != DosOk) RunError(result, LockFile);
    deferral_.emplace();
  }
  ~ScoreFilesLock() { FileLockRelease(lock_); }
  ScoreFilesLock(const ScoreFilesLock&) = delete;
  ScoreFilesLock& operator=(const ScoreFilesLock&) = delete;

 private:
  FileLock lock_;
  std::optional<SignalDeferral> deferral_;
};

// The roster is the first lines of the two files, as many as NUM_NAME.DAT counts. That count
// is only an upper bound: a pilot is there when both files hold his line, so a count beyond
// the lines (a hand edit, a damaged file) reads no empty pilots, and the next save writes
// the count of the pilots that are there.
void ReadRoster() {
  TextFile file;
  OpenGameFileForReading(file, CountFile);
  const auto counted = static_cast<std::size_t>(
      ReadGameNumberLine(file, 0, std::numeric_limits<std::int32_t>::max()));
  CloseGameFile(file);

  Roster.PilotNames.clear();
  OpenGameFileForReading(file, NamesFile);
  while (Roster.PilotNames.size() < counted && !TextEof(file)) {
    Roster.PilotNames.push_back(ReadGameLine(file));
  }
  CloseGameFile(file);

  Roster.PilotScores.clear();
  OpenGameFileForReading(file, ScoresFile);
  while (Roster.PilotScores.size() < Roster.PilotNames.size() && !TextEof(file)) {
    Roster.PilotScores.push_back(static_cast<std::int16_t>(ReadGameNumberLine(file, -32768, 32767)));
  }
  CloseGameFile(file);
  Roster.PilotNames.resize(Roster.PilotScores.size());
  Roster.PilotCount = static_cast<std::int32_t>(Roster.PilotScores.size());
}

// The pilot's 1-based position; the last one when a name is listed twice; 0 when absent.
std::int32_t FindPilot(std::string_view name) {
  std::int32_t found = 0;
  for (std::int32_t i = 1; i <= Roster.PilotCount; ++i) {
    if (Roster.PilotNames[static_cast<std::size_t>(i - 1)] == name) found = i;
  }
  return found;
}

// Both files are written whole with PilotCount lines each, whatever they held before.
// The count goes last, as when a pilot is added: a program ended between two of the files
// may leave lines beyond the count (never read) but never a count beyond the lines.
void WriteRoster() {
  RewriteGameFile(NamesFile, Roster.PilotNames);
  std::vector<std::string> scores;
  for (std::int16_t score : Roster.PilotScores) scores.push_back(std::to_string(score));
  RewriteGameFile(ScoresFile, scores);
  RewriteGameFile(CountFile, {std::to_string(Roster.PilotCount)});
}

void AddPilot(std::string_view name) {
  Roster.PilotNames.emplace_back(name);
  Roster.PilotScores.push_back(0);
  ++Roster.PilotCount;
  WriteRoster();
}

void StoreRunningScore() {
  if (Game.PilotIndex >= 1 && Game.PilotIndex <= Roster.PilotCount) {
    Roster.PilotScores[static_cast<std::size_t>(Game.PilotIndex - 1)] = StoredScore(Game.Score);
  }
}

std::string RankingLine(const std::string& name) {
  std::string text = name + " ";
  if (name.size() < 30) text += std::string(30 - name.size(), '.');
  return text + " ";
}

}  // namespace

std::int16_t StoredScore(std::int32_t score) {
  if (score > 32767) return 32767;
  if (score < -32768) return -32768;
  return static_cast<std::int16_t>(score);
}

void LoadPilotRecords() {
  const ScoreFilesLock lock;
  ReadRoster();
  if (FindPilot(Game.PilotName) == 0) {
    AddPilot(Game.PilotName);
    ReadRoster();
  }
  Game.PilotIndex = FindPilot(Game.PilotName);
  if (Game.PilotIndex == 0) RunError(DosDiskReadError, NamesFile);  // the new entry did not stick
  Game.Score = Roster.PilotScores[static_cast<std::size_t>(Game.PilotIndex - 1)];
}

void ReadPilotRecordsShared() {
  const ScoreFilesLock lock;
  ReadRoster();
}

// Other nodes may have added pilots or saved scores since this call began: the roster is read
// again under the lock and only this pilot's score is written into it.
void SavePilotRecords() {
  const ScoreFilesLock lock;
  ReadRoster();
  Game.PilotIndex = FindPilot(Game.PilotName);
  if (Game.PilotIndex == 0) {
    Roster.PilotNames.push_back(Game.PilotName.Str());
    Roster.PilotScores.push_back(0);
    Game.PilotIndex = ++Roster.PilotCount;
  }
  StoreRunningScore();
  WriteRoster();
}

void ShowPilotRankings() {
  StoreRunningScore();
  DoorWriteLine("");
  SetForeground(15);
  DoorWriteLine(" Pilot Rankings ");
  SetForeground(10);
  DoorWriteLine(" -------------- ");
  SetForeground(3);
  DoorWriteLine("");
  DoorWriteLine(" Score Values:    0 -- 1000   GREEN ");
  DoorWriteLine("               1001 -- 3000   REGULAR ");
  DoorWriteLine("               3001 -- 8000   VETRAN ");
  DoorWriteLine("               8001 -> ????   SKYLANCE ACE ");
  DoorWriteLine("");
  SetForeground(14);
  DoorWrite(" Press a key ... ");
  Game.LastKey = DoorReadKey();
  DoorWriteLine("");
  DoorWriteLine("");
  if (Roster.PilotCount > 10) Session.PagingOn = true;
  SetForeground(13);
  DoorWriteLine("");
  std::size_t best = 0;
  for (std::size_t i = 0; i < static_cast<std::size_t>(Roster.PilotCount); ++i) {
    DoorWrite("    ");
    DoorWrite(RankingLine(Roster.PilotNames[i]));
    DoorWriteLine(std::to_string(Roster.PilotScores[i]));
    if (Roster.PilotScores[i] > Roster.PilotScores[best]) best = i;
  }
  DoorWriteLine("");
  DoorWriteLine("");
  SetForeground(15);
  DoorWrite("    The UDC's TOP Pilot is: ");
  SetForeground(10);
  DoorWriteLine(Roster.PilotCount > 0 ? Roster.PilotNames[best] : std::string());
  DoorWriteLine("");
  DoorWriteLine("");
  SetForeground(14);
  DoorWrite(" Press a key ... ");
  Game.LastKey = DoorReadKey();
  DoorWriteLine("");
  Session.PagingOn = false;
}
