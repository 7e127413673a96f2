/*
 * Runs the door's set-up steps one after another and turns what each meets into verdict lines for
 * a report. The steps share the global Session: the configuration and command line come first,
 * because the drop file, line and speaker checks read their choices from it. Each check appends to
 * one CheckLines list, and set-up findings join that list through AddFindings. CheckDoorSetUp
 * fixes the order, while CallWouldStart and CheckReport only read the finished list. A single Fail
 * line is enough to make the answer that no call would start.
 */
#include "door/door_check.h"

#include <algorithm>
#include <string>

#include "door/platform/door_log.h"
#include "door/platform/files.h"
#include "door/platform/lines/port_lines.h"
#include "door/platform/node_monitor.h"
#include "door/platform/process.h"
#include "door/platform/speaker.h"
#include "session/door_session.h"
#include "setup/configuration.h"
#include "setup/drop_files.h"
#include "setup/local_logons.h"
#include "setup/setup_findings.h"
#include "setup/usage.h"

namespace {

CheckVerdict VerdictOf(FindingWeight weight) {
  switch (weight) {
    case FindingWeight::Mend: return CheckVerdict::Note;
    case FindingWeight::Fault: return CheckVerdict::Fix;
    case FindingWeight::Stop: break;
  }
  // Stop ends up here, and so would a value outside the enumeration, so an unknown weight counts
  // as the gravest verdict.
  return CheckVerdict::Fail;
}

// The set-up's findings since the last look, as lines; false when there were none.
bool AddFindings(CheckLines& lines) {
  const std::vector<SetupFinding> findings = TakeSetupFindings();
  for (const SetupFinding& finding : findings) lines.push_back({VerdictOf(finding.Weight), finding.Text});
  return !findings.empty();
}

// Takes an index rather than an iterator, because the list grows between the moment a caller notes
// its place and the moment it asks. When from equals the size, the range is empty and the answer
// is false.
bool AnyFailSince(const CheckLines& lines, std::size_t from) {
  return std::any_of(lines.begin() + static_cast<std::ptrdiff_t>(from), lines.end(),
                     [](const CheckLine& line) { return line.Verdict == CheckVerdict::Fail; });
}

std::string ReaderName() {
  // The type indexes a fixed table, so one outside it gives "?" instead of a read past the end.
  return Session.BbsType < BbsTypeCount ? BbsDropFileNames[Session.BbsType].Str() : std::string("?");
}

std::string SoftwareName() {
  return Session.BbsType < BbsTypeCount ? BbsSoftwareNames[Session.BbsType].Str() : std::string("?");
}

void CheckConfiguration(CheckLines& lines, std::string_view configName) {
  SetConfigurationDefaults();
  RunSetupStep([&] { ReadConfigurationFile(configName); });
  // Any finding, even a mere Note, takes the place of this summary. The values shown are those in
  // force before the command line is applied, since CheckCommandLine runs later.
  if (!AddFindings(lines)) {
    lines.push_back({CheckVerdict::Ok, std::string(configName) + ": read; the drop file is " + ReaderName() +
                                           " (" + SoftwareName() + "), MAXTIME " + std::to_string(Session.MaxTime) +
                                           ", " + (Session.UseFossil ? "the FOSSIL interface" : "the door's own UART driver")});
  }
}

void CheckCommandLine(CheckLines& lines) {
  ApplyCommandLine();
  AddFindings(lines);
  for (const std::string& unknown : UnknownSwitches()) {
    // Fix and not Fail: an ignored switch does not keep a call from starting.
    lines.push_back({CheckVerdict::Fix, "command line: " + unknown +
                                            " is no switch of the door (astrolux --help lists them): it is ignored"});
  }
}

// The drop files that do stand in the drop directory, when the reader's is missing: one of
// them may be what the BBS writes, for another BBSTYPE.
void SuggestOtherDropFiles(CheckLines& lines) {
  for (const std::string& name : DropFilesIn(Session.DropPath.View())) {
    std::uint8_t type = 0;
    BbsTypeForDropFile(name, Session.BbsType, type);
    // A file that maps to the configured type would only repeat the setting that has just failed,
    // so it is not offered.
    if (type == Session.BbsType) continue;
    const std::string_view word = BbsTypeWordFor(type);
    // Reached only after the drop file step has failed, so this Fail adds advice and does not
    // change the outcome.
    lines.push_back({CheckVerdict::Fail, "the drop directory holds " + name + ", which " +
                                             (word.empty() ? std::string("another reader") : "BBSTYPE " + std::string(word)) +
                                             " reads (or --dropfile= naming it)"});
  }
}

// Judges the drop file by the lines its own loading adds. Notes and Fix lines still leave it
// counted as read; only a Fail leads to the suggestions and skips the caller's details.
void CheckDropFile(CheckLines& lines) {
  if (OwnLogon()) {
    lines.push_back({CheckVerdict::Note, "no drop file is read: " + SoftwareName() +
                                             " logon, played at the console (BBSTYPE names the BBS's drop file)"});
    return;
  }
  SetSetupFindingPlace(ReaderName());
  // Marks where this step's lines begin, so that an earlier Fail from the configuration is not
  // taken for a drop file failure.
  const std::size_t from = lines.size();
  RunSetupStep(LoadDropFile);
  AddFindings(lines);
  if (AnyFailSince(lines, from)) {
    lines.push_back({CheckVerdict::Fail, "looked for " + SetupSource()});
    SuggestOtherDropFiles(lines);
    return;
  }
  // The success line can be written only after loading, yet it belongs above the findings. With
  // from = 3 and two notes at 3 and 4, it goes in at 3 and the notes move to 4 and 5.
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(from),
               {CheckVerdict::Ok, "drop file " + SetupSource() + ", read as " + ReaderName() + " (" + SoftwareName() + ")"});
  for (const auto& [label, value] : SessionInfo()) {
    // Entries without a label are left out of the report.
    if (!label.empty()) lines.push_back({CheckVerdict::Ok, "  " + label + value});
  }
}

CheckVerdict VerdictOf(LineReadiness readiness) {
  switch (readiness) {
    case LineReadiness::Ready: return CheckVerdict::Ok;
    case LineReadiness::AtCallTime: return CheckVerdict::Note;
    case LineReadiness::Fault: break;
  }
  return CheckVerdict::Fail;
}

std::string CharsetDescription(std::string_view charset) {
  if (charset == "auto") return "auto (asks the caller's telnet client: cp437 for a BBS terminal program, utf8 for others)";
  return std::string(charset);
}

std::string PortLine(int port) {
  const std::string parameter = LineParameter(port);
  return "COM" + std::to_string(port) + " " + (parameter.empty() ? "stdio" : parameter);
}

// The caller's port, and every other one the command line gives a line: a line the caller is
// not on is left alone by the door, so at most it is to fix.
void CheckTheLines(CheckLines& lines) {
  const int port = Session.ComPort;
  const std::string callers = "COM" + std::to_string(port);
  for (int other = 1; other <= 4; ++other) {
    // In a local session the caller's own port is not skipped: with ComPort 1 and a com1 parameter
    // given, COM1 is reported as unused too.
    if ((other == port && !Session.LocalMode) || PlatformParameter("com" + std::to_string(other)).empty()) continue;
    // The verdict is Fix however ready the line is, because even a faulty line here cannot stop a
    // call that does not use it.
    lines.push_back({CheckVerdict::Fix, PortLine(other) + ": " + CheckHostLine(other).Text + "; but the caller is " +
                                            (Session.LocalMode ? "local" : "on " + callers) + ": the door leaves it unused"});
  }
  if (Session.LocalMode) {
    lines.push_back({CheckVerdict::Note, "the session is local: no line is used, the game is played at the console"});
    return;
  }
  // Tested after the local case, so a local session may have a port such as 0 without failing, and
  // before CheckHostLine, which is then asked only about ports 1 to 4.
  if (port < 1 || port > 4) {
    lines.push_back({CheckVerdict::Fail, callers + ": the door's ports are COM1 to COM4"});
    return;
  }
  const LineCheck line = CheckHostLine(port);
  lines.push_back({VerdictOf(line.Readiness), PortLine(port) + ": " + line.Text});
  if (line.Readiness != LineReadiness::Fault) {
    lines.push_back({CheckVerdict::Ok, "the caller's character set: " + CharsetDescription(HostLineCharsetChoice(port))});
  }
}

void CheckSpeaker(CheckLines& lines) {
  const std::string parameter = PlatformParameter("speaker");
  // The command line's parameter wins; the Session's choice counts only when that is empty.
  const std::string choice = parameter.empty() ? Session.SpeakerChoice.Str() : parameter;
  if (!ValidSpeakerChoice(choice)) {
    lines.push_back({CheckVerdict::Fail, "--speaker=" + choice + ": the door stops with \"ERROR: --speaker= takes off, "
                                                                 "alsa or alsa:DEVICE\""});
  } else if (choice.empty()) {
    lines.push_back({CheckVerdict::Ok, "the speaker: the sound device where the local screen is on a terminal, "
                                       "silence for a headless node"});
  } else {
    lines.push_back({CheckVerdict::Ok, "the speaker: " + choice});
  }
}

void CheckMonitorFolder(CheckLines& lines) {
  const std::string problem = MonitorFolderProblem();
  if (problem.empty()) {
    lines.push_back({CheckVerdict::Ok, "nodes/: the nodes publish their screens there for --nodes and --watch"});
  } else {
    lines.push_back({CheckVerdict::Fix, problem + ": the nodes run, but without a monitor"});
  }
}

// The log the configuration names: a call goes on without a log it cannot write, so at most
// it is to fix.
void CheckTheLog(CheckLines& lines, std::string_view configName) {
  const std::string path = LogFile();
  if (path.empty()) {
    lines.push_back({CheckVerdict::Ok, "the door log: none (" + std::string(configName) + " has no LOGFILE line)"});
    return;
  }
  std::string failure;
  if (LogWritable(failure)) {
    lines.push_back({CheckVerdict::Ok, "the door log " + path + ": the nodes append their lines there"});
    return;
  }
  lines.push_back({CheckVerdict::Fix, "the door log " + path + " cannot be written by user " + ProcessUserName() +
                                          " (" + failure + "): the calls go on without it"});
  SetLogFile("");  // said here: not once more after the report
}

// Every word is four characters wide, padded with spaces where needed. With the two spaces
// CheckReport adds, each text starts in the seventh column.
const char* Word(CheckVerdict verdict) {
  switch (verdict) {
    case CheckVerdict::Ok: return "OK  ";
    case CheckVerdict::Note: return "NOTE";
    case CheckVerdict::Fix: return "FIX ";
    case CheckVerdict::Fail: break;
  }
  return "FAIL";
}

}  // namespace

CheckLines CheckDoorSetUp(std::string_view configName) {
  CheckLines lines;
  if (RunsAsRoot()) {
    lines.push_back({CheckVerdict::Note, "run as root: run it as the user the BBS runs its nodes as, or what it says "
                                         "of access is root's"});
  }
  // Collecting has to be on before the first step that can report an error, and it is switched off
  // again once the last check is done.
  CollectSetupFindings(true);
  Session.NodeNumber = 1;
  CheckConfiguration(lines, configName);
  CheckCommandLine(lines);
  CheckDropFile(lines);
  CheckTheLines(lines);
  CheckSpeaker(lines);
  CheckMonitorFolder(lines);
  // Comes last because it may clear the log file name, which would change what any later step
  // finds there.
  CheckTheLog(lines, configName);
  CollectSetupFindings(false);
  return lines;
}

// Note and Fix lines do not count against the call, and an empty list gives true.
bool CallWouldStart(const CheckLines& lines) { return !AnyFailSince(lines, 0); }

std::string CheckReport(const CheckLines& lines) {
  std::string report;
  for (const CheckLine& line : lines) report += std::string(Word(line.Verdict)) + "  " + line.Text + "\n";
  report += CallWouldStart(lines) ? "A call would start.\n" : "No call would start: mend the lines marked FAIL.\n";
  return report;
}
