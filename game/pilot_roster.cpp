#include "game/pilot_roster.h"

#include <cstdlib>
#include <limits>
#include <optional>

#include "door/door_console.h"
#include "session/door_session.h"
#include "door/platform/door_log.h"
#include "door/platform/process.h"
#include "door/platform/screen.h"
#include "door/time_limit.h"
#include "game/game_files.h"
#include "game/game_state.h"

PilotRoster Roster;

const char* const PilotCountFile = "NUM_NAME.DAT";
const char* const PilotNamesFile = "NAMES.DAT";
const char* const PilotScoresFile = "SCORES.DAT";
// Every node of a board shares the score files; this lock file keeps their reads and
// rewrites from interleaving.
const char* const ScoreLockFile = "SCORES.LCK";
const char* const LastPilotFile = "LASTPLYR.DAT";

ScoreFilesLock::ScoreFilesLock(ScoreAccess access, std::string_view pilot) {
  const LockMode mode = access == ScoreAccess::Read ? LockMode::Shared : LockMode::Alone;
  const DosError result = FileLockAcquire(lock_, ScoreLockFile, WatchCarrier, mode, pilot);
  if (result != DosOk) RunError(result, ScoreLockFile);
  deferral_.emplace();
}

ScoreFilesLock::~ScoreFilesLock() { FileLockRelease(lock_); }

void ScoreFilesLock::LetGo() { FileLockRelease(lock_); }

namespace {

constexpr const char* ChangesFile = "ROSTER.GEN";
// The names ROSTER.GEN keeps, each with the last change that took it away. Beyond them (no
// sysop takes so many names in one season) the oldest become one change that took every
// name: a call older than that is not saved, as it cannot tell.
constexpr std::size_t KeptNames = 5000;

std::string InFolder(std::string_view folder, const char* name) { return std::string(folder) + name; }

// Reads one file of the roster into the reading; false (with the error noted) when it fails.
bool OpenRosterFile(RosterReading& reading, TextFile& file, const std::string& name) {
  reading.Error = TextOpenRead(file, name);
  if (reading.Error != DosOk) reading.FailedPath = file.Path.empty() ? name : file.Path;
  return reading.Error == DosOk;
}

bool ReadNumber(RosterReading& reading, TextFile& file, std::int32_t minimum, std::int32_t maximum,
                std::int32_t& number, std::size_t line) {
  reading.Error = TextReadNumberLine(file, number, minimum, maximum);
  if (reading.Error == DosOk) return true;
  reading.FailedPath = file.Path;
  reading.FailedLine = line;
  return false;
}

std::size_t LinesLeft(TextFile& file) {
  std::size_t lines = 0;
  for (std::string line; !TextEof(file); ++lines) TextReadLine(file, line);
  return lines;
}

// The pilot's 1-based position; the last one when a name is listed twice; 0 when absent.
std::int32_t FindPilot(std::string_view name) {
  std::int32_t found = 0;
  for (std::int32_t i = 1; i <= Roster.PilotCount; ++i) {
    if (Roster.PilotNames[static_cast<std::size_t>(i - 1)] == name) found = i;
  }
  return found;
}

// Both files are written whole with PilotCount lines each, whatever they held before, all
// three as one change. The count's rename is flushed by the caller, once the lock is let go
// (FlushGameFileRename): a writer's hold is one flush shorter.
void WriteRoster(StagedReplacement& countRename) { RewriteGameFiles(RosterFiles(Roster), &countRename); }

void AddPilot(std::string_view name, StagedReplacement& countRename) {
  Roster.PilotNames.emplace_back(name);
  Roster.PilotScores.push_back(0);
  ++Roster.PilotCount;
  WriteRoster(countRename);
}

// ROSTER.GEN: the generation, then the last change that took every name ("N ALL"), and for
// each name taken since, the last change that took it ("N NAME name"), oldest first.
struct ChangeEntry {
  std::int64_t Generation = 0;
  bool EveryName = false;
  std::string Name;
};
struct ChangeLog {
  std::int64_t Generation = 0;
  std::vector<ChangeEntry> Entries;
};

// A missing or damaged file reads as generation 0 with no changes: a file the sysop deleted
// by hand takes nothing away.
ChangeLog ReadChanges() {
  ChangeLog log;
  TextFile file;
  if (TextOpenRead(file, ChangesFile) != DosOk) return log;
  std::string line;
  TextReadLine(file, line);
  log.Generation = std::atoll(line.c_str());
  while (!TextEof(file)) {
    TextReadLine(file, line);
    const std::size_t blank = line.find(' ');
    if (blank == std::string::npos) continue;
    ChangeEntry entry{std::atoll(line.c_str()), false, {}};
    const std::string kind = line.substr(blank + 1, 4);
    if (kind == "ALL") {
      entry.EveryName = true;
    } else if (kind == "NAME" && line.size() > blank + 5) {
      entry.Name = line.substr(blank + 6);
    } else {
      continue;
    }
    log.Entries.push_back(entry);
  }
  TextClose(file);
  return log;
}

}  // namespace

RosterReading ReadPilotFiles(std::string_view folder) {
  RosterReading reading;
  PilotRoster& pilots = reading.Pilots;
  TextFile file;
  std::int32_t counted = 0;
  if (!OpenRosterFile(reading, file, InFolder(folder, PilotCountFile))) return reading;
  if (!ReadNumber(reading, file, 0, std::numeric_limits<std::int32_t>::max(), counted, 1)) return reading;
  TextClose(file);
  reading.Counted = counted;

  if (!OpenRosterFile(reading, file, InFolder(folder, PilotNamesFile))) return reading;
  for (std::string line; pilots.PilotNames.size() < static_cast<std::size_t>(counted) && !TextEof(file);) {
    TextReadLine(file, line);
    if (line.size() > 255) {
      line.resize(255);
      ++reading.CutNames;
    }
    pilots.PilotNames.push_back(line);
  }
  reading.NameLines = pilots.PilotNames.size() + LinesLeft(file);
  TextClose(file);

  if (!OpenRosterFile(reading, file, InFolder(folder, PilotScoresFile))) return reading;
  while (pilots.PilotScores.size() < pilots.PilotNames.size() && !TextEof(file)) {
    std::int32_t score = 0;
    if (!ReadNumber(reading, file, -32768, 32767, score, pilots.PilotScores.size() + 1)) return reading;
    pilots.PilotScores.push_back(static_cast<std::int16_t>(score));
  }
  reading.ScoreLines = pilots.PilotScores.size() + LinesLeft(file);
  TextClose(file);
  pilots.PilotNames.resize(pilots.PilotScores.size());
  pilots.PilotCount = static_cast<std::int32_t>(pilots.PilotScores.size());
  return reading;
}

// The roster is the first lines of the two files, as many as NUM_NAME.DAT counts. That count
// is only an upper bound: a pilot is there when both files hold his line, so a count beyond
// the lines (a hand edit, a damaged file) reads no empty pilots, and the next save writes
// the count of the pilots that are there.
void ReadRosterHeld() {
  RosterReading reading = ReadPilotFiles();
  if (reading.Error != DosOk) RunError(reading.Error, reading.FailedPath);
  reading.Pilots.Generation = ReadChanges().Generation;
  Roster = std::move(reading.Pilots);
}

std::vector<FileReplacement> RosterFiles(const PilotRoster& roster, std::string_view folder) {
  std::vector<std::string> scores;
  for (std::int16_t score : roster.PilotScores) scores.push_back(std::to_string(score));
  return {{InFolder(folder, PilotNamesFile), GameFileText(roster.PilotNames)},
          {InFolder(folder, PilotScoresFile), GameFileText(scores)},
          {InFolder(folder, PilotCountFile), GameFileText({std::to_string(roster.PilotCount)})}};
}

FileReplacement RecordRosterChange(const RosterChange& change) {
  ChangeLog log = ReadChanges();
  ++log.Generation;
  if (change.EveryName) {
    log.Entries = {{log.Generation, true, {}}};  // nothing before it can matter any more
  }
  for (const std::string& name : change.Names) {
    std::erase_if(log.Entries, [&](const ChangeEntry& entry) { return !entry.EveryName && entry.Name == name; });
    log.Entries.push_back({log.Generation, false, name});
  }
  if (log.Entries.size() > KeptNames) {
    const auto oldest = log.Entries.end() - KeptNames;
    const std::int64_t floor = (oldest - 1)->Generation;
    log.Entries.erase(log.Entries.begin(), oldest);
    log.Entries.insert(log.Entries.begin(), {floor, true, {}});
  }
  std::vector<std::string> lines = {std::to_string(log.Generation)};
  for (const ChangeEntry& entry : log.Entries) {
    lines.push_back(std::to_string(entry.Generation) + (entry.EveryName ? " ALL" : " NAME " + entry.Name));
  }
  return {ChangesFile, GameFileText(lines)};
}

bool NameTakenSince(std::int64_t generation, std::string_view name) {
  const ChangeLog log = ReadChanges();
  if (log.Generation <= generation) return false;  // nothing since (or the file was reset)
  for (const ChangeEntry& entry : log.Entries) {
    if (entry.Generation > generation && (entry.EveryName || entry.Name == name)) return true;
  }
  return false;
}

namespace {

// The sysop's change wins over the call that began before it: its score is not written.
void TellOfDroppedSave() {
  const std::string text = "The score of " + Game.PilotName.Str() + " (" + std::to_string(Game.Score) +
                           ") is not saved: the sysop took the pilot off the roster during the call.";
  WriteLog("save_dropped", {{"score", std::to_string(Game.Score)}});
  ConsoleWriteLineEnd();
  ConsoleWrite(text);
  ConsoleWriteLineEnd();
  SysopMessage(text);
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

// A pilot on file is found among the readers; only a new one waits to hold the files alone,
// and is looked for again then, since another node may have added him meanwhile.
void LoadPilotRecords() {
  {
    const ScoreFilesLock lock(ScoreAccess::Read);
    ReadRosterHeld();
  }
  if (FindPilot(Game.PilotName) == 0) {
    ScoreFilesLock lock(ScoreAccess::Write);
    ReadRosterHeld();
    if (FindPilot(Game.PilotName) == 0) {
      StagedReplacement countRename;
      AddPilot(Game.PilotName, countRename);
      ReadRosterHeld();
      lock.LetGo();
      FlushGameFileRename(countRename);
    }
  }
  Game.PilotIndex = FindPilot(Game.PilotName);
  if (Game.PilotIndex == 0) RunError(DosDiskReadError, PilotNamesFile);  // the new entry did not stick
  Game.Score = Roster.PilotScores[static_cast<std::size_t>(Game.PilotIndex - 1)];
}

void ReadPilotRecordsShared() {
  const ScoreFilesLock lock(ScoreAccess::Read);
  ReadRosterHeld();
}

// Other nodes may have added pilots or saved scores since this call began: the roster is read
// again under the lock and only this pilot's score is written into it. A pilot the sysop took
// off the roster meanwhile stays off.
bool SavePilotRecords() {
  ScoreFilesLock lock(ScoreAccess::Write);
  const std::int64_t loaded = Roster.Generation;
  ReadRosterHeld();
  if (NameTakenSince(loaded, Game.PilotName.View())) {
    TellOfDroppedSave();
    return false;
  }
  Game.PilotIndex = FindPilot(Game.PilotName);
  if (Game.PilotIndex == 0) {
    Roster.PilotNames.push_back(Game.PilotName.Str());
    Roster.PilotScores.push_back(0);
    Game.PilotIndex = ++Roster.PilotCount;
  }
  StoreRunningScore();
  StagedReplacement countRename;
  WriteRoster(countRename);
  lock.LetGo();
  FlushGameFileRename(countRename);
  return true;
}

void ShowScoreLegend() {
  DoorWriteLine(" Score Values:    0 -- 1000   GREEN ");
  DoorWriteLine("               1001 -- 3000   REGULAR ");
  DoorWriteLine("               3001 -- 8000   VETRAN ");
  DoorWriteLine("               8001 -> ????   SKYLANCE ACE ");
  DoorWriteLine("");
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
  ShowScoreLegend();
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
