/*
 * Reports whether a call would start with the present set-up, and ends the program with that
 * answer as its exit code. RunSetUpCheck gathers the door's own findings, appends those of
 * CheckGameFiles, prints them as one report and logs the totals. The checks share a list of lines,
 * each with a verdict, and add to it in the order the report shows; a failed check does not stop
 * the ones after it.
 */
#include "game/game_check.h"

#include <cstdio>
#include <string>

#include "door/door_check.h"
#include "door/platform/door_log.h"
#include "door/platform/files.h"
#include "door/platform/process.h"
#include "game/pilot_roster.h"

namespace {

// The files a call cannot start without, and the screen files it shows where the game
// comes to them (a missing one is only reported to the caller).
const char* const CallFiles[] = {LastPilotFile, PilotCountFile, PilotNamesFile, PilotScoresFile};
constexpr const char* ScreenFiles[] = {"R0.ANS", "R1.ANS", "POD.ANS", "HUD2.ANS", "her.ans", "spartan.ans", "spartan.asc"};

std::string RunErrorNamed(int number) { return "Runtime error " + std::to_string(number) + " (" + RunErrorText(number) + ")"; }

// False when the file is not there for a call to read.
bool CheckFile(CheckLines& lines, const char* name, bool needed) {
  // The same finding weighs differently: a file that a call must have is a failure, a screen file
  // is something to fix that leaves the call running.
  const CheckVerdict missing = needed ? CheckVerdict::Fail : CheckVerdict::Fix;
  const std::string ends = needed ? ": a call ends in " : ": the caller is told so where the game shows it";
  switch (LookAtFile(name)) {
    case FileLook::Readable: return true;
    case FileLook::Missing:
      // For a needed file the line goes on to name the run-time error the call would end in; for a
      // screen file the text in ends is already complete.
      lines.push_back({missing, std::string(name) + " is missing" + (needed ? ends + RunErrorNamed(DosFileNotFound) : ends)});
      break;
    case FileLook::NotAFile:
      lines.push_back({missing, std::string(name) + " is no file" + (needed ? ends + RunErrorNamed(DosAccessDenied) : ends)});
      break;
    case FileLook::NotReadable:
      lines.push_back({missing, std::string(name) + " cannot be read by user " + ProcessUserName() +
                                    (needed ? ends + RunErrorNamed(DosAccessDenied) : ends)});
      break;
  }
  return false;
}

void CheckGameDirectory(CheckLines& lines) {
  // One file answers for the whole directory: a replacement is written beside the old file and
  // renamed over it, which takes rights in the directory. The message names LASTPLYR.DAT because a
  // call replaces that file at its start, in PlayedLast.
  if (CanReplace(PilotNamesFile) == DosOk) return;
  lines.push_back({CheckVerdict::Fail, "the game directory does not let user " + ProcessUserName() +
                                           " replace the game files: a call ends in " + RunErrorNamed(DosAccessDenied) +
                                           " when it writes LASTPLYR.DAT"});
}

std::string Pilots(std::int64_t count) { return std::to_string(count) + (count == 1 ? " pilot" : " pilots"); }

// The roster as a call reads it, and what the reader mends on the way.
void CheckRoster(CheckLines& lines) {
  // Uses the roster's own reader, so the report tells what that reader made of the files and not a
  // second opinion on them.
  const RosterReading reading = ReadPilotFiles();
  if (reading.Error != DosOk) {
    // A failed line of 0 means that the error belongs to the file as a whole, and no line number
    // is shown.
    lines.push_back({CheckVerdict::Fail, reading.FailedPath +
                                             (reading.FailedLine > 0 ? " line " + std::to_string(reading.FailedLine) : "") +
                                             ": a call ends in " + RunErrorNamed(reading.Error)});
    return;
  }
  const std::int64_t pilots = reading.Pilots.PilotCount;
  lines.push_back({CheckVerdict::Ok, "the pilot files hold " + Pilots(pilots)});
  // With a count of 12 and names and scores for 10, the note says that the next save writes 10.
  if (reading.Counted > pilots) {
    lines.push_back({CheckVerdict::Note, std::string(PilotCountFile) + " counts " + Pilots(reading.Counted) +
                                             ", the names and scores are there for " + std::to_string(pilots) +
                                             ": the next save writes " + std::to_string(pilots)});
  }
  // Measures the longer of the two files against the pilots found: 12 names, 11 scores and 10
  // pilots give 2. The subtraction is unsigned and relies on the reader not finding more pilots
  // than the longer file has lines.
  const std::size_t beyond = std::max(reading.NameLines, reading.ScoreLines) - static_cast<std::size_t>(pilots);
  if (beyond > 0) {
    lines.push_back({CheckVerdict::Note, std::to_string(beyond) + " lines of " + PilotNamesFile + " or " + PilotScoresFile +
                                             " stand beyond the pilots: they are never read, and the next save drops them"});
  }
  if (reading.CutNames > 0) {
    lines.push_back({CheckVerdict::Note, std::to_string(reading.CutNames) + " names of " + PilotNamesFile +
                                             " are longer than 255 characters: they are read cut"});
  }
}

void CheckLock(CheckLines& lines) {
  const LockProbe probe = LookAtFileLock(ScoreLockFile);
  const std::string lock = ScoreLockFile;
  switch (probe.Look) {
    case LockLook::Free: lines.push_back({CheckVerdict::Ok, lock + ": free"}); break;
    case LockLook::Missing:
      // A missing lock file is no fault in itself, as the first call makes it; what counts is
      // whether this user may create it.
      if (CanReplace(ScoreLockFile) == DosOk) {
        lines.push_back({CheckVerdict::Ok, lock + ": made by the first call"});
      } else {
        lines.push_back({CheckVerdict::Fail, lock + " cannot be made by user " + ProcessUserName() + ": a call ends in " +
                                                 RunErrorNamed(DosAccessDenied)});
      }
      break;
    case LockLook::CannotOpen:
      lines.push_back({CheckVerdict::Fail, lock + " cannot be opened by user " + ProcessUserName() +
                                               ": a call ends in " + RunErrorNamed(probe.Error) + " (delete it while no node runs)"});
      break;
    case LockLook::Held:
      // A held lock counts as a failure although it may be let go a moment later: the verdict
      // describes a call that starts now and finds it held for the whole wait.
      lines.push_back({CheckVerdict::Fail, lock + " is held by process " + std::to_string(probe.HolderPid) +
                                               ": a call waits up to " + std::to_string(LockWaitGiveUpMs / 1000) +
                                               " seconds for it, then ends in " + RunErrorNamed(DosAccessDenied)});
      break;
  }
}

CheckLines CheckGameFiles() {
  CheckLines lines;
  bool readable = true;
  // CheckFile stands to the left of && on purpose: the other way round, the first unreadable file
  // would keep the rest from being looked at and reported.
  for (const char* name : CallFiles) readable = CheckFile(lines, name, true) && readable;
  CheckGameDirectory(lines);
  // Reading the roster with one of its files unreadable would report the same trouble twice.
  if (readable) CheckRoster(lines);
  CheckLock(lines);
  // The result is dropped, since a missing screen file does not keep the roster from being read.
  for (const char* name : ScreenFiles) CheckFile(lines, name, false);
  return lines;
}

}  // namespace

bool CheckAsked() { return DoorParameterGiven("--check"); }

void RunSetUpCheck() {
  CheckLines lines = CheckDoorSetUp("DOOR.CFG");
  const CheckLines game = CheckGameFiles();
  // Joined into one list before the verdict, so that CallWouldStart and the totals cover the
  // door's lines and the game's alike.
  lines.insert(lines.end(), game.begin(), game.end());
  const std::string report = CheckReport(lines);
  std::fwrite(report.data(), 1, report.size(), stdout);
  // Pushes the report out before ProgramEnd, so that it does not depend on how the program is
  // ended.
  std::fflush(stdout);
  const bool starts = CallWouldStart(lines);
  std::size_t fails = 0, fixes = 0;
  for (const CheckLine& line : lines) {
    fails += line.Verdict == CheckVerdict::Fail ? 1 : 0;
    fixes += line.Verdict == CheckVerdict::Fix ? 1 : 0;
  }
  WriteLog("check", {{"call", starts ? "starts" : "does_not_start"}, {"fail", std::to_string(fails)},
                     {"fix", std::to_string(fixes)}});
  ProgramEnd(starts ? 0 : 1);
}
