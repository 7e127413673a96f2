#pragma once
// The pilots' stored scores: NUM_NAME.DAT (the count), NAMES.DAT and SCORES.DAT (a line
// each per pilot, in the order they first played), and ROSTER.GEN beside them, where the
// sysop's changes to the roster (a pilot removed or renamed, a new season) are counted, so
// that the save of a call that began before such a change can tell whether it still may.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "door/platform/files.h"
#include "door/platform/process.h"

struct PilotRoster {
  std::int32_t PilotCount = 0;
  std::vector<std::string> PilotNames;    // positions 1 to PilotCount at index 0 to PilotCount - 1
  std::vector<std::int16_t> PilotScores;
  // The count of the sysop's changes when the roster was read (ROSTER.GEN's first line).
  std::int64_t Generation = 0;
};

extern PilotRoster Roster;

// Holds the score files for one node, and holds back hang-up and termination signals, so
// that a read-and-rewrite is never interleaved with another node's or cut in the middle.
// Readers of the files (a call's start for a pilot on file, the bulletin, the pilot list, the
// league's export) hold them together; a writer holds them alone, and readers who come while
// he waits wait behind him. The signals are held back only once the lock is held: while
// another node has it, a signal or the caller's hang-up ends the door at once, before
// anything is written. A reader may also hold one pilot's own part alone (the last pilot's
// rule, which two nodes of one pilot must not pass at once; the readers of other pilots go
// beside him). LetGo lets the other nodes in before the end of the scope, whose signals stay
// held back till then (a writer's last flush, which no other node need wait for).
enum class ScoreAccess : std::uint8_t { Read, Write };
class ScoreFilesLock {
 public:
  explicit ScoreFilesLock(ScoreAccess access, std::string_view pilot = {});
  ~ScoreFilesLock();
  void LetGo();
  ScoreFilesLock(const ScoreFilesLock&) = delete;
  ScoreFilesLock& operator=(const ScoreFilesLock&) = delete;

 private:
  FileLock lock_;
  std::optional<SignalDeferral> deferral_;
};

extern const char* const PilotCountFile;  // NUM_NAME.DAT
extern const char* const PilotNamesFile;  // NAMES.DAT
extern const char* const PilotScoresFile;  // SCORES.DAT
extern const char* const ScoreLockFile;    // SCORES.LCK
extern const char* const LastPilotFile;    // LASTPLYR.DAT

void LoadPilotRecords();
// Reads the roster into Roster as it stands, holding the score files together with the other
// readers, for a reader that is no call (the rankings bulletin, the pilot list, the league's
// export): nothing is added or written.
void ReadPilotRecordsShared();
// Stores this call's score, unless the sysop took the pilot off the roster (removed, renamed,
// a new season) while the call ran: then nothing is written, the sysop is told and the log
// has it (save_dropped). True when the score was stored.
bool SavePilotRecords();
void ShowPilotRankings();
// The legend of the scores' titles, as the rankings show it, and a blank line.
void ShowScoreLegend();

// A running score as the 16-bit value the score file stores: saturated, never wrapped.
std::int16_t StoredScore(std::int32_t score);

// The pilot files read as a call reads them, without ending the program: the count of
// NUM_NAME.DAT is only an upper bound, a pilot is there when both files hold his line, and a
// name longer than 255 characters is cut. Error is the run-time error a call would end with.
struct RosterReading {
  PilotRoster Pilots;
  DosError Error = DosOk;
  std::string FailedPath;      // the file of the error
  std::size_t FailedLine = 0;  // its line, for a line that is not a number
  std::int64_t Counted = 0;    // what NUM_NAME.DAT says
  std::size_t NameLines = 0;   // the lines NAMES.DAT and SCORES.DAT hold
  std::size_t ScoreLines = 0;
  std::size_t CutNames = 0;    // names the reader cut to 255 characters
};
// From the game directory, or from a folder of it (a season's backup: "folder/").
RosterReading ReadPilotFiles(std::string_view folder = {});
// Reads the roster into Roster (the lock held); a failure ends the program as a call would.
void ReadRosterHeld();
// The three pilot files holding this roster, as one change for RewriteGameFiles (the count
// last, so that a count never goes beyond the lines).
std::vector<FileReplacement> RosterFiles(const PilotRoster& roster, std::string_view folder = {});

// A change of the sysop's to the roster, for ROSTER.GEN: the names it takes away from calls
// that began before it, or every name (a new season, a backup put back). Gives ROSTER.GEN
// as it must be written with the roster, in the same change (RewriteGameFiles), first.
struct RosterChange {
  bool EveryName = false;
  std::vector<std::string> Names;
};
FileReplacement RecordRosterChange(const RosterChange& change);
// Whether the sysop took this name away since the given generation (ROSTER.GEN read now).
bool NameTakenSince(std::int64_t generation, std::string_view name);
