// What a call leaves in the door log, run in-process on the test platform: the line of each
// way a call ends and of each thing the sysop does, and a log that cannot be written, which
// leaves the caller's bytes as they are without a log.

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "door/door_console.h"
#include "door/door_init.h"
#include "door/platform/keyboard.h"
#include "door/platform/process.h"
#include "door/platform/screen.h"
#include "game/game_main.h"
#include "tests/support/log_lines.h"
#include "tests/support/test_platform.h"

namespace {

// Runs door calls in-process with scripted callers and sysop keys, then checks the door log they
// leave. A test writes DOOR.CFG and usually DOOR.SYS, queues the input, and only then passes an
// entry function to Run, which returns the exit code. The log is parsed afterwards into records
// whose events and fields are compared. Screen, line and program state are shared between runs, so
// a test with several cases renews what it needs before each. AfterInit is the way for a case to
// put its own code inside the run.
std::function<void()> AfterInit;

// The loop has no exit of its own: the run ends inside DoorInit, AfterInit or DoorReadKey. A case
// therefore needs a hang-up, a limit or an error to finish.
void CallThatWaitsForKeys() {
  DoorInit("DOOR.CFG");
  if (AfterInit) AfterInit();
  for (;;) DoorReadKey();
}

void WholeCall() {
  DoorInit("DOOR.CFG");
  PlayCall();
}

// DOOR.SYS of ANYA VOSS on COM1 at 38400 bit/s with ANSI and the minutes given.
std::string DoorSysOf(const std::string& minutes) {
  const std::string lines[20] = {"COM1:", "", "", "", "38400", "", "", "", "", "anya voss",
                                 "", "", "", "", "20", "", "", "", minutes, "GR"};
  std::string content;
  for (const std::string& line : lines) content += line + "\r\n";
  return content;
}

// The helpers are made public because the case scripts reach them through a CallLog&, which
// protected access from a test's own derived class would not allow.
class CallLog : public SessionTest {
 public:
  using SessionTest::CallerHangsUp;
  using SessionTest::CallerTypes;
  using SessionTest::ExtendedKeys;
  using SessionTest::Keys;

 protected:
  void SetUp() override {
    SessionTest::SetUp();
    AfterInit = nullptr;
    const char* comspec = std::getenv("COMSPEC");
    // Copied before setenv, which may invalidate the pointer from getenv. An empty string stands
    // for a variable that was not set, and TearDown then unsets it.
    oldComspec_ = comspec != nullptr ? comspec : "";
    setenv("COMSPEC", "/bin/true", 1);  // the sysop's shell, over at once
  }
  void TearDown() override {
    AfterInit = nullptr;
    if (oldComspec_.empty()) unsetenv("COMSPEC");
    else setenv("COMSPEC", oldComspec_.c_str(), 1);
    SessionTest::TearDown();
  }

  std::vector<LogRecord> Log() {
    std::string fault;
    std::vector<LogRecord> records = ParseLog(File("door.log"), fault);
    // A line that does not parse fails the test here, whatever the caller goes on to check. EXPECT
    // is used because ASSERT cannot return from a function that gives back a value.
    EXPECT_EQ(fault, "");
    return records;
  }

  std::string oldComspec_;
};

struct EventCase {
  const char* Name;
  std::string Config;   // DOOR.CFG
  std::string Minutes;  // the drop file's; empty: no drop file
  // Called before the run starts, so it only queues what is to happen; Piece, in contrast, runs
  // inside the call.
  void (*Script)(CallLog& call);
  std::function<void()> Piece;  // run once the door has started; nothing for none
  std::vector<std::string> Events;
  // Checked against log[1], the line right after "start"; empty where only the events matter.
  std::vector<std::pair<std::string, std::string>> Fields;  // of the second line
  int ExitCode = 0;
};

const std::string LogHere = "BBSTYPE DOORSYS\r\nLOGFILE door.log\r\n";

TEST_F(CallLog, EachWayACallEndsAndEachSysopKeyLeavesItsLine) {
  const EventCase cases[] = {
      {"hang-up", LogHere, "60", [](CallLog& c) { c.CallerHangsUp(500); }, nullptr,
       {"start", "carrier_lost", "end"}, {}},
      {"time limit", LogHere, "1", [](CallLog&) {}, nullptr, {"start", "time_limit", "end"}, {}},
      {"inactivity limit", LogHere + "INACTIVITY 1\r\n", "60", [](CallLog&) {}, nullptr,
       {"start", "inactivity", "end"}, {{"minutes", "1"}}},
      {"chat", LogHere, "60",
       [](CallLog& c) {
         c.ExtendedKeys({AltScanCode('C')});
         c.Keys("hi\x1b", 100);
         c.CallerHangsUp(2000);
       },
       nullptr, {"start", "chat", "carrier_lost", "end"}, {}},
      {"shell", LogHere, "60",
       [](CallLog& c) {
         c.ExtendedKeys({AltScanCode('D')});
         c.CallerHangsUp(2000);
       },
       nullptr, {"start", "shell", "carrier_lost", "end"}, {}},
      {"help box", LogHere, "60",
       [](CallLog& c) {
         c.ExtendedKeys({AltScanCode('H')});
         c.Keys(" ", 100);
         c.CallerHangsUp(2000);
       },
       nullptr, {"start", "help", "carrier_lost", "end"}, {}},
      {"information screen", LogHere, "60",
       [](CallLog& c) {
         c.ExtendedKeys({AltScanCode('I')});
         c.CallerHangsUp(2000);
       },
       nullptr, {"start", "info", "carrier_lost", "end"}, {}},
      {"two more minutes", LogHere, "60",
       [](CallLog& c) {
         // The drop file gives 60 minutes and the key adds 2, so the line must say change +2 and
         // minutes_left 62; ScanDown below gives -2 and 58.
         c.ExtendedKeys({ScanUp});
         c.CallerHangsUp(2000);
       },
       nullptr, {"start", "time", "carrier_lost", "end"}, {{"change", "+2"}, {"minutes_left", "62"}}},
      {"two minutes less", LogHere, "60",
       [](CallLog& c) {
         c.ExtendedKeys({ScanDown});
         c.CallerHangsUp(2000);
       },
       nullptr, {"start", "time", "carrier_lost", "end"}, {{"change", "-2"}, {"minutes_left", "58"}}},
      {"run-time error", LogHere, "60", [](CallLog&) {}, [] { RunError(101, "SCORES.DAT"); },
       {"start", "runtime_error", "end"},
       {{"code", "101"}, {"text", "Runtime error 101: Disk write error (SCORES.DAT)"}}, 101},
      {"set-up error: no drop file", LogHere, "", [](CallLog&) {}, nullptr, {"setup_error"}, {}},
      {"set-up error on a line above LOGFILE", "STATUS MAYBE\r\n" + LogHere, "60", [](CallLog&) {},
       nullptr, {"setup_error"}, {}},
  };
  for (const EventCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ResetProgramState();
    screen_ = TestScreen{};
    line_ = TestLine{};
    // Set again after ResetProgramState, so that the run uses this case's fresh line.
    ActiveTestLine = &line_;
    // Both files would otherwise carry over from the case before: old lines would mix with the new
    // ones, and the case without a drop file would find one.
    std::filesystem::remove(Directory() / "door.log");
    std::filesystem::remove(Directory() / "DOOR.SYS");
    WriteFile("DOOR.CFG", c.Config);
    if (!c.Minutes.empty()) WriteFile("DOOR.SYS", DoorSysOf(c.Minutes));
    // Must follow the new screen and line, since replacing them afterwards would throw away what
    // the script queued in them.
    c.Script(*this);
    AfterInit = c.Piece;
    EXPECT_EQ(Run(CallThatWaitsForKeys), c.ExitCode);

    const std::vector<LogRecord> log = Log();
    EXPECT_EQ(LogEvents(log), c.Events);
    // The events check above has already failed for an empty log; going on would index into
    // nothing.
    if (log.empty()) continue;
    if (c.Events.front() == "setup_error") {
      EXPECT_FALSE(log[0].Field.at("text").empty());
      continue;
    }
    for (const LogRecord& record : log) {
      EXPECT_EQ(record.Field.at("node"), "1") << record.Event();
      EXPECT_EQ(record.Field.at("caller"), "ANYA VOSS") << record.Event();
    }
    for (const auto& [key, value] : c.Fields) {
      // The events check does not stop the test, so the size is made certain before log[1] is
      // read.
      ASSERT_GE(log.size(), 2u);
      // A missing key compares as "(none)" and fails with a readable message, where at() alone
      // would throw.
      EXPECT_EQ(log[1].Field.count(key) ? log[1].Field.at(key) : "(none)", value) << key;
    }
    // The last line repeats the exit code: 101 after the run-time error, 0 for the other calls.
    EXPECT_EQ(log.back().Field.at("code"), std::to_string(c.ExitCode));
  }
}

TEST_F(CallLog, TheStartLineTellsTheDropFileTheLineTheSpeedAndTheMinutes) {
  WriteFile("DOOR.CFG", LogHere);
  WriteFile("DOOR.SYS", DoorSysOf("45"));
  // 61 seconds is just over one minute, which the end line must count as minutes_used 1.
  CallerHangsUp(61 * 1000);
  EXPECT_EQ(Run(CallThatWaitsForKeys), 0);
  const std::vector<LogRecord> log = Log();
  ASSERT_EQ(LogEvents(log), (std::vector<std::string>{"start", "carrier_lost", "end"}));
  EXPECT_EQ(log[0].Field.at("dropfile"), (Directory() / "DOOR.SYS").string());
  EXPECT_EQ(log[0].Field.at("bbs"), "DOORSYS");
  EXPECT_EQ(log[0].Field.at("line"), "stdio");
  EXPECT_EQ(log[0].Field.at("speed"), "38400");
  EXPECT_EQ(log[0].Field.at("minutes"), "45");
  EXPECT_EQ(log[2].Field.at("minutes_used"), "1");
  EXPECT_EQ(log[2].Field.count("score_before"), 0u) << "no pilot was loaded";
}

// Named lists the switches in the order of their log lines, without the "=" and what follows it.
struct SwitchLogCase {
  const char* Name;
  void (*Entry)();
  std::vector<std::string> Arguments;
  std::vector<std::string> Events;
  std::vector<std::string> Named;  // the unknown_switch lines' switches
  std::string Node;                // and their node
};

// A mistyped or unknown switch changes nothing of the run; the log names it, and never its
// value, which may be anything.
TEST_F(CallLog, AnUnknownSwitchIsNamedWithoutItsValueAndTheRunGoesOn) {
  // Of the three switches of the first case only two are unknown: --com1=stdio is accepted and
  // leaves no line. The unknown ones are logged ahead of "start".
  const SwitchLogCase cases[] = {
      {"a call", CallThatWaitsForKeys, {"--inactivty=5", "--com1=stdio", "--password=secret"},
       {"unknown_switch", "unknown_switch", "start", "carrier_lost", "end"}, {"--inactivty", "--password"}, "1"},
      {"a bulletin", GameMain, {"--bulletin=ranks.txt", "--password=secret"}, {"unknown_switch", "bulletin"},
       {"--password"}, ""},
  };
  for (const SwitchLogCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ResetProgramState();
    line_ = TestLine{};
    ActiveTestLine = &line_;
    std::filesystem::remove(Directory() / "door.log");
    WriteFile("DOOR.CFG", LogHere);
    WriteFile("DOOR.SYS", DoorSysOf("60"));
    for (const char* name : {"NAMES.DAT", "SCORES.DAT", "LASTPLYR.DAT"}) WriteFile(name, "");
    WriteFile("NUM_NAME.DAT", "0\r\n");
    CallerHangsUp(500);
    EXPECT_EQ(Run(c.Entry, c.Arguments), 0);
    const std::vector<LogRecord> log = Log();
    EXPECT_EQ(LogEvents(log), c.Events);
    std::vector<std::string> named;
    for (const LogRecord& record : log) {
      if (record.Event() != "unknown_switch") continue;
      named.push_back(record.Field.at("switch"));
      EXPECT_EQ(record.Field.at("node"), c.Node);
    }
    EXPECT_EQ(named, c.Named);
    // Searches the raw file and not the parsed fields, so the value is caught wherever it might
    // appear.
    EXPECT_EQ(File("door.log").find("secret"), std::string::npos);
  }
}

// Three runs of one whole call (the title, the information screen and two more minutes from
// the sysop, the base menu, quit): without a log, with a log that cannot be written, with a
// log. The caller's bytes are the same in all three.
TEST_F(CallLog, ALogThatCannotBeWrittenLeavesTheCallersBytesAsTheyAreWithoutALog) {
  for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(ASTROLUX_SOURCE_DIR) / "data")) {
    std::filesystem::copy(entry.path(), Directory() / entry.path().filename());
  }
  // A directory with the log's name cannot be opened for writing, even by root, whom permission
  // bits would not stop.
  std::filesystem::create_directory(Directory() / "unwritable.log");
  // The run without a log must come first, because its bytes are what the other two are compared
  // with.
  const std::string logLines[] = {"", "LOGFILE unwritable.log\r\n", "LOGFILE door.log\r\n"};
  std::string withoutLog;
  for (const std::string& logLine : logLines) {
    SCOPED_TRACE(logLine);
    ResetProgramState();
    screen_ = TestScreen{};
    line_ = TestLine{};
    ActiveTestLine = &line_;
    // Emptied before each run, so that all three start from the same file whatever the run before
    // left in it.
    WriteFile("LASTPLYR.DAT", "");
    WriteFile("DOOR.CFG", "BBSTYPE DOORSYS\r\n" + logLine);
    WriteFile("DOOR.SYS", DoorSysOf("60"));
    bool noted = false;
    // Looks at every presented screen and remembers a hit, since later output may have replaced
    // the note by the end of the call. It is set after screen_ is renewed, which would drop it.
    screen_.OnPresent = [&] { noted = noted || ScreenText().find("cannot be written") != std::string::npos; };
    ExtendedKeys({AltScanCode('I')}, 200);
    ExtendedKeys({ScanUp}, 200);
    CallerTypes("\r", 1000);
    CallerTypes("q", 500);
    CallerTypes("n", 500);
    EXPECT_EQ(Run(WholeCall), 0);
    // Shows that the call reached its farewell; without this, runs that broke off early at the
    // same point would also compare equal.
    EXPECT_NE(CallerReceived().find(" Thanks for Playing ... "), std::string::npos) << CallerReceived();
    if (logLine.empty()) {
      withoutLog = CallerReceived();
    } else {
      EXPECT_EQ(CallerReceived(), withoutLog);
    }
    // Checks both ways: the note must appear in the second run and must not appear in the first or
    // third.
    EXPECT_EQ(noted, logLine == logLines[1]) << "the note is on the local screen, once the log fails";
  }
  // Only the third run names door.log, so these four lines are its own. The sysop's two keys
  // account for "info" and "time".
  const std::vector<LogRecord> log = Log();
  ASSERT_EQ(LogEvents(log), (std::vector<std::string>{"start", "info", "time", "end"}));
  EXPECT_EQ(log[3].Field.at("score_before"), "0");
  EXPECT_EQ(log[3].Field.at("score_after"), "0");
}

}  // namespace
