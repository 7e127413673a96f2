/*
 * Holds the help text and uses it as the table of known "--" switches too. ListedSwitches cuts the
 * names out of the text each time KnownSwitch needs them, SwitchName cuts the name out of a
 * parameter, and NameMatches compares the two. UnknownSwitches runs this over the program's
 * arguments, and LogUnknownSwitches writes the result to the log. A help request goes its own way:
 * UsageAsked looks for it, and PrintUsage prints the text and ends the program.
 */
#include "setup/usage.h"

#include <cstdio>
#include <string>
#include <vector>

#include "door/platform/door_log.h"
#include "door/platform/process.h"

namespace {

// Layout matters here as well as wording. A switch entry must keep its two-blank indent and start
// its own line, or KnownSwitch stops accepting it; a description line must stay indented deeper,
// or one that began with "--" would be taken for a switch. Listing a name makes it known but gives
// it no effect by itself. The slash switches, "?" and "-h" are not gathered from here.
constexpr std::string_view Usage =
    "Astrolux #1  Frontier Sweeper, a door for BBS programs.\n"
    "\n"
    "Usage: astrolux [/Pdir] [/Nnode] [/L | /M | /S] [--comN=LINE] [--dropfile=PATH] ...\n"
    "\n"
    "Start it with the game directory (DOOR.CFG and the pilot files) as the current\n"
    "directory. BBSTYPE in DOOR.CFG names the drop file the BBS writes.\n"
    "\n"
    "  /Pdir            the directory of the node's drop file\n"
    "  /Nnode           the node number\n"
    "  /L               a local logon: the door asks for the pilot's name at the console\n"
    "  /M               the maintenance logon, at the console\n"
    "  /S               read DORINFOn.DEF, whatever BBSTYPE says\n"
    "  --dropfile=PATH  the drop file's full path: its name picks the reader (over\n"
    "                   BBSTYPE), its directory is the drop path (over /P)\n"
    "  --inactivity=N   end the call after N minutes without a key (over INACTIVITY\n"
    "                   in DOOR.CFG; 0: no limit)\n"
    "  --comN=LINE      what stands behind serial port COMN (N is 1 to 4; the drop file\n"
    "                   names the caller's port), one of:\n"
    "      stdio              the caller on standard input and output (the default)\n"
    "      socket:N           a connected socket passed as descriptor N, raw bytes\n"
    "      telnet:N           the same socket, with the door speaking telnet on it\n"
    "      listen:HOST:PORT   the door waits for one telnet caller on that address\n"
    "      connect:HOST:PORT  the door connects to that address, raw bytes\n"
    "      tty:PATH           a serial device or a pty, at the drop file's speed\n"
    "  --caller-charset=SET\n"
    "                   the caller's character set: cp437, utf8, or auto (from the\n"
    "                   telnet terminal type)\n"
    "  --speaker=WHAT   the PC speaker: off, alsa, or alsa:DEVICE\n"
    "  --trace=FILE     writes a trace of the call to FILE (made anew, mode 0600): the\n"
    "                   drop file as read (lines the door does not use withheld), the\n"
    "                   settings, and every byte in and out of the caller's line with\n"
    "                   its time; stops at 16 MB. ASTROLUX_TRACE=FILE in the\n"
    "                   environment does the same for every node, into FILE.N\n"
    "  ? or /?          the sysop's hot-key help, on the local screen\n"
    "  --help, -h       this text\n"
    "\n"
    "Instead of a call:\n"
    "  --check          tells, line by line, what a call with the rest of this command\n"
    "                   line would meet and what to fix; exit code 1: none would start\n"
    "  --bulletin=PATH  writes the pilot rankings to PATH (.ans, .asc, .txt or .html)\n"
    "  --nodes          lists the running nodes\n"
    "  --watch=N        watches node N and takes the sysop's keys to it (Ctrl-] leaves)\n"
    "\n"
    "Looking after the pilots (while nodes play, too):\n"
    "  --pilots         lists the pilots in score order: rank, name, score, title\n"
    "  --remove-pilot=NAME\n"
    "                   takes the pilot NAME off the rankings\n"
    "  --rename-pilot=NAME\n"
    "                   gives the pilot NAME the name that --to= gives\n"
    "  --to=NEW         the new name, for --rename-pilot=\n"
    "  --new-season     moves the pilot files to a backup folder (season-DATE-TIME)\n"
    "                   and starts the rankings empty\n"
    "  --restore-season=FOLDER\n"
    "                   puts the backup in FOLDER back\n"
    "  --confirm        with --restore-season=: even when pilots who played since the\n"
    "                   backup would be lost\n"
    "\n"
    "The inter-board league (LEAGUE.CFG; for the board's timed event):\n"
    "  --league-keygen=FILE\n"
    "                   makes this board's key pair: the secret key into the new FILE,\n"
    "                   the public key printed for the coordinator\n"
    "  --league-export  a member: a snapshot of its pilots into the mailer's outbound\n"
    "  --league-merge   the hub: takes the members' snapshots, ranks the league and\n"
    "                   holds each member's ranking for its next poll\n"
    "  --league-import  a member: takes the hub's ranking from the secure inbound\n"
    "  --league         with --bulletin=PATH: the league's rankings, each pilot's\n"
    "                   board named\n"
    "\n"
    "Setting it up under a BBS (Synchronet, Mystic, WWIV, ENiGMA): README.md, the\n"
    "sections \"Running it as a door\" and \"Running it under your BBS\"; the league:\n"
    "the sections \"The league: for its coordinator\" and \"The league: for a member\".\n";

// The whole parameter must match, in lower case.
bool AsksForUsage(const std::string& parameter) { return parameter == "--help" || parameter == "-h"; }

// The switches the usage lists are its lines that start with two blanks and "--"; a name
// runs to "=", a blank, a comma or the line's end. The usage is the one list, so a switch
// added to it is known at once.
std::vector<std::string_view> ListedSwitches() {
  std::vector<std::string_view> names;
  constexpr std::string_view lineStart = "\n  --";
  // The newline in the search text passes over a switch named inside a description, such as "with
  // --restore-season=:". Each search resumes one character after the last match, so entries on
  // adjacent lines are all found.
  for (std::size_t at = Usage.find(lineStart); at != std::string_view::npos; at = Usage.find(lineStart, at + 1)) {
    const std::size_t from = at + lineStart.size();
    // The line "  --comN=LINE" gives comN and "  --help, -h" gives help. The views point into the
    // constant text, so they outlast this function.
    names.push_back(Usage.substr(from, Usage.find_first_of("= ,\n", from) - from));
  }
  return names;
}

// A listed name's "N" stands for a port's number (--comN=: COM1 to COM4).
bool NameMatches(std::string_view listed, std::string_view name) {
  const std::size_t port = listed.find('N');
  // Equal length also ensures that name[port] below exists. Any capital N counts as the
  // placeholder, so a new switch with one in its name would be matched as a port.
  if (port == std::string_view::npos || name.size() != listed.size()) return listed == name;
  // For com2 the N is at index 3: com equals com, 2 is in range and both remainders are empty, so
  // it matches. com5 fails on the digit, and so does a literal comN.
  return name.substr(0, port) == listed.substr(0, port) && name[port] >= '1' && name[port] <= '4' &&
         name.substr(port + 1) == listed.substr(port + 1);
}

std::string_view SwitchName(std::string_view parameter) {
  // Callers check for the leading "--" first, because substr(2) throws on a parameter shorter than
  // two characters. "--trace=FILE" gives trace, and a lone "--" gives an empty name.
  const std::string_view name = parameter.substr(2);
  return name.substr(0, name.find('='));
}


}  // namespace

bool UsageAsked() {
  for (int index = 1; index <= ParamCount(); ++index) {
    if (AsksForUsage(ParamStr(index))) return true;
  }
  return false;
}

std::string_view UsageText() { return Usage; }

void PrintUsage() {
  std::fwrite(Usage.data(), 1, Usage.size(), stdout);
  // Flushed before ProgramEnd, so the output does not depend on how that ends the process.
  std::fflush(stdout);
  ProgramEnd(0);
}

bool KnownSwitch(std::string_view parameter) {
  // With 0 as its start, rfind can match only at the beginning, which makes this a prefix test.
  if (parameter.rfind("--", 0) != 0) return false;
  const std::string_view name = SwitchName(parameter);
  for (const std::string_view listed : ListedSwitches()) {
    if (NameMatches(listed, name)) return true;
  }
  return false;
}

std::vector<std::string> UnknownSwitches() {
  std::vector<std::string> unknown;
  for (const std::string& parameter : ProgramArguments()) {
    // The value is left off, so "--trcae=FILE" is reported as "--trcae"; an unknown switch given
    // twice is listed twice.
    if (parameter.rfind("--", 0) == 0 && !KnownSwitch(parameter)) unknown.push_back("--" + std::string(SwitchName(parameter)));
  }
  return unknown;
}

void LogUnknownSwitches() {
  for (const std::string& name : UnknownSwitches()) WriteLog("unknown_switch", {{"switch", name}});
}
