#include "door/call_trace.h"

#include <string>
#include <string_view>

#include "door/door_init.h"
#include "door/platform/door_log.h"
#include "door/platform/lines/port_lines.h"
#include "door/platform/process.h"
#include "door/platform/trace.h"
#include "door/platform/wire_names.h"
#include "session/door_session.h"
#include "setup/usage.h"

namespace {

// Read once, for every run of the program.
const std::string& EnvironmentTrace() {
  static const std::string name = GetEnvironment("ASTROLUX_TRACE");
  return name;
}
bool EnvironmentTracesMachine() {
  static const bool machine = [] {
    const std::string value = GetEnvironment("ASTROLUX_TRACE_MACHINE");
    return !value.empty() && value != "0";
  }();
  return machine;
}

std::string TracePath() {
  const std::string given = PlatformParameter("trace");
  if (!given.empty()) return given;
  const std::string& perNode = EnvironmentTrace();
  return perNode.empty() ? perNode : perNode + "." + std::to_string(Session.NodeNumber);
}

std::string YesNo(bool value) { return value ? "yes" : "no"; }

struct Setting {
  std::string_view Name;
  std::string (*Value)();
};
// What the configuration, the command line and the drop file have settled.
const Setting Settings[] = {
    {"BBSTYPE", [] { return BbsSoftwareNames[Session.BbsType].Str(); }},
    {"node", [] { return std::to_string(Session.NodeNumber); }},
    {"drop path", [] { return Session.DropPath.Str(); }},
    {"drop file", [] { return DisplayedDropFileName(); }},
    {"COMPORT", [] { return std::to_string(Session.ComPort); }},
    {"line", [] {
       const std::string line = LineParameter(Session.ComPort);
       return line.empty() ? std::string("stdio") : line;
     }},
    {"driver", [] { return std::string(Session.UseFossil ? "FOSSIL" : "INTERNAL"); }},
    {"speed", [] { return std::to_string(Session.BaudRate); }},
    {"local", [] { return YesNo(Session.LocalMode); }},
    {"graphics", [] { return std::to_string(Session.GraphicsLevel); }},
    {"minutes", [] { return std::to_string(Session.MinutesAllowed); }},
    {"MAXTIME", [] { return std::to_string(Session.MaxTime); }},
    {"INACTIVITY", [] { return std::to_string(Session.InactivityMinutes); }},
    {"TIMEWARN", [] { return YesNo(Session.TimeWarnings); }},
    {"STATUS", [] { return YesNo(Session.StatusLineOn); }},
    {"QUIET", [] { return YesNo(Session.QuietMode); }},
    {"SYSOPSHELL", [] { return YesNo(Session.SysopShell); }},
    {"REALNAMES", [] { return YesNo(Session.Door32RealNames); }},
    {"DOOR32SECONDS", [] { return YesNo(Session.Door32Seconds); }},
    {"SPEAKER", [] { return Session.SpeakerChoice.Str(); }},
    {"LOGFILE", [] { return LogFile(); }},
};

// A parameter the door itself reads: a switch (/N3), the help (? or /?), a node number.
bool DoorParameter(std::string_view argument) {
  if (argument.empty()) return false;
  if (argument[0] == '/' || argument[0] == '?') return true;
  return argument.find_first_not_of("0123456789") == std::string_view::npos;
}

// The program's arguments as given, but for any the door does not know, which it has no use
// for and does not show: a BBS may pass a password it was told to.
std::string ArgumentsShown() {
  std::string shown;
  for (const std::string& argument : ProgramArguments()) {
    const bool known = argument.rfind("--", 0) == 0 ? KnownSwitch(argument) : DoorParameter(argument);
    shown += (shown.empty() ? "" : " ") + (known ? TraceQuoted(argument) : std::string("withheld"));
  }
  return shown;
}

void TraceSettings() {
  TraceRecord("setting", "arguments " + ArgumentsShown());
  for (const Setting& setting : Settings) {
    TraceRecord("setting", std::string(setting.Name) + " " + TraceQuoted(setting.Value()));
  }
}

}  // namespace

void StartCallTrace() {
  TraceStop();  // a run before this one in the same process left nothing open
  if (PlatformParameter("trace").empty() && EnvironmentTrace().empty()) return;
  TraceStart(static_cast<std::uint8_t>(TraceCall | (EnvironmentTracesMachine() ? TraceMachine : 0)));
}

void OpenCallTrace() {
  if (!TraceWaitsForItsFile()) return;
  const std::string path = TracePath();
  std::string failure;
  if (!TraceOpen(path, failure)) {
    WriteLog("trace_error", {{"file", path}, {"text", failure}});
    LogNoteOnLocalScreen("The trace " + path + " cannot be written (" + failure + "); the door goes on without it.");
    return;
  }
  TraceSettings();
}
