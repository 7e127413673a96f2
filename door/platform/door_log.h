#pragma once
// The door's log: one line per event (a call's start and end, the sysop's keys, a limit
// reached, an error), appended to the file the configuration's LOGFILE names, by every node
// of the board and by the commands that run without a caller. Each line is one write to a
// file opened for that line alone (O_APPEND, no link followed), so the lines of two nodes
// never mix and logrotate may move the file at any time. A log that cannot be written gives
// one note and never stops a call.
//
// A line, at most LogLineBound bytes with its LF:
//   YYYY-MM-DD HH:MM:SS node=N caller=NAME event=NAME key=value ...
// Every value is written through LogEscaped; node and caller are empty where there is none.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "door/platform/clock.h"

constexpr std::size_t LogLineBound = 512;

struct LogField {
  std::string Key;  // lower case letters, digits and "_": the program's own words
  std::string Value;  // any bytes; escaped when the line is made
};

// A value as the log writes it: every byte outside "!" to "~", and "%" and "=", becomes "%"
// and two upper-case hexadecimal digits, so no name can end a line, start a field or split
// one. LogUnescaped gives the bytes back.
std::string LogEscaped(std::string_view text);
std::string LogUnescaped(std::string_view text);

// The whole line with its LF. A line that would pass LogLineBound is cut between two
// escaped bytes and ends in the field "cut=yes".
std::string LogLine(const CalendarDate& date, const TimeOfDay& time, std::string_view node,
                    std::string_view caller, std::string_view event,
                    const std::vector<LogField>& fields);

// The file the log goes to, as written (its case kept; relative to the game directory);
// empty: no log. A new file also allows a new note.
void SetLogFile(std::string_view path);
const std::string& LogFile();
// Who the lines are about from now on: the node (0 for none) and the caller (empty: none).
void SetLogWho(int node, std::string_view caller);

// Where the one note goes when the log cannot be written: standard error until a call sets
// its own (the door's shows it on the local screen, since standard error may be the caller's
// own device).
using LogNote = void (*)(std::string_view text);
void SetLogNote(LogNote note);

// Whether the log takes a line now: opened as for a line (and so made where it is not there
// yet), nothing written; the reason where not. For --check.
bool LogWritable(std::string& failure);

// Appends the event's line, stamped with the clock's date and time. Nothing at all while
// the log is off; the listener hears every event either way.
void WriteLog(std::string_view event, const std::vector<LogField>& fields = {});
// Who also hears every event, the log on or off (the trace, which sets itself as it starts).
using LogEventListener = void (*)(std::string_view event, const std::vector<LogField>& fields);
bool ListenToLogEvents(LogEventListener listener);
// An event and its fields as a line has them, without the stamp, the node and the caller.
std::string LogEventText(std::string_view event, const std::vector<LogField>& fields);
// A field the end line of the run carries (the pilot's scores, say), replacing an earlier
// value of the same key.
void HoldLogEndField(std::string_view key, std::string value);
const std::vector<LogField>& LogEndFields();

// Off, nobody, no held field, the note on standard error: as at the start of a run.
void ResetLog();
