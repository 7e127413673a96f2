#pragma once
// The sysop's care of the pilot roster, run in the game directory with no drop file and no
// caller (as --bulletin is), so that a BBS event or the sysop may run it while nodes play:
//   --pilots                          the pilots in score order, as the bulletin ranks them
//   --remove-pilot=NAME               takes a pilot off the roster
//   --rename-pilot=NAME --to=NEW      gives a pilot another name
//   --new-season                      the pilot files go to a backup folder beside them, named
//                                     with the date and time, and the rankings start empty
//   --restore-season=FOLDER           puts a backup back (--confirm where pilots who played
//                                     since it would be lost)
// Each works under the score files' lock the nodes take and writes its files as one change,
// with ROSTER.GEN, so that a call whose pilot it took away does not write him back. A name
// given is upper-cased, as the game stores names, then matched exactly. Results go to
// standard output; a refusal or an error to standard error, with exit code 1.

#include <string>
#include <string_view>

// Whether the command line asks for one of these commands.
bool MaintenanceAsked();
// Carries out the command the command line names and ends the program (0 when done).
[[noreturn]] void RunMaintenance();

// A name from the command line as the game stores names: typed in UTF-8 on the sysop's
// terminal (the code page 437 characters the pilot list shows), upper-cased.
std::string PilotNameGiven(std::string_view typed);
// Why a name is none a drop file could give the game (empty, a control byte, a blank in
// front, longer than a pilot's name may be); empty when it is one.
std::string NameRefusal(std::string_view name);
// The backup folder of a season started at this date and time: season-YYYY-MM-DD-HHMMSS.
std::string SeasonFolderName(int year, int month, int day, int hour, int minute, int second);
