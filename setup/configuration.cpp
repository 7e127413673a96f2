#include "setup/configuration.h"

#include <optional>
#include <string>

#include "session/door_session.h"
#include "base/number_text.h"
#include "door/platform/clock.h"
#include "door/platform/door_log.h"
#include "door/platform/lines/charset_line.h"
#include "door/platform/process.h"
#include "door/platform/screen.h"
#include "door/platform/speaker.h"
#include "session/video_utils.h"
#include "setup/drop_files.h"
#include "setup/setup_findings.h"
#include "setup/setup_text.h"
#include "setup/usage.h"

namespace {

constexpr std::size_t LongestLine = 255;

// Only a space ends the word. Text without one comes back whole, because find then gives npos and
// substr stops at the end.
std::string_view FirstWord(std::string_view text) { return text.substr(0, text.find(' ')); }

// A line's text from its keyword on (comments aside): empty for a line of no word.
std::string_view FromKeyword(std::string_view line) { return TrimLeadingBlanks(line.substr(0, LongestLine)); }
// Everything after the keyword, outer blanks removed, case kept.
std::string_view AfterKeyword(std::string_view fromKeyword) {
  return TrimTrailingBlanks(TrimLeadingBlanks(fromKeyword.substr(FirstWord(fromKeyword).size())));
}

struct BbsTypeWord {
  std::string_view Word;
  BbsType Type;
};
// QUICK names the RBBS-style DORINFO reader; QuickBbs itself is only the /S switch.
constexpr BbsTypeWord BbsTypeWords[] = {
    {"LOCAL", Local},     {"SYSOP", Sysop},       {"PCB14", PcBoard14},  {"PCB12", PcBoard12},
    {"WWIV", Wwiv},       {"QUICK", Rbbs},        {"RBBS", Rbbs},        {"PHOENIX", Phoenix},
    {"WILDCAT", Wildcat}, {"DOORSYS", DoorSys},   {"SPITFIRE", Spitfire}, {"2AM", TwoAm},
    {"DOOR32", Door32},
};

// The argument arrives in upper case, so "bbstype wildcat" matches WILDCAT. A missing or unknown
// word leaves the session's type as it was and counts as invalid.
bool SetBbsType(const ConfigurationLine& words) {
  for (const BbsTypeWord& entry : BbsTypeWords) {
    if (words.Argument == entry.Word) {
      Session.BbsType = entry.Type;
      return true;
    }
  }
  return false;
}

bool SetStatusLine(const ConfigurationLine& words) {
  const std::string_view argument = words.Argument;
  if (argument == "ON" || argument == "OFF") {
    Session.StatusLineOn = argument == "ON";
    return true;
  }
  return false;
}

// ALSA's device names are case-sensitive: the choice is taken as written.
bool SetSpeaker(const ConfigurationLine& words) {
  const std::string_view choice = FirstWord(words.Rest);
  if (!ValidSpeakerChoice(choice)) return false;
  Session.SpeakerChoice = choice;
  return true;
}

bool SetCallerCharsetWord(const ConfigurationLine& words) {
  const std::optional<CallerCharset> charset = CallerCharsetNamed(words.Argument.View());
  // An empty optional is what SetConfigurationDefaults passes for the default, so an unknown word
  // must not reach this call.
  if (charset) SetCallerCharset(charset);
  return charset.has_value();
}

// The command line's choice wins over the configuration's.
void ApplyCallerCharsetParameter() {
  const std::string value = PlatformParameter("caller-charset");
  if (value.empty()) return;
  const std::optional<CallerCharset> charset = CallerCharsetNamed(value);
  if (!charset) ReportSetupError("Invalid parameter --caller-charset=" + value + " (cp437, utf8 or auto)");
  SetCallerCharset(charset);
}

// Minutes of the inactivity limit: a whole number 0 to 32767, 0 for none.
bool InactivityMinutesFrom(std::string_view text, std::uint16_t& minutes) {
  std::int32_t number = 0;
  // The result of TextToNumber is tested first, so text that is no number fails instead of
  // counting as 0, which would mean no limit. 32767 passes and 32768 fails; on failure minutes
  // keeps its old value.
  if (!TextToNumber(text, number) || number < 0 || number > 32767) return false;
  minutes = static_cast<std::uint16_t>(number);
  return true;
}

void ApplyInactivityParameter() {
  const std::string value = PlatformParameter("inactivity");
  if (value.empty()) return;
  if (!InactivityMinutesFrom(value, Session.InactivityMinutes)) {
    ReportSetupError("Invalid parameter --inactivity=" + value + " (minutes up to 32767, 0 for none)");
  }
}

using Words = const ConfigurationLine&;

bool SetInactivity(Words words) { return InactivityMinutesFrom(words.Argument, Session.InactivityMinutes); }

// A number for a field of 8 or 16 bits (most: 255 or 65535), kept in the field's width as
// the number rule stores it; one that is no number or does not fit is noted with the value
// the field gets.
std::uint16_t FieldNumber(Words words, std::int32_t most) {
  std::int32_t number = 0;
  const bool isNumber = TextToNumber(words.Argument, number);
  const auto kept = static_cast<std::uint16_t>(number & most);
  if (!isNumber || number < 0 || number > most) {
    NoteSetupFault(words.Keyword.Str() + " \"" + std::string(FirstWord(words.Rest)) + "\" is not a number from 0 to " +
                   std::to_string(most) + ": " + std::to_string(kept) + " is used");
  }
  return kept;
}
std::uint8_t ByteSetting(Words words) { return static_cast<std::uint8_t>(FieldNumber(words, 0xFF)); }
std::uint16_t WordSetting(Words words) { return FieldNumber(words, 0xFFFF); }

std::string BbsTypeWordList() {
  std::string list;
  for (const BbsTypeWord& entry : BbsTypeWords) list += (list.empty() ? "" : ", ") + std::string(entry.Word);
  return list;
}

struct Keyword {
  std::string_view Word;
  bool (*Apply)(Words words);  // false: invalid parameter
  std::string (*Takes)() = nullptr;  // what it takes, for a line that gives something else
};
// Matched in this order; the first match decides.
constexpr Keyword Keywords[] = {
    {"QUIET", [](Words) { Session.QuietMode = true; return true; }},
    {"FORCECOM", [](Words w) { Session.ComPort = ByteSetting(w); return true; }},
    {"COLOR", [](Words) { Session.LocalColour = true; return true; }},
    {"MONO", [](Words) { Session.LocalColour = false; return true; }},
    {"SYSOPFIRST", [](Words w) { Session.SysopFirstName = w.Rest; return true; }},
    {"SYSOPLAST", [](Words w) { Session.SysopLastName = w.Rest; return true; }},
    {"BBSNAME", [](Words w) { Session.BbsName = w.Rest; return true; }},
    {"BBSTYPE", SetBbsType, BbsTypeWordList},
    {"STATUS", SetStatusLine, [] { return std::string("ON or OFF"); }},
    {"MAXTIME", [](Words w) { Session.MaxTime = WordSetting(w); return true; }},
    {"INTERNAL", [](Words) { Session.UseFossil = false; return true; }},
    {"STATFORE", [](Words w) { Session.StatusForeground = ByteSetting(w); return true; }},
    {"STATBACK", [](Words w) { Session.StatusBackground = ByteSetting(w); return true; }},
    {"COLOR1", [](Words) { Session.ColorOneFlag = true; return true; }},
    {"43LINE", [](Words) { Session.TallScreen = true; return true; }},
    {"COMPORT", [](Words w) { Session.ComPort = ByteSetting(w); return true; }},
    // The PC's sound card: known, and of no use here.
    {"SOUNDBLASTER", [](Words) { return true; }},
    {"SBINT", [](Words) { return true; }},
    {"SBADDR", [](Words) { return true; }},
    {"SPEAKER", SetSpeaker, [] { return std::string("off, alsa or alsa:DEVICE"); }},
    {"SYSOPSHELL", [](Words) { Session.SysopShell = true; return true; }},
    {"CALLERCHARSET", SetCallerCharsetWord, [] { return std::string("CP437, UTF8 or AUTO"); }},
    {"INACTIVITY", SetInactivity, [] { return std::string("minutes from 0 to 32767"); }},
    {"TIMEWARN", [](Words) { Session.TimeWarnings = true; return true; }},
    {"REALNAMES", [](Words) { Session.Door32RealNames = true; return true; }},
    {"DOOR32SECONDS", [](Words) { Session.Door32Seconds = true; return true; }},
    {"LOGFILE", [](Words) { return true; }},  // taken by UseLogOf, before every other line
};

// The log named before any other line is applied, so that a fault on an earlier line is
// logged as well; the file is read again from its start afterwards. The path is taken from
// the line itself, with its case, up to the line's bound (longer than the words' 80).
void UseLogOf(TextFile file) {
  std::string line;
  ConfigurationLine words;
  while (!TextEof(file)) {
    TextReadLine(file, line);
    if (!SplitConfigurationLine(line, words) || words.Keyword.View() != "LOGFILE") continue;
    SetLogFile(AfterKeyword(FromKeyword(line)));
  }
}

// Adds a closing backslash only when the path lacks one: "C:\BBS" becomes "C:\BBS\".
void SetDropPath(std::string_view path) {
  std::string directory(path);
  if (directory.empty() || directory.back() != '\\') directory += '\\';
  Session.DropPath = directory;
}

}  // namespace

void SetConfigurationDefaults() {
  Session.MaxTime = 999;
  Session.QuietMode = false;
  Session.LocalColour = true;
  Session.ComPort = 1;
  Session.SysopFirstName = "ZANTO";
  Session.SysopLastName = "QUIRM";
  Session.BbsName = "The Not-Yet-Named bbs";
  Session.BbsType = Local;
  Session.StatusForeground = 0;
  Session.StatusBackground = 7;
  Session.StatusLineOn = true;
  Session.ColorOneFlag = false;
  Session.TallScreen = false;
  Session.UseFossil = true;
  Session.SpeakerChoice.Clear();
  Session.SysopShell = false;
  Session.InactivityMinutes = 0;
  Session.TimeWarnings = false;
  Session.Door32RealNames = false;
  Session.Door32Seconds = false;
  SetCallerCharset(std::nullopt);
  SetLogFile("");
}

bool SplitConfigurationLine(std::string_view line, ConfigurationLine& words) {
  if (line.substr(0, 2).find(';') != std::string_view::npos) return false;
  const std::string_view fromKeyword = FromKeyword(line);
  if (fromKeyword.empty()) return false;
  const std::string_view rest = AfterKeyword(fromKeyword);
  words.Keyword = UpperCase(FirstWord(fromKeyword));
  words.Argument = UpperCase(FirstWord(rest));
  words.Rest = rest;
  return true;
}

bool ApplyConfigurationLine(std::string_view line) {
  ConfigurationLine words;
  if (!SplitConfigurationLine(line, words)) return true;
  for (const Keyword& keyword : Keywords) {
    if (words.Keyword != keyword.Word) continue;
    if (keyword.Apply(words)) return true;
    NoteSetupStop(words.Keyword.Str() + " \"" + std::string(FirstWord(words.Rest)) + "\" is none of " +
                  (keyword.Takes ? keyword.Takes() : std::string("the values it takes")) +
                  ": the door stops with \"ERROR: Invalid parameter\"");
    return false;
  }
  NoteSetupFault("\"" + words.Keyword.Str() + "\" is no keyword of the door: the line is ignored");
  return true;  // unknown keywords are no error
}

// While collecting, every line is read and each invalid one is noted with its number;
// otherwise the first invalid one ends the reading.
bool ApplyConfigurationText(TextFile& file) {
  std::string line;
  bool valid = true;
  for (std::size_t number = 1; !TextEof(file); ++number) {
    TextReadLine(file, line);
    if (CollectingSetupFindings()) SetSetupFindingPlace(file.Path + " line " + std::to_string(number));
    valid = ApplyConfigurationLine(line) && valid;
    if (!valid && !CollectingSetupFindings()) return false;
  }
  return valid;
}

namespace {

// --dropfile=PATH, as the BBS gives it (not upper-cased): its directory is the drop path and
// its name picks the reader, over BBSTYPE and the switches.
void ApplyDropFileParameter(std::string_view path) {
  // "/bbs/node1/door.sys" splits into "/bbs/node1/" and "door.sys". The slash stays with the
  // directory, and a bare file name gives an empty directory.
  const std::size_t slash = path.find_last_of("/\\");
  const std::string_view directory = slash == std::string_view::npos ? "" : path.substr(0, slash + 1);
  const std::string_view name = path.substr(directory.size());
  std::uint8_t type = 0;
  if (!BbsTypeForDropFile(name, Session.BbsType, type)) {
    ReportSetupError("--dropfile=" + std::string(path) + " names no drop file this door reads " +
                     "(DOOR.SYS, DOOR32.SYS, DORINFOn.DEF, CHAIN.TXT, CALLINFO.BBS, INFO.BBS, " +
                     "SFDOORS.DAT, JUMPER.DAT, PCBOARD.SYS)");
  }
  if (directory.size() > Text255::Capacity || name.size() > Text255::Capacity) {
    ReportSetupError("--dropfile=" + std::string(path) + " is too long");
  }
  Session.BbsType = type;
  Session.DropPath = directory;
  Session.DropFileName = name;
}

// A word for the sysop while the door goes on: on standard error, or for --check, where a
// call that plays as asked all the same is only a note.
void SetupWarning(const std::string& text, FindingWeight weight) {
  if (!CollectingSetupFindings()) {
    SysopMessage(text);
  } else if (weight == FindingWeight::Mend) {
    NoteSetupMend(text);
  } else {
    NoteSetupFault(text);
  }
}

// A configuration left at a local logon (the shipped BBSTYPE SYSOP) under a BBS would play
// the game as the sysop: the sysop is told on standard error, which the BBS logs. The file
// --dropfile= names is read all the same, so there only the shipped SYSOP is worth a word,
// and --check has nothing to mend in it: the README's BBS lines run so.
void WarnOfLocalLogon(std::uint8_t configured, bool dropPathGiven, std::string_view dropFile) {
  if (configured != Local && configured != Sysop) return;
  if (!dropFile.empty() && configured != Sysop) return;
  const std::string logon = std::string("The configuration names a local logon (BBSTYPE ") +
                            (configured == Local ? "LOCAL" : "SYSOP") + ")";
  if (!dropFile.empty()) {
    SetupWarning(logon + "; --dropfile= wins, and the caller is read from " + std::string(dropFile) + ".",
                 FindingWeight::Mend);
  } else if (dropPathGiven) {
    SetupWarning(logon + ", so the drop file in /P is not read and the game is played at the " +
                     "console. Set BBSTYPE to your BBS's drop file, or name it with --dropfile=.",
                 FindingWeight::Fault);
  }
}

}  // namespace

void ApplyCommandLine() {
  std::optional<BbsType> logon;
  bool dropPathGiven = false;
  const std::uint8_t configured = Session.BbsType;
  Session.DropPath.Clear();
  Session.DropFileName.Clear();
  for (int index = 1; index <= ParamCount(); ++index) {
    const std::string parameter = UpperCase(ParamStr(index));
    if (parameter.size() < 2 || parameter[0] != '/') continue;
    const std::string_view value = std::string_view(parameter).substr(2);
    switch (parameter[1]) {
      case 'M': logon = Maint; break;
      case 'L': logon = Local; break;
      case 'S': logon = QuickBbs; break;
      case 'N': Session.NodeNumber = ByteNumber(value); break;
      case 'P':
        SetDropPath(value);
        dropPathGiven = true;
        break;
      default: break;
    }
  }
  if (logon) Session.BbsType = *logon;
  SetLogWho(Session.NodeNumber, {});
  // Before a bad switch can stop the door: a typo may be its cause. --check names them itself.
  if (!CollectingSetupFindings()) LogUnknownSwitches();
  const std::string dropFile = PlatformParameter("dropfile");
  if (CollectingSetupFindings()) SetSetupFindingPlace("command line");
  if (!logon) WarnOfLocalLogon(configured, dropPathGiven, dropFile);
  if (!dropFile.empty()) RunSetupStep([&] { ApplyDropFileParameter(dropFile); });
  RunSetupStep(ApplyCallerCharsetParameter);
  RunSetupStep(ApplyInactivityParameter);
}

std::string_view BbsTypeWordFor(std::uint8_t type) {
  for (const BbsTypeWord& entry : BbsTypeWords) {
    if (entry.Type == type) return entry.Word;
  }
  return {};
}

bool CommandLineNamesNode() {
  for (int index = 1; index <= ParamCount(); ++index) {
    const std::string parameter = ParamStr(index);
    if (parameter.size() >= 2 && parameter[0] == '/' && (parameter[1] == 'N' || parameter[1] == 'n')) {
      return true;
    }
  }
  return false;
}

// DOOR.CFG itself: missing, no text file, or an invalid line stop the door.
void ReadConfigurationFile(std::string_view configName) {
  if (CollectingSetupFindings()) SetSetupFindingPlace(std::string(configName));
  TextFile file;
  const DosError opened = TextOpenRead(file, configName);
  // A FIFO, a device or a file of more than a megabyte is there but is no configuration.
  if (opened == DosDiskReadError) {
    ReportSetupError("Configuration file, " + std::string(configName) +
                     ", is not a text file of at most 1 MB!");
  }
  if (opened != DosOk) {
    ReportSetupError("Configuration file, " + std::string(configName) + ", is missing!");
  }
  UseLogOf(file);
  const bool valid = ApplyConfigurationText(file);
  TextClose(file);
  if (!valid && !CollectingSetupFindings()) ReportSetupError("Invalid parameter");
}

void LoadConfiguration(std::string_view configName) {
  SetConfigurationDefaults();
  RunSetupStep([&] { ReadConfigurationFile(configName); });
  ApplyCommandLine();
}


void UseConfiguredLog(std::string_view configName) {
  SetLogFile("");
  TextFile file;
  if (TextOpenRead(file, configName) != DosOk) return;
  UseLogOf(file);
  TextClose(file);
  LogUnknownSwitches();
}

void ReportSetupError(std::string_view message) {
  if (CollectingSetupFindings()) StopSetupStep(message);
  const std::string report = "ERROR: " + std::string(message);
  WriteLog("setup_error", {{"text", std::string(message)}});
  ConsoleWrite("\a\a");
  ConsoleWrite(report);
  ConsoleWriteLineEnd();
  SysopMessage(report, SysopLog::ByItsEvent);
  ConsoleWrite("\a\a");
  Delay(2000);
  ProgramEnd(0);
}
