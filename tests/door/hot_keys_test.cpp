// The sysop's hot keys as the sysop meets them: pressed while the game waits for a key, with
// the table as start-up fills it. The chat itself is tested in forced_chat_test.cpp.

#include "door/hot_keys.h"

#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "comm/port.h"
#include "door/door_console.h"
#include "session/door_session.h"
#include "door/platform/keyboard.h"
#include "door/platform/screen.h"
#include "door/time_limit.h"
#include "session/video_utils.h"
#include "tests/support/test_platform.h"

namespace {

// The body of the piece being run. RunConsole hands RunPiece a lambda that captures nothing, so a
// body with captures has to reach it through this variable.
std::function<void()> CurrentBody;

// ScreenRow gives a row at its full width, so an expected text is filled with blanks to
// ScreenColumns before it is compared. A text longer than that would be cut.
std::string Padded(std::string text) {
  text.resize(ScreenColumns, ' ');
  return text;
}

// Goes through unsigned char so that a key code of 128 or more stays positive where char is
// signed, and compares equal to the int a test expects.
int Key(char c) { return static_cast<unsigned char>(c); }

// All that the caller may see of the help. Tests compare this with everything received, so any
// other byte sent to the caller fails them.
const std::string StandByForHelp = "\r\nSysop using system, please stand-by....\r\n";
const std::string StandByForShell = "\r\nSysop dropping to Dos, please stand-by....\r\n";

// A remote caller with ANSI colour, light grey on black, and the hot keys as start-up
// leaves them.
class HotKeys : public SessionTest {
 protected:
  // The limit and the start time are set so that MinutesLeft has a known base for the time keys.
  // The two names are the ones the Alt-I test finds on its User row.
  void SetUp() override {
    SessionTest::SetUp();
    RemoteColourCallerOnGrey();
    Session.UserFirstName = "ZANTO";
    Session.UserLastName = "QUIRM";
    Session.MinutesAllowed = 60;
    RecordStartTime();
    SetupHotKeys();
  }

  // Returns what RunPiece returns, which the callers compare with 0 where they expect the body to
  // run to its end.
  int RunConsole(std::function<void()> body) {
    CurrentBody = std::move(body);
    return RunPiece([] { CurrentBody(); });
  }

  // The key the game is handed by one read, with everything scripted before it.
  int GameKey() {
    // Only one key is read. A hot key with an action is used up inside that read, so the result is
    // the first scripted key that no action took; 0 is left if the read never returns to the body.
    int got = 0;
    EXPECT_EQ(RunConsole([&] { got = Key(DoorReadKey()); }), 0);
    return got;
  }

  // Also asks the console itself, since a key may have left the script and still wait there
  // unread.
  bool ScriptsUsedUp() const {
    return line_.Incoming.empty() && line_.Received.empty() && screen_.Keys.empty() && !ConsoleKeyPressed();
  }
};

// ---------------------------------------------------------------------------------------
// Keys without an action, and the time keys

struct PlainAltCase {
  friend std::ostream& operator<<(std::ostream& out, const PlainAltCase& c) { return out << c.letter; }
  char letter;
  int scanCode;
};

class AltLetterWithoutAction : public HotKeys, public ::testing::WithParamInterface<PlainAltCase> {};

// At namespace scope so that the action put into the table can count its runs without capturing
// anything.
int StrayRuns = 0;

TEST_P(AltLetterWithoutAction, ReachesTheGameAsItsScanCode) {
  const PlainAltCase& c = GetParam();
  // Start-up clears whatever the table held before it fills its four entries.
  StrayRuns = 0;
  // The table is indexed from 'A', so A is entry 0, M is 12 and Z is 25. The fixture has already
  // run the set-up once; this plants an action in a free entry, and the second set-up has to
  // remove it.
  HotKeyActions[c.letter - 'A'] = [] { ++StrayRuns; };
  SetupHotKeys();
  ExtendedKeys({static_cast<std::uint8_t>(c.scanCode)});
  // The first read already gives the scan code, 30 for Alt-A; the game gets no zero byte ahead of
  // it.
  EXPECT_EQ(GameKey(), c.scanCode);
  EXPECT_EQ(StrayRuns, 0);
  EXPECT_EQ(CallerReceived(), "");
  EXPECT_TRUE(ScriptsUsedUp());
}

// A and Z are the two ends of the table. N and M have the codes 49 and 50, against the order of
// the alphabet, so a letter worked out by counting on from A's code would fail here.
INSTANTIATE_TEST_SUITE_P(Letters, AltLetterWithoutAction,
                         ::testing::Values(PlainAltCase{'A', 30}, PlainAltCase{'Z', 44},
                                           PlainAltCase{'N', 49}, PlainAltCase{'M', 50}),
                         [](const auto& p) { return std::string(1, p.param.letter); });

TEST_F(HotKeys, TwoUpArrowsGiveTheCallerFourMinutes) {
  const int before = MinutesLeft();
  // Each arrow is worth two minutes and is used up, so the read goes on waiting; the x is what
  // lets it return.
  ExtendedKeys({ScanUp, ScanUp});
  Keys("x");
  EXPECT_EQ(GameKey(), 'x');
  EXPECT_EQ(MinutesLeft(), before + 4);
  EXPECT_EQ(CallerReceived(), "");
}

// ---------------------------------------------------------------------------------------
// Alt-C, Alt-H, Alt-I

TEST_F(HotKeys, AltCChatsUntilEscapeThenTheWaitGoesOn) {
  // The delays keep the keys apart: ESC comes when the chat is already running and x when it is
  // over. The x goes to the game and is not echoed, so the caller's text ends with the colour
  // being restored.
  ExtendedKeys({AltScanCode('C')});
  Keys("\x1b", 500);
  Keys("x", 500);
  EXPECT_EQ(GameKey(), 'x');
  EXPECT_EQ(CallerReceived(), "\r\n" + Esc("[1;31m") + "Chat mode enabled. ESC exits.\r\n" + Esc("[1;34m") +
                                  "\x1b" + Esc("[0;37m"));
}

TEST_F(HotKeys, AltHListsTheFourHotKeysAndAnArrowOnlyEndsTheHelp) {
  // Rows 5 and 6 hold the arrow lines; the labelled letters follow, one row each.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"UP-ARR: ", "Time limit + 2"}, {"DN-ARR: ", "Time limit - 2"}, {"ALT-C:  ", "Forced Chat"},
      {"ALT-D:  ", "Drop To Dos"},    {"ALT-H:  ", "Help"},           {"ALT-I:  ", "System Info"}};
  std::vector<std::string> rows;
  std::vector<std::vector<std::uint8_t>> attributes;
  // The help is on the screen only while it waits, so its rows are copied from the present
  // callback. The copy is made once, when row 20 begins with the prompt, and later presents leave
  // it alone.
  screen_.OnPresent = [&] {
    if (ScreenRow(20).find("- Any key to continue -") != 0 || !rows.empty()) return;
    // Seven rows for six expected lines: the last one, row 11, must be blank and shows that the
    // list ends there.
    for (int row = 5; row <= 11; ++row) {
      rows.push_back(ScreenRow(row));
      attributes.emplace_back();
      for (int column = 1; column <= ScreenColumns; ++column) attributes.back().push_back(AttributeAt(column, row));
    }
  };
  ExtendedKeys({AltScanCode('H')});
  // Comes a second later, when the help is waiting. Here the arrow is just the key that ends it,
  // which is why TimeAdjust must still be 0 at the end.
  ExtendedKeys({ScanUp}, 1000);
  Keys("x", 1000);

  EXPECT_EQ(GameKey(), 'x');
  // An assertion that stops the test, because the loop below indexes the copied rows and would
  // read past an empty vector.
  ASSERT_EQ(rows.size(), 7u) << "the help never waited for its key";
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto& [key, meaning] = expected[i];
    EXPECT_EQ(rows[i], Padded(key + meaning)) << i;
    for (std::size_t column = 0; column < key.size() + meaning.size(); ++column) {
      // Each label is eight characters wide with its blanks, so columns 1 to 8 are light cyan and
      // the meaning after them is light grey.
      EXPECT_EQ(attributes[i][column], column < key.size() ? 0x0B : 0x07) << i << " column " << column + 1;
    }
  }
  EXPECT_EQ(rows[6], Padded("")) << "four Alt lines, no more";
  EXPECT_EQ(Session.TimeAdjust, 0);
  EXPECT_EQ(CallerReceived(), StandByForHelp);
  EXPECT_TRUE(ScriptsUsedUp());
}

TEST_F(HotKeys, AltIShowsTheInformationAtTheCursorForTheSysopOnly) {
  // The line end puts the cursor on row 2, so the information has to start below this text and
  // leave row 1 as it was.
  ConsoleWrite("the game's own text");
  ConsoleWriteLineEnd();
  // A known fill makes any save of the screen visible: a single byte written to the buffer breaks
  // the comparison at the end of the test.
  std::memset(VideoUtils.ScreenSaveBuffer, 'Z', ScreenSaveSize);
  ExtendedKeys({AltScanCode('I')});
  Keys("x", 1000);

  EXPECT_EQ(GameKey(), 'x');
  EXPECT_EQ(CallerReceived(), "");
  EXPECT_EQ(ScreenRow(1), Padded("the game's own text"));
  EXPECT_EQ(ScreenRow(2), Padded(""));
  EXPECT_EQ(ScreenRow(4), Padded("\xB3 Current System Information \xB3"));
  EXPECT_EQ(ScreenRow(7), Padded("   Baud rate: 38400"));
  EXPECT_EQ(ScreenRow(12), Padded("        User: ZANTO QUIRM"));
  EXPECT_EQ(ConsoleWhereY(), 20) << "the screen stays as the information left it";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(VideoUtils.ScreenSaveBuffer), ScreenSaveSize),
            std::string(ScreenSaveSize, 'Z'))
      << "nothing was saved";
}

// ---------------------------------------------------------------------------------------
// Alt-D: the shell

// The port operations of the door, recorded; bytes for the caller go to the test line.
std::vector<std::string> PortOps;

// The entries stand in the order of the members of ComDriverOps, so a new one must go in its right
// place. Those that act on the port leave a line in PortOps, while sent bytes go to the test line
// so that CallerReceived still works with this driver.
const ComDriverOps RecordingPort = {
    [](std::uint16_t, std::uint16_t port) {
      PortOps.push_back("select " + std::to_string(port));
      return true;
    },
    [](std::uint16_t, std::uint32_t speed) { PortOps.push_back("speed " + std::to_string(speed)); },
    [](std::uint16_t, std::uint8_t value) { ActiveTestLine->Sent.push_back(static_cast<char>(value)); },
    [](std::uint16_t) -> std::uint8_t { return 0; },
    [](std::uint16_t) { return false; },
    [](std::uint16_t) { return true; },
    [](std::uint16_t) { PortOps.push_back("flush"); },
    [](std::uint16_t) { PortOps.push_back("purge"); },
    [](std::uint16_t) { PortOps.push_back("close"); },
};

// COMSPEC names a script of the test that leaves its traces in a file beside it.
class Shell : public HotKeys {
 protected:
  // COMSPEC belongs to the whole test process, so its old value is kept for TearDown. It is copied
  // into a string because a later setenv may invalidate the pointer from getenv, and the flag
  // tells an unset variable from an empty one.
  void SetUp() override {
    HotKeys::SetUp();
    const char* old = std::getenv("COMSPEC");
    hadComspec_ = old != nullptr;
    if (hadComspec_) oldComspec_ = old;
    marker_ = (Directory() / "shell-ran").string();
  }

  void TearDown() override {
    if (hadComspec_) {
      setenv("COMSPEC", oldComspec_.c_str(), 1);
    } else {
      unsetenv("COMSPEC");
    }
    HotKeys::TearDown();
  }

  // The script needs its execute permission as well as its first line, since the door starts the
  // file that COMSPEC names. BrokenShell covers a file without that permission.
  void UseShell(const std::string& commands) {
    const std::string path = (Directory() / "shell.sh").string();
    WriteFile("shell.sh", "#!/bin/sh\n" + commands);
    chmod(path.c_str(), 0755);
    setenv("COMSPEC", path.c_str(), 1);
  }

  // Alt-D while the game waits, then a key for the game.
  int AltDThenGameKey() {
    ExtendedKeys({AltScanCode('D')});
    Keys("x", 500);
    return GameKey();
  }

  // Full path of the file the scripts write. Its existence shows that the shell ran, and its
  // content how far it got.
  std::string marker_;

 private:
  bool hadComspec_ = false;
  std::string oldComspec_;
};

TEST_F(Shell, RunsTheInterpreterAndTheDoorGoesOn) {
  UseShell("echo ran > '" + marker_ + "'\n");
  ConsoleWrite("the game's own text");
  EXPECT_EQ(AltDThenGameKey(), 'x');
  EXPECT_EQ(File("shell-ran"), "ran\n");
  EXPECT_EQ(CallerReceived(), StandByForShell);
  // The stand-by text opens with a line end and closes with one, so it lands on row 2 and leaves
  // the cursor at row 3.
  EXPECT_EQ(ScreenRow(1), Padded("the game's own text"));
  EXPECT_EQ(ScreenRow(2), Padded("Sysop dropping to Dos, please stand-by...."));
  EXPECT_EQ(ConsoleWhereY(), 3) << "the cursor is back where the shell found it";
}

TEST_F(Shell, CtrlCAndCtrlBackslashInTheShellLeaveTheDoorRunning) {
  // The shell signals the door as the terminal would, then is interrupted itself.
  UseShell("echo ran > '" + marker_ + "'\nkill -INT $PPID\nkill -QUIT $PPID\nkill -INT $$\n" +
           "echo not interrupted >> '" + marker_ + "'\n");
  struct sigaction interruptAfter {};
  ExtendedKeys({AltScanCode('D')});
  Keys("x", 500);
  int got = 0;
  // Reads the key itself instead of using GameKey, because the handler for SIGINT has to be looked
  // up while the piece is still running. With a null new action, sigaction only reports the
  // present one.
  RunConsole([&] {
    got = Key(DoorReadKey());
    sigaction(SIGINT, nullptr, &interruptAfter);
  });
  EXPECT_EQ(got, 'x');
  EXPECT_EQ(File("shell-ran"), "ran\n") << "the shell starts with the default action for Ctrl-C";
  EXPECT_NE(interruptAfter.sa_handler, SIG_IGN) << "the door takes its own handler back";
  EXPECT_EQ(CallerReceived(), StandByForShell);
}

struct ShellPortCase {
  friend std::ostream& operator<<(std::ostream& out, const ShellPortCase& c) { return out << c.name; }
  const char* name;
  bool local;
  std::vector<std::string> ops;
  std::string callerReceives;
};

class ShellPort : public Shell, public ::testing::WithParamInterface<ShellPortCase> {};

TEST_P(ShellPort, IsLetGoAndTakenBackOnlyForARemoteCaller) {
  const ShellPortCase& c = GetParam();
  if (c.local) LocalSession(3);
  // The port that has to be taken back after the shell; it appears as "select 2" in the remote
  // case.
  Session.ComPort = 2;
  // Both drivers are replaced so that the operations are recorded whichever one is in use. The
  // list is cleared afterwards, so it holds just what Alt-D causes.
  ComInstallDriver(ComDriverFossil, &RecordingPort);
  ComInstallDriver(ComDriverInternal, &RecordingPort);
  PortOps.clear();
  UseShell("echo ran > '" + marker_ + "'\n");
  EXPECT_EQ(AltDThenGameKey(), 'x');
  EXPECT_EQ(File("shell-ran"), "ran\n");
  EXPECT_EQ(PortOps, c.ops);
  EXPECT_EQ(CallerReceived(), c.callerReceives);
}

// The order counts: output is flushed before the port is closed, and the port is selected again
// after the shell. No "speed" or "purge" may appear. A local session touches no port and sends
// nothing.
INSTANTIATE_TEST_SUITE_P(Sessions, ShellPort,
                         ::testing::Values(ShellPortCase{"Local", true, {}, ""},
                                           ShellPortCase{"Remote", false, {"flush", "close", "select 2"}, StandByForShell}),
                         [](const auto& p) { return std::string(p.param.name); });

// A session that a drop file made local may have been started on the caller's own pty: the
// shell and the time keys need SYSOPSHELL there. The door's own logons and a remote
// caller's session keep them.
struct OutsideKeyCase {
  friend std::ostream& operator<<(std::ostream& out, const OutsideKeyCase& c) { return out << c.name; }
  const char* name;
  BbsType type;
  bool local;
  bool sysopShell;
  // The expected outcome for both the shell and the time keys: false just for a local session of a
  // drop file type without SysopShell.
  bool allowed;
};

class OutsideKeys : public Shell, public ::testing::WithParamInterface<OutsideKeyCase> {};

TEST_P(OutsideKeys, NeedSysopShellOnlyWhereADropFileMadeTheSessionLocal) {
  const OutsideKeyCase& c = GetParam();
  if (c.local) LocalSession(3);
  Session.BbsType = c.type;
  Session.SysopShell = c.sysopShell;
  ComInstallDriver(ComDriverFossil, &RecordingPort);
  ComInstallDriver(ComDriverInternal, &RecordingPort);
  UseShell("echo ran > '" + marker_ + "'\n");
  const int before = MinutesLeft();
  // Two up and one down come to +2 minutes when allowed and to 0 when refused.
  ExtendedKeys({ScanUp, ScanUp, ScanDown});

  EXPECT_EQ(AltDThenGameKey(), 'x') << "a refused key is used up, not handed to the game";
  EXPECT_EQ(std::filesystem::exists(marker_), c.allowed);
  EXPECT_EQ(MinutesLeft(), before + (c.allowed ? 2 : 0));
  const std::string note = "Refused: the drop file made this call local. SYSOPSHELL in DOOR.CFG allows it.";
  const std::string screen = ScreenText();
  int notes = 0;
  // Counts the refusals on the screen. The three arrows and Alt-D each leave their own note, which
  // makes four.
  for (std::size_t at = screen.find(note); at != std::string::npos; at = screen.find(note, at + 1)) ++notes;
  EXPECT_EQ(notes, c.allowed ? 0 : 4) << screen;
  EXPECT_TRUE(ScriptsUsedUp());
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, OutsideKeys,
    ::testing::Values(OutsideKeyCase{"DoorSysLocal", DoorSys, true, false, false},
                      OutsideKeyCase{"DorinfoLocalBySwitchS", QuickBbs, true, false, false},
                      OutsideKeyCase{"DoorSysLocalWithSysopShell", DoorSys, true, true, true},
                      OutsideKeyCase{"DoorSysRemote", DoorSys, false, false, true},
                      OutsideKeyCase{"LocalLogon", Local, true, false, true},
                      OutsideKeyCase{"SysopLogon", Sysop, true, false, true},
                      OutsideKeyCase{"MaintenanceLogon", Maint, true, false, true}),
    [](const auto& p) { return std::string(p.param.name); });

// A monitor's keys are the sysop's: the node checked its user when it attached (the node's
// own, or root). So its time keys work where a drop file made the session local, while the
// console's there need SYSOPSHELL; the shell stays refused to a monitor.
TEST_F(Shell, AMonitorsTimeKeysWorkWhereADropFileMadeTheSessionLocal) {
  LocalSession(3);
  Session.BbsType = DoorSys;
  UseShell("echo ran > '" + marker_ + "'\n");
  const int before = MinutesLeft();
  // These keys are pushed with their source, and the refusal depends on that source key by key.
  // Up, up and down give +2 minutes; the arrow from the console adds nothing, or the sum would be
  // +4.
  for (const std::uint8_t scan : std::initializer_list<std::uint8_t>{ScanUp, ScanUp, ScanDown, AltScanCode('D')}) {
    KeyboardPush(ExtendedKey(scan), KeySource::Monitor);
  }
  ExtendedKeys({ScanUp});  // at the console: refused
  Keys("x", 500);
  EXPECT_EQ(GameKey(), 'x');
  EXPECT_EQ(MinutesLeft(), before + 2);
  EXPECT_FALSE(std::filesystem::exists(marker_));
  const std::string note = "Refused: the drop file made this call local. SYSOPSHELL in DOOR.CFG allows it.";
  EXPECT_NE(ScreenText().find(note), std::string::npos) << ScreenText();
  EXPECT_TRUE(ScriptsUsedUp());
}

struct BrokenShellCase {
  friend std::ostream& operator<<(std::ostream& out, const BrokenShellCase& c) { return out << c.name; }
  const char* name;
  bool exists;  // a file that is there but may not be run
};

class BrokenShell : public Shell, public ::testing::WithParamInterface<BrokenShellCase> {};

TEST_P(BrokenShell, IsNotReportedAndTheDoorGoesOn) {
  const BrokenShellCase& c = GetParam();
  if (c.exists) WriteFile("not-a-shell", "echo ran\n");
  // The temporary path may go at the end of this statement, since setenv copies the string it is
  // given.
  setenv("COMSPEC", (Directory() / "not-a-shell").c_str(), 1);
  EXPECT_EQ(AltDThenGameKey(), 'x');
  EXPECT_EQ(CallerReceived(), StandByForShell);
  // One line end before the text and 23 after it: row 2 holds the stand-by line and all other rows
  // are blank, so an error message anywhere would show.
  EXPECT_EQ(ScreenText(), "\nSysop dropping to Dos, please stand-by...." + std::string(23, '\n'))
      << "no message for the sysop either";
}

INSTANTIATE_TEST_SUITE_P(Interpreters, BrokenShell,
                         ::testing::Values(BrokenShellCase{"Missing", false}, BrokenShellCase{"NotExecutable", true}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
