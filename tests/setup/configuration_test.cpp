// The configuration file and the command line: which line and which switch sets which
// session field, and the set-up error that stops the door.

#include <filesystem>
#include <string>
#include <vector>

#include "door/platform/door_log.h"
#include "session/door_session.h"
#include "door/platform/lines/charset_line.h"
#include "door/platform/process.h"
#include "door/platform/screen.h"
#include "setup/configuration.h"
#include "setup/setup_findings.h"
#include "tests/setup/session_fields.h"
#include "tests/support/test_platform.h"

namespace {

// The configuration before any file or switch, written out as the door documents it.
DoorSession DocumentedDefaults() {
  // Fields that are not set below are expected to hold what a newly made DoorSession holds.
  DoorSession s;
  s.BbsType = Local;
  s.ComPort = 1;
  s.NodeNumber = 1;
  s.SysopFirstName = "ZANTO";
  s.SysopLastName = "QUIRM";
  s.BbsName = "The Not-Yet-Named bbs";
  s.MaxTime = 999;
  s.LocalColour = true;
  s.StatusBackground = 7;
  s.StatusLineOn = true;
  s.UseFossil = true;
  return s;
}

// A global because the function handed to Run takes no arguments. The tests that load through
// LoadAsDoorInitDoes set it first, since an earlier one may have left another name.
std::string ConfigName = "DOOR.CFG";

void LoadAsDoorInitDoes() {
  // Set ahead of the load, because a /N switch handled there has to win: with /N12 the node ends
  // as 12, and setting it afterwards would put it back to 1.
  Session.NodeNumber = 1;
  LoadConfiguration(ConfigName);
}

struct ConfigCase {
  friend std::ostream& operator<<(std::ostream& out, const ConfigCase& c) { return out << c.Name; }
  const char* Name;
  std::string File;
  std::vector<std::string> Arguments;
  void (*Expect)(DoorSession& s);  // what differs from the defaults
};

// Longer than both limits it is used against, the 255 characters kept of a line and the 80 kept of
// a word.
const std::string LongWord(300, 'x');

// An empty Expect is a check too: the session must come out equal to the defaults. Numbers are cut
// to the width of their field instead of being refused: COMPORT 258 is 256 + 2 and leaves 2 in 8
// bits, /n300 leaves 44, and MAXTIME -1 becomes 65535 in 16 bits. A dollar sign marks hexadecimal,
// so $2f is 47 and $3C is 60. Text that is no number counts as 0 for MAXTIME and /N.
const ConfigCase ConfigCases[] = {
    {"EmptyFile", "", {}, [](DoorSession&) {}},
    {"Quiet", "QUIET\r\n", {}, [](DoorSession& s) { s.QuietMode = true; }},
    {"KeywordInLowerCase", "quiet", {}, [](DoorSession& s) { s.QuietMode = true; }},
    {"TabJoinsWords", "QUIET\tplease\r\nMAXTIME\t30\r\n", {}, [](DoorSession&) {}},
    {"ForceCom", "FORCECOM 3\r\n", {}, [](DoorSession& s) { s.ComPort = 3; }},
    {"ComPortLow8Bits", "COMPORT 258\r\n", {}, [](DoorSession& s) { s.ComPort = 2; }},
    {"ComPortHex", "COMPORT $2f extra words\r\n", {}, [](DoorSession& s) { s.ComPort = 47; }},
    {"MonoThenColor", "MONO\r\nCOLOR\r\n", {}, [](DoorSession&) {}},
    {"Mono", "MONO\r\n", {}, [](DoorSession& s) { s.LocalColour = false; }},
    {"SysopFirstKeepsInnerBlanks", "SYSOPFIRST   Anna  Maria   \r\n", {},
     [](DoorSession& s) { s.SysopFirstName = "Anna  Maria"; }},
    {"SemicolonAfterNameIsPartOfIt", "sysoplast Smith ; the sysop\r\n", {},
     [](DoorSession& s) { s.SysopLastName = "Smith ; the sysop"; }},
    {"SysopNameCutTo30", "SYSOPLAST Abcdefghijklmnopqrstuvwxyz0123456789\r\n", {},
     [](DoorSession& s) { s.SysopLastName = "Abcdefghijklmnopqrstuvwxyz0123"; }},
    {"LongLineCutAndNextLineRead", "BBSNAME " + LongWord + "\r\nQUIET\r\n", {},
     [](DoorSession& s) {
       // The line is cut at 255 characters and the name then at 80. What was cut off must be
       // skipped up to the line end, or it would be read as a line of its own ahead of QUIET. The
       // next two cases fix the border: ten letters and 244 blanks put the X at character 255,
       // where it counts, and one blank more puts it at 256, where it is lost.
       s.BbsName = std::string(80, 'x');
       s.QuietMode = true;
     }},
    {"CharacterAt255Kept", "SYSOPFIRST" + std::string(244, ' ') + "X\r\n", {},
     [](DoorSession& s) { s.SysopFirstName = "X"; }},
    {"CharacterAt256Skipped", "SYSOPFIRST" + std::string(245, ' ') + "X\r\n", {},
     [](DoorSession& s) { s.SysopFirstName = ""; }},
    {"BbsName", "BBSNAME  The Star Port  \r\n", {},
     [](DoorSession& s) { s.BbsName = "The Star Port"; }},
    {"BbsTypeLowerCase", "bbstype pcb14\r\n", {}, [](DoorSession& s) { s.BbsType = PcBoard14; }},
    {"StatusOffLowerCase", "STATUS off\r\n", {}, [](DoorSession& s) { s.StatusLineOn = false; }},
    {"StatusOffThenOn", "STATUS OFF\r\nSTATUS ON\r\n", {}, [](DoorSession&) {}},
    {"MaxTimeWithComment", "MAXTIME 30 ; half an hour\r\n", {},
     [](DoorSession& s) { s.MaxTime = 30; }},
    {"MaxTimeWithoutArgument", "MAXTIME\r\n", {}, [](DoorSession& s) { s.MaxTime = 0; }},
    {"MaxTimeNotANumber", "MAXTIME 30x\r\n", {}, [](DoorSession& s) { s.MaxTime = 0; }},
    {"MaxTimeNegative", "MAXTIME -1\r\n", {}, [](DoorSession& s) { s.MaxTime = 65535; }},
    {"MaxTimeHexAfterBlanks", "MAXTIME   $3C\r\n", {}, [](DoorSession& s) { s.MaxTime = 60; }},
    {"Internal", "INTERNAL\r\n", {}, [](DoorSession& s) { s.UseFossil = false; }},
    {"SysopShellLowerCase", "sysopshell\r\n", {}, [](DoorSession& s) { s.SysopShell = true; }},
    {"StatusColours", "STATFORE 15\r\nSTATBACK 1\r\n", {},
     [](DoorSession& s) {
       s.StatusForeground = 15;
       s.StatusBackground = 1;
     }},
    {"ColorOneAndTallScreen", "COLOR1\r\n43LINE\r\n", {},
     [](DoorSession& s) {
       // Keywords may hold digits, even as their first character.
       s.ColorOneFlag = true;
       s.TallScreen = true;
     }},
    {"CommentsAndIndentedSemicolon", "; BBSTYPE WWIV\r\n ;STATUS MAYBE\r\n  ;STATUS MAYBE\r\n", {},
     [](DoorSession&) {}},
    {"SoundBlasterKeywordsIgnored", "SOUNDBLASTER 1\r\nSBINT 5\r\nSBADDR $220\r\n", {},
     [](DoorSession&) {}},
    // ALSA's device names are case-sensitive: taken as written, not upper-cased.
    {"SpeakerDeviceKeepsItsCase", "speaker alsa:file:FILE=Bell.wav ; the sysop's\r\n", {},
     [](DoorSession& s) { s.SpeakerChoice = "alsa:file:FILE=Bell.wav"; }},
    {"SpeakerOff", "SPEAKER off\r\n", {}, [](DoorSession& s) { s.SpeakerChoice = "off"; }},
    {"BlankLinesIgnored", "\r\n   \r\nQUIET\r\n", {}, [](DoorSession& s) { s.QuietMode = true; }},
    {"BareLineFeedsAndCtrlZ", "QUIET\nMONO\x1aINTERNAL\r\n", {},
     [](DoorSession& s) {
       // A line feed alone ends a line, and Ctrl-Z (1A) ends the file even in the middle of one:
       // MONO before it still counts, while INTERNAL after it is not read, so UseFossil stays on.
       s.QuietMode = true;
       s.LocalColour = false;
     }},
    {"InactivityAndTimeWarnings", "INACTIVITY 10\r\nTIMEWARN\r\n", {},
     [](DoorSession& s) {
       s.InactivityMinutes = 10;
       s.TimeWarnings = true;
     }},
    {"Door32NamesAndSeconds", "realnames\r\nDOOR32SECONDS\r\n", {},
     [](DoorSession& s) {
       s.Door32RealNames = true;
       s.Door32Seconds = true;
     }},
    {"InactivityZeroIsNone", "inactivity 0\r\n", {}, [](DoorSession& s) { s.InactivityMinutes = 0; }},
    {"InactivityOfTheCommandLineWins", "INACTIVITY 10\r\n", {"--inactivity=3"},
     [](DoorSession& s) { s.InactivityMinutes = 3; }},
    {"InactivityOffOnTheCommandLine", "INACTIVITY 10\r\n", {"--inactivity=0"},
     [](DoorSession& s) { s.InactivityMinutes = 0; }},
    // The command line, which wins over the file.
    {"LocalSwitchBeatsFile", "BBSTYPE WWIV\r\n", {"/L"}, [](DoorSession&) {}},
    {"MaintSwitchLowerCase", "", {"/m"}, [](DoorSession& s) { s.BbsType = Maint; }},
    {"QuickBbsSwitch", "BBSTYPE SYSOP\r\n", {"/S"}, [](DoorSession& s) { s.BbsType = QuickBbs; }},
    {"LaterLogonSwitchWins", "", {"/S", "/M"}, [](DoorSession& s) { s.BbsType = Maint; }},
    {"NodeNumber", "", {"/N12"}, [](DoorSession& s) { s.NodeNumber = 12; }},
    {"NodeNumberLetters", "", {"/Nabc"}, [](DoorSession& s) { s.NodeNumber = 0; }},
    {"NodeNumberLow8Bits", "", {"/n300"}, [](DoorSession& s) { s.NodeNumber = 44; }},
    {"DropPathUpperCasedWithBackslash", "", {"/p/home/bbs/node1"},
     [](DoorSession& s) { s.DropPath = "/HOME/BBS/NODE1\\"; }},
    {"DropPathEndingInBackslash", "", {"/Pc:\\bbs\\"},
     [](DoorSession& s) { s.DropPath = "C:\\BBS\\"; }},
    {"DropPathEmpty", "", {"/P"}, [](DoorSession& s) { s.DropPath = "\\"; }},
    {"NoSwitches", "BBSTYPE DOORSYS\r\n", {"/", "X", "/Q", "5"},
     [](DoorSession& s) { s.BbsType = DoorSys; }},
    {"FileAndSwitchesTogether", "BBSTYPE PCB14\r\nCOMPORT 2\r\n", {"/N2", "/PNODE2"},
     [](DoorSession& s) {
       // The file gives the type and port, the switches the node and path, and neither undoes the
       // other's. The path is upper-cased and gets a closing backslash when it has none.
       s.BbsType = PcBoard14;
       s.ComPort = 2;
       s.NodeNumber = 2;
       s.DropPath = "NODE2\\";
     }},
};

class ConfigurationLines : public SessionTest, public ::testing::WithParamInterface<ConfigCase> {};

TEST_P(ConfigurationLines, SetTheSessionFields) {
  const ConfigCase& c = GetParam();
  ConfigName = "DOOR.CFG";
  WriteFile("DOOR.CFG", c.File);
  ASSERT_EQ(Run(LoadAsDoorInitDoes, c.Arguments), 0);
  DoorSession expected = DocumentedDefaults();
  c.Expect(expected);
  // Both sessions go through the same function, so a line that also changes a field it has no
  // business with fails the case, not just one that misses its own.
  EXPECT_EQ(ConfigurationFields(Session), ConfigurationFields(expected));
  // A set-up error ends the run with exit code 0 as well, so the code alone cannot tell a good
  // load from a stopped one. The error rings bells, and silence shows that none occurred.
  EXPECT_EQ(speaker_.Tones.size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Table, ConfigurationLines, ::testing::ValuesIn(ConfigCases),
                         [](const auto& param) { return std::string(param.param.Name); });

// QUICK and RBBS are two words for the same type. QBBS and MAINT are absent because the
// configuration file refuses them, as the error cases below show.
TEST(ConfigurationBbsType, EveryKeywordOfTheTable) {
  const struct {
    const char* Word;
    BbsType Type;
  } words[] = {
      {"LOCAL", Local},     {"SYSOP", Sysop},       {"PCB14", PcBoard14},   {"PCB12", PcBoard12},
      {"WWIV", Wwiv},       {"QUICK", Rbbs},        {"RBBS", Rbbs},         {"PHOENIX", Phoenix},
      {"WILDCAT", Wildcat}, {"DOORSYS", DoorSys},   {"SPITFIRE", Spitfire}, {"2AM", TwoAm},
  };
  for (const auto& w : words) {
    // Overwritten before each word, so the check does not read what the word before it stored.
    Session.BbsType = 6;
    EXPECT_TRUE(ApplyConfigurationLine(std::string("BBSTYPE ") + w.Word + "  ignored words"));
    EXPECT_EQ(int(Session.BbsType), int(w.Type)) << w.Word;
  }
}

// Keyword and Argument are upper-cased for comparing. Rest starts at the argument too, but keeps
// the case and the inner blanks and loses those at its ends, which is why names and device names
// are taken from it.
TEST(ConfigurationWords, SplitIntoKeywordArgumentAndRest) {
  ConfigurationLine words;
  ASSERT_TRUE(SplitConfigurationLine("  sysopFirst   Anna  maria   ", words));
  EXPECT_EQ(words.Keyword.View(), "SYSOPFIRST");
  EXPECT_EQ(words.Argument.View(), "ANNA");
  EXPECT_EQ(words.Rest.View(), "Anna  maria");
  // The same object is filled again. Argument and Rest both begin with the first long word, and
  // each is cut to 80 characters on its own.
  ASSERT_TRUE(SplitConfigurationLine("BBSNAME " + LongWord + " " + LongWord, words));
  EXPECT_EQ(words.Argument.View(), std::string(80, 'X'));
  EXPECT_EQ(words.Rest.View(), std::string(80, 'x'));
  EXPECT_FALSE(SplitConfigurationLine(";QUIET", words));
  // A semicolon as the first or second character of the line as written makes it a comment, here
  // with a letter before it.
  EXPECT_FALSE(SplitConfigurationLine("Q;UIET", words));
  EXPECT_FALSE(SplitConfigurationLine("    ", words));
  // From the third character on, the semicolon no longer marks a comment and becomes part of the
  // keyword. No keyword starts with one, so loading ignores such a line all the same, as the case
  // with "  ;STATUS MAYBE" shows.
  ASSERT_TRUE(SplitConfigurationLine("  ;QUIET", words));
  EXPECT_EQ(words.Keyword.View(), ";QUIET");
}

// --- The set-up error -----------------------------------------------------------------------

bool ExitChainRan = false;
void NoteExit() { ExitChainRan = true; }

void LoadWithExitProcedure() {
  // Cleared for each run, so that an exit noted in an earlier case cannot pass for this one's. The
  // exit procedure is put in place before the load, since the error ends the door inside it.
  ExitChainRan = false;
  ExitProc = NoteExit;
  LoadAsDoorInitDoes();
}

struct ErrorCase {
  friend std::ostream& operator<<(std::ostream& out, const ErrorCase& c) { return out << c.Name; }
  const char* Name;
  const char* ConfigName;
  const char* File;  // nullptr: no such file
  // Without the "ERROR: " that the test puts before it.
  std::string Message;
};

// INACTIVITY is stricter than MAXTIME: a missing, negative or unreadable number, or one above
// 32767, stops the door, where MAXTIME takes 0 or cuts the value to 16 bits. The types behind QBBS
// and MAINT can be had by the switches /S and /M, but not by BBSTYPE.
const ErrorCase ErrorCases[] = {
    {"FileMissing", "DOOR.CFG", nullptr, "Configuration file, DOOR.CFG, is missing!"},
    {"OtherFileMissing", "ASTRO.CFG", nullptr, "Configuration file, ASTRO.CFG, is missing!"},
    {"StatusWithoutArgument", "DOOR.CFG", "QUIET\r\nSTATUS\r\n", "Invalid parameter"},
    {"StatusNeitherOnNorOff", "DOOR.CFG", "STATUS MAYBE\r\n", "Invalid parameter"},
    {"BbsTypeWithoutArgument", "DOOR.CFG", "BBSTYPE\r\n", "Invalid parameter"},
    {"SpeakerNeitherOffNorAlsa", "DOOR.CFG", "SPEAKER loud\r\n", "Invalid parameter"},
    {"BbsTypeQbbsIsNoKeyword", "DOOR.CFG", "BBSTYPE QBBS\r\n", "Invalid parameter"},
    {"BbsTypeMaintIsNoKeyword", "DOOR.CFG", "bbstype maint\r\n", "Invalid parameter"},
    {"CallerCharsetNoneOfThree", "DOOR.CFG", "CALLERCHARSET LATIN1\r\n", "Invalid parameter"},
    {"InactivityWithoutMinutes", "DOOR.CFG", "INACTIVITY\r\n", "Invalid parameter"},
    {"InactivityInWords", "DOOR.CFG", "INACTIVITY ten\r\n", "Invalid parameter"},
    {"InactivityNegative", "DOOR.CFG", "INACTIVITY -5\r\n", "Invalid parameter"},
    {"InactivityAbove16Bits", "DOOR.CFG", "INACTIVITY 40000\r\n", "Invalid parameter"},
};

class ConfigurationErrors : public SessionTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ConfigurationErrors, StopTheDoorWithBellsAndExitCodeZero) {
  const ErrorCase& c = GetParam();
  ConfigName = c.ConfigName;
  // For nullptr nothing is written, so the load finds no file of that name.
  if (c.File != nullptr) WriteFile(c.ConfigName, c.File);
  const std::int64_t start = clock_.NowMs;
  // The door ends with 0 even on a set-up error, so the proof that it stopped lies in the exit
  // chain, the message and the bells checked below.
  EXPECT_EQ(Run(LoadWithExitProcedure, {"/L"}), 0);
  EXPECT_TRUE(ExitChainRan);
  EXPECT_EQ(WrittenRows(ScreenText()), "ERROR: " + c.Message);
  EXPECT_EQ(Video.CursorRow, 1);  // the message ends its line
  EXPECT_EQ(Video.CursorColumn, 0);
  // Fatal, because front() and back() further down must not be called on an empty list.
  ASSERT_EQ(speaker_.Tones.size(), 4u);
  for (const Tone& tone : speaker_.Tones) EXPECT_EQ(tone.FrequencyHz, 800);
  // Two bells, the message, two bells, then the 2-second pause before the end.
  EXPECT_EQ(clock_.NowMs - speaker_.Tones.back().OffMs, 2000);
  // The first bell sounds at once, with no wait between the start of the run and the error.
  EXPECT_EQ(speaker_.Tones.front().OnMs, start);
  // The error is for the local screen alone; nothing of it goes out to the caller.
  EXPECT_EQ(CallerReceived(), "");
}

INSTANTIATE_TEST_SUITE_P(Table, ConfigurationErrors, ::testing::ValuesIn(ErrorCases),
                         [](const auto& param) { return std::string(param.param.Name); });

class ConfigurationFile : public SessionTest {};

// Linux lets a directory be opened for reading and fails only when it is read, so a successful
// open does not prove that there is a configuration file.
TEST_F(ConfigurationFile, ThatIsADirectoryIsMissing) {
  std::filesystem::create_directory(Directory() / "DOOR.CFG");
  ConfigName = "DOOR.CFG";
  EXPECT_EQ(Run(LoadAsDoorInitDoes), 0);
  EXPECT_EQ(WrittenRows(ScreenText()), "ERROR: Configuration file, DOOR.CFG, is missing!");
}

// The choice is the platform's, made for the lines made later; the command line wins.
TEST_F(ConfigurationFile, ChoosesTheCallersCharset) {
  const struct {
    const char* file;
    std::vector<std::string> arguments;
    CallerCharset chosen;  // for a line whose own default is "auto"
  } cases[] = {
      {"", {}, CallerCharset::Auto},
      {"CALLERCHARSET utf8\r\n", {}, CallerCharset::Utf8},
      {"CALLERCHARSET UTF8\r\n", {"--caller-charset=cp437"}, CallerCharset::Cp437},
      {"CALLERCHARSET CP437\r\n", {"--caller-charset=Auto"}, CallerCharset::Auto},
      {"", {"--caller-charset=utf8"}, CallerCharset::Utf8},
  };
  ConfigName = "DOOR.CFG";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file + testing::PrintToString(c.arguments));
    WriteFile("DOOR.CFG", c.file);
    ASSERT_EQ(Run(LoadAsDoorInitDoes, c.arguments), 0);
    // Asked twice, for lines with different defaults of their own. Without any choice each line
    // keeps its default, so the second answer is Cp437. A choice replaces both, even when it is
    // Auto: CP437 in the file with Auto on the command line gives Auto for a line that would have
    // used Cp437.
    EXPECT_EQ(CallerCharsetFor(CallerCharset::Auto), c.chosen);
    EXPECT_EQ(CallerCharsetFor(CallerCharset::Cp437),
              std::string(c.file).empty() && c.arguments.empty() ? CallerCharset::Cp437 : c.chosen);
  }
  WriteFile("DOOR.CFG", "");
  // A bad switch is shown whole, as it was typed, with the values it may take, unlike a bad line
  // of the file, which gets the bare message.
  EXPECT_EQ(Run(LoadAsDoorInitDoes, {"--caller-charset=latin1"}), 0);
  EXPECT_EQ(WrittenRows(ScreenText()), "ERROR: Invalid parameter --caller-charset=latin1 (cp437, utf8 or auto)");
  // The choice belongs to the whole program and outlives this test. Without a choice, lines made
  // by later tests go by their own defaults again.
  SetCallerCharset(std::nullopt);
}

TEST_F(ConfigurationFile, AnInactivityOfTheCommandLineThatIsNoNumberStopsTheDoor) {
  ConfigName = "DOOR.CFG";
  // 32768 is one more than the largest value taken. The empty value is the odd one out: it gives
  // no message, and the screen stays blank.
  for (const char* value : {"ten", "-1", "32768", ""}) {
    SCOPED_TRACE(value);
    // Each round starts from a fresh state, so that the message of the round before is not read
    // again.
    ResetProgramState();
    WriteFile("DOOR.CFG", "");
    EXPECT_EQ(Run(LoadAsDoorInitDoes, {std::string("--inactivity=") + value}), 0);
    const std::string error = std::string(value).empty()
                                  ? ""
                                  : "ERROR: Invalid parameter --inactivity=" + std::string(value) +
                                        " (minutes up to 32767, 0 for none)";
    EXPECT_EQ(WrittenRows(ScreenText()), error);
  }
}

}  // namespace

namespace {

// LOGFILE keeps the path as written (case, inner blanks, beyond the 80 of a line's words);
// the last such line wins, and a file without one has no log. A command without a caller
// reads that line alone, whatever else the file holds.
TEST_F(ConfigurationFile, TheLogIsThePathOfTheLastLogfileLineAsWritten) {
  // 138 characters with capitals and a blank inside, so a path taken from the split words would
  // come out cut at 80, and one taken from Argument in upper case as well.
  const std::string longPath = "logs/" + std::string(120, 'L') + "/Door Log.txt";
  const struct {
    std::string File;
    std::string Log;
  } cases[] = {
      {"", ""},
      {"LOGFILE Astrolux.Log\r\n", "Astrolux.Log"},
      {"logfile   " + longPath + "   \r\n", longPath},
      {"LOGFILE first.log\r\nLOGFILE second.log\r\n", "second.log"},
      {"; LOGFILE commented.log\r\n", ""},
      {"STATUS MAYBE\r\nLOGFILE after-a-fault.log\r\n", "after-a-fault.log"},
  };
  ConfigName = "DOOR.CFG";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    ResetProgramState();
    WriteFile("DOOR.CFG", c.File);
    // The exit code is left alone, since the last case does stop the door. STATUS MAYBE stands
    // ahead of its LOGFILE line and the log is still expected to be set, so finding the log must
    // not wait until the lines before it have been applied.
    Run(LoadAsDoorInitDoes);
    EXPECT_EQ(LogFile(), c.Log);
    // A different log is put in first, so that UseConfiguredLog has to replace it, and has to
    // clear it where the file names none.
    SetLogFile("elsewhere.log");
    UseConfiguredLog("DOOR.CFG");
    EXPECT_EQ(LogFile(), c.Log);
  }
  std::filesystem::remove(Directory() / "DOOR.CFG");
  // The log of the last round is still set here. A missing file is no set-up error for this
  // function: it just leaves no log.
  UseConfiguredLog("DOOR.CFG");
  EXPECT_EQ(LogFile(), "");
}

// Carries the findings out of the run, whose function can neither take arguments nor return
// anything.
std::vector<SetupFinding> Found;
void LoadCollecting() {
  // The mode is switched on before the load, because it decides whether a fault ends the door or
  // is noted. It is switched off again at the end, or later tests that expect the door to stop
  // would see it read on.
  CollectSetupFindings(true);
  Session.NodeNumber = 1;
  LoadConfiguration("DOOR.CFG");
  Found = TakeSetupFindings();
  CollectSetupFindings(false);
}

// For --check: every line and switch is read; each fault is noted with its place, a set-up
// error stops nothing, and the lines after it still apply.
TEST_F(ConfigurationFile, TheCollectingModeNotesEveryFaultWhereItIsAndReadsOn) {
  // The door knows SBINT and ignores it, so that line gives no finding, unlike the misspelt first
  // one.
  WriteFile("DOOR.CFG", "STAUTS ON\r\nSTATUS MAYBE\r\nMAXTIME 70000\r\nBBSTYPE DOORSYS\r\nSBINT 5\r\n");
  // The faulty switch comes first, so the two good ones after it show that reading goes on along
  // the command line too.
  EXPECT_EQ(Run(LoadCollecting, {"--inactivity=ten", "--caller-charset=utf8", "/N4"}), 0);
  // Findings come in the order of reading, the file's lines before the switches. Fault marks what
  // the door would carry on with, Stop what would end it outside this mode.
  const std::vector<std::pair<FindingWeight, std::string>> expected = {
      {FindingWeight::Fault, "DOOR.CFG line 1: \"STAUTS\" is no keyword of the door: the line is ignored"},
      {FindingWeight::Stop,
       "DOOR.CFG line 2: STATUS \"MAYBE\" is none of ON or OFF: the door stops with \"ERROR: Invalid parameter\""},
      {FindingWeight::Fault, "DOOR.CFG line 3: MAXTIME \"70000\" is not a number from 0 to 65535: 4464 is used"},
      {FindingWeight::Stop, "command line: Invalid parameter --inactivity=ten (minutes up to 32767, 0 for none)"},
  };
  std::vector<std::pair<FindingWeight, std::string>> found;
  // Pairs of weight and text can be compared as whole lists, and GoogleTest prints them readably
  // when they differ.
  for (const SetupFinding& finding : Found) found.emplace_back(finding.Weight, finding.Text);
  EXPECT_EQ(found, expected);
  EXPECT_EQ(Session.BbsType, DoorSys);
  // 70000 - 65536 = 4464, the low 16 bits: the value named in the finding is the one really
  // stored.
  EXPECT_EQ(Session.MaxTime, 4464);
  EXPECT_EQ(Session.NodeNumber, 4);
  EXPECT_EQ(CallerCharsetFor(CallerCharset::Cp437), CallerCharset::Utf8);
  // A noted fault stays off the screen; it is up to whoever takes the findings to show it.
  EXPECT_EQ(ScreenText().find("ERROR"), std::string::npos) << ScreenText();
  EXPECT_EQ(speaker_.Tones.size(), 0u) << "no bells";
}

}  // namespace
