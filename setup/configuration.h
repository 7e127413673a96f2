#pragma once
// The door's configuration: defaults, the configuration file and the command line, and the
// one way a set-up step stops the door.

#include <cstdint>
#include <string_view>

#include "base/bounded_string.h"
#include "door/platform/files.h"

// Every configuration field of the session to its default.
void SetConfigurationDefaults();

// The defaults, then the configuration file (looked for in the current directory unless the
// name says otherwise), then the command line, which wins. Stops the door through
// ReportSetupError when the file is missing or holds an invalid parameter.
void LoadConfiguration(std::string_view configName);

// The configuration file alone, over what the session holds (the defaults, for LoadConfiguration).
void ReadConfigurationFile(std::string_view configName);

// For a command run without a caller (a BBS event's bulletin, maintenance): the log the
// configuration's LOGFILE names, and nothing else of it. No log when there is no such file.
void UseConfiguredLog(std::string_view configName);

// The words of one configuration line.
struct ConfigurationLine {
  BoundedString<80> Keyword;   // first word, upper case
  BoundedString<80> Argument;  // second word, upper case
  BoundedString<80> Rest;      // everything after the keyword, outer blanks removed, case kept
};
// False when the line is to be ignored: a comment, or no word at all.
bool SplitConfigurationLine(std::string_view line, ConfigurationLine& words);
// Applies one line to the session; false when it holds an invalid parameter.
bool ApplyConfigurationLine(std::string_view line);
// Applies every line from the current position; false at the first invalid parameter.
bool ApplyConfigurationText(TextFile& file);
// The switches of the command line: logon mode, node number, drop-file directory, and the
// caller's character set (--caller-charset=), which stops the door when it names none.
void ApplyCommandLine();
// The BBSTYPE word for a BbsType ("DOORSYS"); empty for one no word names (the /M and /S logons).
std::string_view BbsTypeWordFor(std::uint8_t type);
// Whether the command line gives the node (/N): it wins over a drop file that names one.
bool CommandLineNamesNode();

// The fatal-error report of the set-up, on the local screen only: bells, "ERROR: " and the
// message, bells, a 2-second pause; then the program ends with exit code 0. The log has it.
// In the set-up's collecting mode (--check) it ends only the step it came in.
[[noreturn]] void ReportSetupError(std::string_view message);
