#pragma once
// astrolux --check, the door's part: what a call started with this command line would meet
// before the game's own files, one line each, OK or what to fix: the configuration file, the
// command line, the drop file and what it gives of the caller, the caller's line, the
// character set and the speaker, and the node monitor's folder. Nothing is started: no line
// is opened for the caller, no terminal is taken, nothing is written. The set-up runs in its
// collecting mode, so that each of its errors is a line here instead of the end.

#include <string>
#include <string_view>
#include <vector>

enum class CheckVerdict {
  Ok,
  Note,  // a value mended or held, or what is made only at call time: nothing to mend
  Fix,   // a call starts, but without something the sysop asked for
  Fail,  // no call would start
};
struct CheckLine {
  CheckVerdict Verdict;
  std::string Text;
};
using CheckLines = std::vector<CheckLine>;

// Runs the door's set-up as a node would with this command line (the configuration file
// named), and says what it met.
CheckLines CheckDoorSetUp(std::string_view configName);
// Whether a call would start: no line failed.
bool CallWouldStart(const CheckLines& lines);
// The report as the sysop reads it: each line after its word (OK, NOTE, FIX, FAIL), then
// whether a call would start.
std::string CheckReport(const CheckLines& lines);
