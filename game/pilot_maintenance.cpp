/*
 * Carries out one roster command from the command line and then ends the program. RunMaintenance
 * picks a row of the Commands table and calls its function, which works on the shared Roster and
 * reports through Say. A command that changes files takes ScoreFilesLock for writing, reads the
 * roster afresh with ReadRosterHeld and hands its new files to WriteChange, all under that one
 * lock; the listing needs only a shared read. Refuse does not return, so a command's checks must
 * stand before its first write.
 */
#include "game/pilot_maintenance.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "door/platform/clock.h"
#include "door/platform/cp437.h"
#include "door/platform/door_log.h"
#include "door/platform/files.h"
#include "door/platform/process.h"
#include "game/bulletin.h"
#include "game/game_files.h"
#include "game/game_state.h"
#include "game/pilot_roster.h"
#include "session/door_session.h"
#include "session/video_utils.h"
#include "setup/configuration.h"

namespace {

// Flushed line by line, so that a result is out before ProgramEnd is reached.
void Say(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// The command the command line asked for, for the log.
std::string Command;

// A refusal or an error of the sysop's command: nothing was changed.
[[noreturn]] void Refuse(const std::string& text) {
  WriteLog("maintenance_refused", {{"command", Command}, {"text", text}});
  std::fprintf(stderr, "%s\n", text.c_str());
  ProgramEnd(1);
}

// A name as the sysop's terminal shows it.
std::string Shown(std::string_view name) { return "\"" + Utf8FromCp437(name) + "\""; }

// Gives 0-based positions in rising order, which RemovePilot relies on. The match is exact, so the
// name must already have been through PilotNameGiven.
std::vector<std::size_t> PositionsOf(std::string_view name) {
  std::vector<std::size_t> positions;
  for (std::size_t i = 0; i < Roster.PilotNames.size(); ++i) {
    if (Roster.PilotNames[i] == name) positions.push_back(i);
  }
  return positions;
}

// Every entry of the name (a hand-edited file may list one twice); none is an error.
std::vector<std::size_t> PilotPositions(std::string_view name) {
  std::vector<std::size_t> positions = PositionsOf(name);
  if (positions.empty()) Refuse("No pilot is named " + Shown(name) + " (astrolux --pilots lists them).");
  return positions;
}

// LASTPLYR.DAT follows the pilot: renamed with him, emptied when he goes. A missing file is
// left missing.
void FollowLastPilot(std::vector<FileReplacement>& files, std::string_view from, std::string_view to) {
  TextFile file;
  if (TextOpenRead(file, LastPilotFile) != DosOk) return;
  std::string last;
  TextReadLine(file, last);
  TextClose(file);
  // The name is compared with the first line only. An empty new name gives a file with no content
  // at all, not one with a blank line.
  if (last == from) files.push_back({LastPilotFile, to.empty() ? std::string() : GameFileText({std::string(to)})});
}

// The change's files: ROSTER.GEN first, so that no call can write back what it takes away,
// then LASTPLYR.DAT, then the roster, whose count comes last (renamed only once the others
// are on the disk).
void WriteChange(const RosterChange& change, std::vector<FileReplacement> roster, std::string_view from,
                 std::string_view to) {
  std::vector<FileReplacement> files = {RecordRosterChange(change)};
  // An empty old name means that the change is about the whole roster: LASTPLYR.DAT is then left
  // as it is.
  if (!from.empty()) FollowLastPilot(files, from, to);
  files.insert(files.end(), roster.begin(), roster.end());
  RewriteGameFiles(files);
}

// The three pilot files of one folder as they stand, to be written in another.
std::vector<FileReplacement> CopiedRoster(std::string_view from, std::string_view to) {
  std::vector<FileReplacement> files;
  // The count stands last, as in RosterFiles, because WriteChange passes the list on in this order
  // and the count must be renamed after the others.
  for (const char* name : {PilotNamesFile, PilotScoresFile, PilotCountFile}) {
    TextFile file;
    const std::string path = std::string(from) + name;
    if (const DosError error = TextOpenRead(file, path); error != DosOk) RunError(error, path);
    // The content goes over as it was read, not rebuilt from Roster, so lines beyond the count are
    // kept too.
    files.push_back({std::string(to) + name, file.Content});
    TextClose(file);
  }
  return files;
}

// A new backup folder beside the pilot files, named with the date and time (and a number
// when two are made in one second).
std::string MakeSeasonFolder() {
  const CalendarDate date = GetDate();
  const TimeOfDay time = GetTimeOfDay();
  const std::string base = SeasonFolderName(date.Year, date.Month, date.Day, time.Hour, time.Minute, time.Second);
  for (int attempt = 1;; ++attempt) {
    const std::string folder = attempt == 1 ? base : base + "-" + std::to_string(attempt);
    // Making the folder is itself the test whether the name is free, so two runs cannot both get
    // the same one. A taken name leads to the next: base, base-2, base-3 and so on, until base-101
    // is taken too and the command is refused.
    if (::mkdir(folder.c_str(), 0755) == 0) return folder;
    if (errno != EEXIST || attempt > 100) {
      Refuse("The backup folder " + folder + " cannot be made: " + std::strerror(errno) + ".");
    }
  }
}

std::string Pilots(std::size_t count) { return std::to_string(count) + (count == 1 ? " pilot" : " pilots"); }

void ListPilots() {
  ReadPilotRecordsShared();
  const std::vector<int> scores(Roster.PilotScores.begin(), Roster.PilotScores.end());
  const std::vector<RankedPilot> ranked = RankedPilots(Roster.PilotNames, scores);
  // Starts at 5, the length of the heading "Pilot", so that the column is never narrower than its
  // title.
  int width = 5;
  for (const RankedPilot& pilot : ranked) width = std::max(width, static_cast<int>(pilot.Name.size()));
  char row[400];
  std::snprintf(row, sizeof row, "%4s  %-*s  %6s  %s", "Rank", width, "Pilot", "Score", "Title");
  Say(row);
  for (std::size_t i = 0; i < ranked.size(); ++i) {
    const std::string name = PrintableName(ranked[i].Name);
    std::snprintf(row, sizeof row, "%4zu  %-*s  %6d  %s", i + 1, width, name.c_str(), ranked[i].Score,
                  ranked[i].Title.c_str());
    // Converted only after the padding: snprintf counts bytes, and in code page 437 a character is
    // one byte. Padding UTF-8 text would push the columns out of line after an accented letter.
    Say(Utf8FromCp437(row));
  }
  Say(Pilots(ranked.size()) + ".");
  WriteLog("pilots", {{"pilots", std::to_string(ranked.size())}});
}

void RemovePilot() {
  const std::string name = PilotNameGiven(PlatformParameter("remove-pilot"));
  // Held from the reading to the writing, so that no node can save a score in between and have it
  // overwritten by the older roster.
  const ScoreFilesLock lock(ScoreAccess::Write);
  ReadRosterHeld();
  const std::vector<std::size_t> positions = PilotPositions(name);
  // PilotPositions never gives an empty list, so back() is valid. The last entry is the one whose
  // score counts, as FindPilot also takes the last of two.
  const int score = Roster.PilotScores[positions.back()];
  // Runs from the back, so that an erasure does not shift the positions still to come: with 2 and
  // 5, entry 5 goes first and 2 still points at the right pilot.
  for (auto at = positions.rbegin(); at != positions.rend(); ++at) {
    Roster.PilotNames.erase(Roster.PilotNames.begin() + static_cast<std::ptrdiff_t>(*at));
    Roster.PilotScores.erase(Roster.PilotScores.begin() + static_cast<std::ptrdiff_t>(*at));
  }
  // RosterFiles writes PilotCount as it stands, so it must follow the shortened lists.
  Roster.PilotCount = static_cast<std::int32_t>(Roster.PilotNames.size());
  // Records the name under a new generation. A call that loaded generation 7 finds "8 NAME ..."
  // when it saves and drops its score; a call that starts afterwards loads 8 and saves as usual.
  WriteChange({false, {name}}, RosterFiles(Roster), name, "");
  WriteLog("pilot_removed", {{"pilot", name}, {"score", std::to_string(score)},
                             {"pilots", std::to_string(Roster.PilotNames.size())}});
  Say("Removed " + Shown(name) + " (score " + std::to_string(score) + "): " + Pilots(Roster.PilotNames.size()) +
      " left.");
}

void RenamePilot() {
  const std::string from = PilotNameGiven(PlatformParameter("rename-pilot"));
  if (!PlatformParameterGiven("to")) Refuse("--rename-pilot= needs the new name: --to=NEW.");
  const std::string to = PilotNameGiven(PlatformParameter("to"));
  // Only the new name is checked, so a pilot whose present name breaks the rules can still be
  // given a proper one.
  if (const std::string why = NameRefusal(to); !why.empty()) {
    Refuse("Not renamed: " + Shown(to) + " is no name a drop file could give the game (" + why + ").");
  }
  const ScoreFilesLock lock(ScoreAccess::Write);
  ReadRosterHeld();
  const std::vector<std::size_t> positions = PilotPositions(from);
  // Checked under the lock, on the roster just read, since a node may add a pilot of that name at
  // any moment before.
  if (!PositionsOf(to).empty()) Refuse("Not renamed: another pilot is named " + Shown(to) + ".");
  for (std::size_t at : positions) Roster.PilotNames[at] = to;
  // The old name is recorded as taken. Without that, a call still running under it would not find
  // its pilot when it saves and would add him again beside the renamed one.
  WriteChange({false, {from}}, RosterFiles(Roster), from, to);
  const std::string score = std::to_string(Roster.PilotScores[positions.back()]);
  WriteLog("pilot_renamed", {{"pilot", from}, {"new_name", to}, {"score", score}});
  Say("Renamed " + Shown(from) + " to " + Shown(to) + " (score " + score + ").");
}

void NewSeason() {
  const ScoreFilesLock lock(ScoreAccess::Write);
  ReadRosterHeld();
  const std::string folder = MakeSeasonFolder();
  // Must come before WriteChange, which empties the very files copied here.
  RewriteGameFiles(CopiedRoster("", folder + "/"));
  // Writes an empty roster but leaves the Roster in memory alone, so the log and the message below
  // still count last season's pilots. The change takes every name, so calls already running cannot
  // save into the new season.
  WriteChange({true, {}}, RosterFiles(PilotRoster{}), {}, {});
  WriteLog("new_season", {{"backup", folder}, {"pilots", std::to_string(Roster.PilotNames.size())}});
  Say("A new season: the rankings are empty. The last season's " + Pilots(Roster.PilotNames.size()) + " are in " +
      folder + "/ (astrolux --restore-season=" + folder + " puts them back).");
}

// The pilots of the rankings as they stand whose name and score the backup does not hold:
// those who played since it was made, whose places putting it back would lose.
std::size_t PlayedSince(const PilotRoster& backup) {
  std::set<std::pair<std::string, int>> kept;
  for (std::size_t i = 0; i < backup.PilotNames.size(); ++i) kept.emplace(backup.PilotNames[i], backup.PilotScores[i]);
  std::size_t played = 0;
  for (std::size_t i = 0; i < Roster.PilotNames.size(); ++i) {
    // Name and score must both match. If the backup holds a pilot with 500 and he now has 700, he
    // counts as 1; still at 500, he counts as 0. A pilot the backup lacks counts too, while one
    // found only in the backup does not.
    played += kept.contains({Roster.PilotNames[i], Roster.PilotScores[i]}) ? 0 : 1;
  }
  return played;
}

void RestoreSeason() {
  std::string folder = PlatformParameter("restore-season");
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  // An empty name would turn into "/" below and read from the root directory.
  if (folder.empty()) Refuse("--restore-season= names a backup folder that --new-season made (season-...).");
  // Read before the lock is taken, so that a wrong folder is refused without making the nodes
  // wait.
  const RosterReading backup = ReadPilotFiles(folder + "/");
  if (backup.Error != DosOk) {
    Refuse("Nothing put back: " + folder + " holds no pilot files the game can read (" + backup.FailedPath + ": " +
           RunErrorText(backup.Error) + ").");
  }
  const ScoreFilesLock lock(ScoreAccess::Write);
  ReadRosterHeld();
  const std::size_t played = PlayedSince(backup.Pilots);
  if (played > 0 && !DoorParameterGiven("--confirm")) {
    Refuse("Nothing put back: " + Pilots(played) + " who played since " + folder +
           " was made would be lost from the rankings. Run it again with --confirm to put it back (the rankings "
           "as they stand then go to a backup folder of their own).");
  }
  std::string kept;
  // Empty rankings are not worth a folder; kept then stays empty, which the log shows as "n/a" and
  // the message leaves out.
  if (Roster.PilotCount > 0) {
    kept = MakeSeasonFolder();
    RewriteGameFiles(CopiedRoster("", kept + "/"));
  }
  // Every name counts as taken, even those the backup brings back: a running call holds a score
  // from the replaced rankings and must not write it into these.
  WriteChange({true, {}}, CopiedRoster(folder + "/", ""), {}, {});
  WriteLog("season_restored", {{"backup", folder},
                               {"pilots", std::to_string(backup.Pilots.PilotNames.size())},
                               {"lost", std::to_string(played)},
                               {"kept", kept.empty() ? "n/a" : kept}});
  Say("Put back " + folder + ": its " + Pilots(backup.Pilots.PilotNames.size()) + " are the rankings again." +
      (kept.empty() ? std::string() : " The rankings as they stood (" + Pilots(Roster.PilotNames.size()) +
                                          ") are in " + kept + "/."));
}

struct MaintenanceCommand {
  std::string_view Switch;  // "--pilots", or "remove-pilot" for --remove-pilot=NAME
  bool TakesValue;
  void (*Run)();
  std::string_view Log;  // its name in the log
};
// RunMaintenance and MaintenanceAsked both go by this table, so a new command needs a row here,
// and a mention in the "One command at a time" text.
constexpr MaintenanceCommand Commands[] = {
    {"--pilots", false, ListPilots, "pilots"},
    {"remove-pilot", true, RemovePilot, "remove_pilot"},
    {"rename-pilot", true, RenamePilot, "rename_pilot"},
    {"--new-season", false, NewSeason, "new_season"},
    {"restore-season", true, RestoreSeason, "restore_season"},
};

// The two lookups want different spellings: a plain switch keeps its dashes, one with a value is
// given without them.
bool Asked(const MaintenanceCommand& command) {
  return command.TakesValue ? PlatformParameterGiven(command.Switch) : DoorParameterGiven(command.Switch);
}

}  // namespace

// Converted first, so that UpperCase works on code page 437 text, the form in which Roster holds
// the names.
std::string PilotNameGiven(std::string_view typed) { return UpperCase(Cp437FromUtf8(typed)); }

// The first rule broken gives the reason. The test for an empty name must stay ahead of front(),
// which needs at least one character. The limit comes from the type of GameState::PilotName and
// follows it when that changes.
std::string NameRefusal(std::string_view name) {
  constexpr std::size_t longest = decltype(GameState::PilotName)::Capacity;
  if (name.empty()) return "it is empty";
  if (PrintableName(name) != name) return "it holds a control character";
  // No reader gives a name that starts with a blank (a one-word name of some drop files
  // does end in one): no caller would ever be that pilot.
  if (name.front() == ' ') return "it starts with a blank";
  if (name.size() > longest) return "it is longer than the " + std::to_string(longest) + " characters of a pilot's name";
  return {};
}

std::string SeasonFolderName(int year, int month, int day, int hour, int minute, int second) {
  char name[40];
  // Zero-padded from year to second, so that folder names sort by time: 9:05:07 gives "090507".
  std::snprintf(name, sizeof name, "season-%04d-%02d-%02d-%02d%02d%02d", year, month, day, hour, minute, second);
  return name;
}

bool MaintenanceAsked() {
  return std::any_of(std::begin(Commands), std::end(Commands), Asked);
}

void RunMaintenance() {
  Session.LocalMode = true;  // no caller whose carrier the lock wait would watch
  // Set up before the loop, since a refusal there already writes to the log.
  UseConfiguredLog("DOOR.CFG");
  const MaintenanceCommand* asked = nullptr;
  for (const MaintenanceCommand& command : Commands) {
    if (!Asked(command)) continue;
    // Added before the refusal, so that the log names both commands that clashed, such as
    // "pilots,new_season".
    Command += (Command.empty() ? "" : ",") + std::string(command.Log);
    if (asked != nullptr) Refuse("One command at a time: --pilots, --remove-pilot=, --rename-pilot=, --new-season or --restore-season=.");
    asked = &command;
  }
  if (asked != nullptr) asked->Run();
  // Reached when the command returns, which means success; a refusal has already ended the program
  // with 1.
  ProgramEnd(0);
}
