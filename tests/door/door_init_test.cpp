// The door's start-up in its order, as the local screen, the caller's line and the session
// show it, and the exit procedure at every end of the program.

#include <signal.h>
#include <sys/wait.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "comm/port.h"
#include "door/door_console.h"
#include "door/door_init.h"
#include "session/door_session.h"
#include "door/platform/lines/port_lines.h"
#include "door/platform/machine/interrupts.h"
#include "door/platform/machine/io_ports.h"
#include "door/platform/keyboard.h"
#include "door/platform/process.h"
#include "door/platform/screen.h"
#include "door/time_limit.h"
#include "session/video_utils.h"
#include "tests/support/pty_terminal.h"
#include "tests/support/scripted_line.h"
#include "tests/support/test_platform.h"

namespace {

// What the door left once DoorInit returned, and what a piece run after it does.
VideoAdapter VideoAtInit;
// These copies are globals because StartTheDoor is a plain function handed to Run and cannot reach
// the members of the fixture.
DoorSession SessionAtInit;
std::string ReceivedAtInit;
bool InitReturned = false;
// Runs inside the program, after the copies are taken, so its output is on the line but not in
// ReceivedAtInit.
std::function<void()> AfterInit;
const TestLine* Line = nullptr;

// Serves as the program body for Run. The state is copied here because the exit procedures change
// it later, for example back to 25 rows. When DoorInit ends the program itself, the lines after
// the call are not reached and InitReturned stays false.
void StartTheDoor() {
  DoorInit("DOOR.CFG");
  VideoAtInit = Video;
  SessionAtInit = Session;
  ReceivedAtInit = Line->Sent;
  InitReturned = true;
  if (AfterInit) AfterInit();
}

// Fills with blanks to the full 80 columns, and cuts longer text, so a comparison with RowOf also
// catches leftovers to the right of the text.
std::string Padded(std::string text) {
  text.resize(80, ' ');
  return text;
}

// Rows count from 1 and the result has the full screen width, trailing blanks included.
// VideoRowsInOrder comes first because the index below takes row n to start right after row n - 1.
std::string RowOf(VideoAdapter video, int row) {
  VideoRowsInOrder(video);
  std::string text;
  for (int column = 0; column < ScreenColumns; ++column) {
    // A cell takes two bytes with the character first: row 2, column 0 is cell 80 and so byte 160.
    // The attribute at byte 161 is skipped.
    text.push_back(static_cast<char>(video.Memory[static_cast<std::size_t>((row - 1) * ScreenColumns + column) * 2]));
  }
  return text;
}

// Holds four line ends. They explain both the four rows the banner scrolls on a full window and
// the line count of 5, which starts at 1.
const std::string Banner = "\r\n Lanternfox door library, version 1.0\r\n"
                           " Serving one caller at a time, from the line to the screen.\r\n\r\n";

// Fixture for starts inside the test process. A test writes its drop file, may set AfterInit,
// calls Start, and then checks the copies for the state after DoorInit and the live globals for
// the state after the exit procedures.
class DoorStart : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    // The copies outlive a test, so they are cleared here. Otherwise a start that never returned
    // from DoorInit could be judged by the values of the test before.
    VideoAtInit = VideoAdapter{};
    SessionAtInit = DoorSession{};
    ReceivedAtInit.clear();
    InitReturned = false;
    AfterInit = nullptr;
    Line = &line_;
    // The first test expects these three numbers back as the session's start hour, minute and
    // second.
    clock_.SetTime(21, 30, 15);
  }
  void TearDown() override {
    AfterInit = nullptr;
    SessionTest::TearDown();
  }

  // Writes DOOR.CFG before running, since DoorInit is given that name. The parameters become the
  // command line, and the result is the exit code of the program.
  int Start(const std::string& config, const std::vector<std::string>& parameters = {}) {
    WriteFile("DOOR.CFG", config);
    return Run(StartTheDoor, parameters);
  }

  // A DOOR.SYS call on COM1 at 38400 bit/s.
  void WriteDoorSys(const std::string& graphics) {
    std::string lines[20] = {"COM1:", "", "", "", "38400", "", "", "", "", "anya voss",
                             "", "", "", "", "20", "", "", "", "45", graphics};
    std::string content;
    for (const auto& l : lines) content += l + "\r\n";
    WriteFile("DOOR.SYS", content);
  }
};

TEST_F(DoorStart, SysopLogonThenInformationThenBannerAboveAnEmptyStatusRow) {
  EXPECT_EQ(Start("BBSTYPE SYSOP\r\n"), 0);
  ASSERT_TRUE(InitReturned);
  EXPECT_EQ(VideoAtInit.Rows, 25);
  EXPECT_EQ(VideoAtInit.WindowTop, 1);
  EXPECT_EQ(VideoAtInit.WindowBottom, 24);
  EXPECT_EQ(SessionAtInit.ScreenRows, 25);

  // 6 rows of logon and 18 of information fill the window; the banner scrolls 4 of them away.
  const std::vector<std::string> lastRows = {
      "Software....: Sysop", "Drop file...: n/a", "Drop Path...: ", "", "",
      " Lanternfox door library, version 1.0", " Serving one caller at a time, from the line to the screen.",
      "", ""};
  // The nine entries cover rows 16 to 24, the last row of the window. The two blanks at the end
  // come from the banner's closing line ends.
  for (std::size_t i = 0; i < lastRows.size(); ++i) {
    const int row = 16 + static_cast<int>(i);
    EXPECT_EQ(RowOf(VideoAtInit, row), Padded(lastRows[i])) << "row " << row;
  }
  // Logon and information take 6 + 18 = 24 rows, so each of the banner's four line ends scrolls by
  // one. What stands in row 1 now was row 5 of the logon.
  EXPECT_EQ(RowOf(VideoAtInit, 1), Padded("Assuming user name of : ZANTO QUIRM"));
  EXPECT_EQ(RowOf(VideoAtInit, 25), Padded("")) << "the status line waits for the first key wait";
  EXPECT_EQ(VideoAtInit.TextAttr, 0x07);

  EXPECT_EQ(ReceivedAtInit, "");
  EXPECT_FALSE(line_.Open);
  EXPECT_EQ(ComState.ComDriver, ComDriverInternal) << "a local session selects no driver";
  EXPECT_TRUE(SessionAtInit.LocalMode);
  EXPECT_FALSE(SessionAtInit.FossilActive);
  EXPECT_TRUE(SessionAtInit.PagingOn);
  EXPECT_EQ(SessionAtInit.LineCount, 5) << "counted from 1 over the four banner lines";
  EXPECT_EQ(SessionAtInit.TimeAdjust, 0);
  EXPECT_TRUE(SessionAtInit.StatusRedraw);
  EXPECT_EQ(SessionAtInit.DefaultForeground, 7);
  EXPECT_EQ(SessionAtInit.DefaultBackground, 0);
  EXPECT_EQ(SessionAtInit.StartHour, 21);
  EXPECT_EQ(SessionAtInit.StartMinute, 30);
  EXPECT_EQ(SessionAtInit.StartSecond, 15);
  EXPECT_EQ(SessionAtInit.StartupTextMode, TextMode80x25);
  EXPECT_EQ(ExitProc, nullptr) << "the chain ran to its end";
}

// One remote start: the configuration, graphics mode and driver presence going in, then what the
// caller received and the driver state expected once DoorInit has returned.
struct RemoteCase {
  // Lets GoogleTest print the case by its name in a failure instead of dumping the bytes of the
  // struct.
  friend std::ostream& operator<<(std::ostream& out, const RemoteCase& c) { return out << c.name; }
  const char* name;
  std::string config;
  std::string graphics;
  bool fossilPresent;
  std::string received;
  ComDriverKind driver;
  bool warned;
  bool fossilActive;
};

class DoorStartRemote : public DoorStart, public ::testing::WithParamInterface<RemoteCase> {};

TEST_P(DoorStartRemote, OpensThePortThenSendsColoursAndBanner) {
  const RemoteCase& c = GetParam();
  // Takes the FOSSIL driver out before the start while the configuration still leads to it. The
  // door is then expected to warn, send nothing and carry on, with ComDriver still at
  // ComDriverFossil but FossilActive false.
  if (!c.fossilPresent) ComInstallDriver(ComDriverFossil, nullptr);
  WriteDoorSys(c.graphics);
  const std::int64_t before = clock_.NowMs;
  EXPECT_EQ(Start("BBSTYPE DOORSYS\r\n" + c.config), 0);
  ASSERT_TRUE(InitReturned);
  EXPECT_EQ(ReceivedAtInit, c.received);
  EXPECT_EQ(ComState.ComDriver, c.driver);
  EXPECT_FALSE(SessionAtInit.LocalMode);
  EXPECT_EQ(SessionAtInit.FossilActive, c.fossilActive);
  // Without the driver nothing is sent to the line, so its speed is checked only in the cases that
  // have one.
  if (c.fossilPresent) {
    EXPECT_EQ(line_.Speed, 38400);
  }

  // Stays 0 when the text is not found. The search covers rows 2 to 24 so that the rows above and
  // below a hit, read further down, are still on the screen.
  int warning = 0;
  for (int row = 2; row < 25; ++row) {
    if (RowOf(VideoAtInit, row) == Padded("Fossil was not initialized properly! You should change to INTERNAL")) warning = row;
  }
  EXPECT_EQ(warning != 0, c.warned);
  if (warning != 0) {
    EXPECT_EQ(RowOf(VideoAtInit, warning - 1), Padded(""));
    EXPECT_EQ(RowOf(VideoAtInit, warning + 1), Padded("communications routines."));
    // The warning must hold the start up for at least 1250 ms, measured on the test clock and not
    // in real time.
    EXPECT_GE(clock_.NowMs - before, 1000 + 250);
  }
  if (c.fossilActive) {
    EXPECT_FALSE(line_.Open) << "the FOSSIL is released at exit";
  }
}

// The start-up colours as ANSI sequences: attributes reset with foreground 7 as code 37, then
// background 0 as code 40. They match DefaultForeground and DefaultBackground.
const std::string Grey = Esc("[0;37m") + Esc("[40m");

// The first two cases expect the same bytes through different drivers, so the choice of driver
// must not show on the caller's side. The names become part of the test names and may hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, DoorStartRemote,
    ::testing::Values(
        RemoteCase{"FossilAnswers", "", "GR", true, Grey + Banner, ComDriverFossil, false, true},
        RemoteCase{"InternalDriver", "INTERNAL\r\n", "GR", true, Grey + Banner, ComDriverInternal, false, false},
        RemoteCase{"NoColourWithoutAnsi", "", "NG", true, Banner, ComDriverFossil, false, true},
        RemoteCase{"FossilSilentWarnsAndGoesOn", "", "GR", false, "", ComDriverFossil, true, false}),
    [](const auto& p) { return std::string(p.param.name); });

// With the real drivers and the emulated UART: the caller gets every byte of the session,
// and the internal driver leaves no handler on the IRQ vector and the IRQ masked again.
TEST_F(DoorStart, TheInternalDriverFlushesAndTakesItsHandlerAwayAtExit) {
  // Replaces the test drivers set up by the fixture, so the output goes to the scripted caller on
  // port 1 and not to line_.
  ComInstallStandardDrivers();
  ScriptedLine caller;
  UseHostLine(1, &caller);
  WriteDoorSys("GR");
  AfterInit = [] { DoorWriteLine("Last words."); };
  EXPECT_EQ(Start("BBSTYPE DOORSYS\r\nINTERNAL\r\n"), 0);
  ASSERT_TRUE(InitReturned);
  EXPECT_EQ(caller.Speed, 38400u) << "the divisor the driver programmed";
  EXPECT_EQ(caller.Sent, Grey + Banner + "Last words.\r\n" + Esc("[0m"));
  // IRQ 4 arrives on vector 8 + 4 = 0x0C, the usual place for COM1.
  EXPECT_EQ(GetInterruptVector(0x0C), nullptr);
  // Port 0x21 is the mask register of the first interrupt controller, one bit per IRQ. IRQ 4 is
  // bit 4, value 0x10, and a set bit means masked.
  EXPECT_NE(PortRead(0x21) & 0x10, 0) << "IRQ 4 masked again";
  // The caller is a local object, so the port must let go of it before the test returns.
  UseHostLine(1, nullptr);
}

// The door's last colour must not stay on when the caller is back at the BBS: an ANSI
// caller's attributes are reset after the last text, through either driver; a caller
// without ANSI gets no escape sequence.
TEST_F(DoorStart, TheCallersColoursAreResetWhenTheDoorEnds) {
  // The two GR rows differ only in the driver and expect the same bytes. The NG row sets the same
  // colour but expects plain text, without a reset at the end.
  const struct {
    const char* Graphics;
    const char* Config;
    std::string Sent;
  } cases[] = {
      {"GR", "", Grey + Banner + Esc("[1;33m") + "Bye.\r\n" + Esc("[0m")},
      {"GR", "INTERNAL\r\n", Grey + Banner + Esc("[1;33m") + "Bye.\r\n" + Esc("[0m")},
      {"NG", "", Banner + "Bye.\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Graphics) + " " + c.Config);
    // SetUp runs once per test, not once per turn of this loop, so the state left by the previous
    // start is cleared here before the drivers go in.
    ResetProgramState();
    ComInstallStandardDrivers();
    ScriptedLine caller;
    UseHostLine(1, &caller);
    WriteDoorSys(c.Graphics);
    AfterInit = [] {
      // Colour 14 is 8 for bright plus 6 for yellow, which an ANSI caller gets as 1;33.
      SetForeground(14);
      DoorWriteLine("Bye.");
    };
    EXPECT_EQ(Start("BBSTYPE DOORSYS\r\n" + std::string(c.Config)), 0);
    EXPECT_EQ(caller.Sent, c.Sent);
    UseHostLine(1, nullptr);
  }
}

// A speed above 65535 (ENiGMA writes 115200) stays whole: the line is set to it and the
// information screen shows it, where a 16-bit field made 49664 of it.
TEST_F(DoorStart, ASpeedAbove65535ReachesTheLineAndTheInformationScreenWhole) {
  ComInstallStandardDrivers();
  ScriptedLine caller;
  UseHostLine(1, &caller);
  // The speed is the third line of this drop file.
  WriteFile("DOOR32.SYS", "2\r\n-1\r\n115200\r\nENiGMA-BBS\r\n1\r\nanya voss\r\nav\r\n20\r\n45\r\n1\r\n1\r\n");
  EXPECT_EQ(Start("BBSTYPE DOOR32\r\nINTERNAL\r\n"), 0);
  ASSERT_TRUE(InitReturned);
  EXPECT_EQ(SessionAtInit.BaudRate, 115200u);
  EXPECT_EQ(caller.Speed, 115200u) << "the divisor the driver programmed";
  bool shown = false;
  // The row is searched for and not fixed, because the banner scrolls the screen. Comparing the
  // full padded row means that a cut or longer number does not match.
  for (int row = 1; row < 25; ++row) shown = shown || RowOf(VideoAtInit, row) == Padded("   Baud rate: 115200");
  EXPECT_TRUE(shown);
  UseHostLine(1, nullptr);
}

// Two starts: the first cuts a 40-letter first name to 30 and turns it into capitals, the second
// gives a node parameter without a number. Both must end up with node 1.
TEST_F(DoorStart, NodeZeroBecomesOneAndNamesAreUpperCaseAndCut) {
  const std::string first(40, 'a');
  WriteFile("DORINFO1.DEF", "BBS\r\nSYSOP\r\nNAME\r\nCOM1\r\n2400 BAUD,N,8,1\r\n0\r\n" + first +
                                "\r\nvoss\r\nCITY\r\n1\r\n30\r\n60\r\n");
  EXPECT_EQ(Start("BBSTYPE QUICK\r\n"), 0);
  ASSERT_TRUE(InitReturned);
  EXPECT_EQ(SessionAtInit.UserFirstName.Str(), std::string(30, 'A'));
  EXPECT_EQ(SessionAtInit.UserLastName.Str(), "VOSS");
  EXPECT_EQ(SessionAtInit.NodeNumber, 1);

  ResetProgramState();
  // The first start left this true. Without the reset, the check below would pass even if the
  // second start ended inside DoorInit.
  InitReturned = false;
  EXPECT_EQ(Start("BBSTYPE SYSOP\r\n", {"/NX"}), 0);
  ASSERT_TRUE(InitReturned);
  EXPECT_EQ(SessionAtInit.NodeNumber, 1);
}

TEST_F(DoorStart, TallScreenHasFiftyRowsWithTheStatusLineLastAndTwentyFiveAtExit) {
  // Static, so the exit procedure below can use it without a capture.
  static int rowsAtExit = 0;
  rowsAtExit = 0;
  // Set before the start, so it lies beneath the procedure that DoorInit puts on the chain and
  // runs after it. The row count it records is the one DoorExit left.
  ExitProc = [] { rowsAtExit = Video.Rows; };
  EXPECT_EQ(Start("BBSTYPE SYSOP\r\n43LINE\r\n"), 0);
  ASSERT_TRUE(InitReturned);
  EXPECT_EQ(VideoAtInit.Rows, 50);
  EXPECT_EQ(VideoAtInit.Mode, TextMode80x25 + TextModeFont8);
  EXPECT_EQ(SessionAtInit.ScreenRows, 50);
  EXPECT_EQ(VideoAtInit.WindowTop, 1);
  EXPECT_EQ(VideoAtInit.WindowBottom, 49);
  // The logon fills rows 1 to 6. With 6 + 18 + 4 = 28 lines in a window of 49 nothing scrolls, so
  // row 7 is still where the information begins.
  EXPECT_EQ(RowOf(VideoAtInit, 7), Padded("")) << "the information follows the logon";
  EXPECT_EQ(RowOf(VideoAtInit, 9), Padded("\xB3 Current System Information \xB3"));

  EXPECT_EQ(rowsAtExit, 25) << "DoorExit put the 25-row mode back before the next procedure";
  EXPECT_EQ(Video.Rows, 25);
  EXPECT_EQ(Video.Mode, TextMode80x25);
  EXPECT_EQ(Video.CursorStart, 14);
  EXPECT_EQ(Video.CursorEnd, 15);
}

TEST_F(DoorStart, StatusLineOfATallScreenIsRowFifty) {
  // DoorInit leaves the status row empty, so the line is drawn here and the copy taken again; the
  // one from StartTheDoor is too early to show it.
  AfterInit = [] {
    UpdateStatusLine();
    VideoAtInit = Video;
  };
  EXPECT_EQ(Start("BBSTYPE SYSOP\r\n43LINE\r\n"), 0);
  EXPECT_EQ(RowOf(VideoAtInit, 50).substr(0, 11), "ZANTO QUIRM");
  EXPECT_EQ(RowOf(VideoAtInit, 50).substr(69, 6), "119:60");
  EXPECT_EQ(VideoAtInit.WindowBottom, 49);
}

class CommandLineHelp : public DoorStart, public ::testing::WithParamInterface<const char*> {};

// Help ends the program inside DoorInit, so InitReturned must stay false, and there is no copy to
// look at. The screen is caught while the prompt is up instead.
TEST_P(CommandLineHelp, ShowsTheBoxWaitsForAKeyAndEndsWithoutADropFile) {
  std::string boxTitle, prompt, standBy;
  // Called when the screen is presented. It returns early until the prompt stands in row 20, and
  // may then run more than once, so standBy can hold the same rows repeatedly; the search below
  // does not mind.
  screen_.OnPresent = [&] {
    if (ScreenRow(20).find("- Any key to continue -") != 0) return;
    boxTitle = ScreenRow(2);
    prompt = ScreenRow(20);
    for (int row = 1; row <= 3; ++row) {
      // The stand-by text was on the screen before the box covered it, so it is read from the
      // saved screen. A row is 80 cells of two bytes: rows 1 to 3 start at bytes 0, 160 and 320.
      standBy += std::string(reinterpret_cast<const char*>(VideoUtils.ScreenSaveBuffer) + (row - 1) * 160, 160);
    }
  };
  // Queued before the start, because the test has no other chance to answer the prompt. An
  // extended key is chosen since it reaches a program as two codes, and a second one left behind
  // would show up in ConsoleKeyPressed.
  ExtendedKeys({ScanUp}, 500);
  // DOOR.SYS is missing: reading it would end the door with a set-up error instead.
  EXPECT_EQ(Start("BBSTYPE DOORSYS\r\n", {GetParam()}), 0);
  EXPECT_FALSE(InitReturned);
  EXPECT_EQ(boxTitle, Padded("\xB3 Lanternfox Hot-Key Help Info \xB3"));
  EXPECT_EQ(prompt, Padded("- Any key to continue -"));
  std::string standByText;
  // Keeps the even bytes, the characters, and drops the attributes between them, which would break
  // up the text being searched for.
  for (std::size_t i = 0; i < standBy.size(); i += 2) standByText.push_back(standBy[i]);
  EXPECT_NE(standByText.find("Sysop using system, please stand-by...."), std::string::npos) << standByText;
  EXPECT_EQ(CallerReceived(), "") << "no port is selected: the stand-by lines stay local";
  EXPECT_EQ(ComState.ComDriver, ComDriverInternal);
  EXPECT_FALSE(ConsoleKeyPressed()) << "the extended key is consumed whole";
  EXPECT_EQ(ExitProc, nullptr);
  EXPECT_EQ(Video.Rows, 25);
}

// Question marks and slashes are not allowed in test names, so the two parameters get words.
INSTANTIATE_TEST_SUITE_P(Cases, CommandLineHelp, ::testing::Values("?", "/?"),
                         [](const auto& p) { return std::string(p.param[0] == '/' ? "Slash" : "Bare"); });

// The ends of the program, each after the door has started.
struct EndCase {
  friend std::ostream& operator<<(std::ostream& out, const EndCase& c) { return out << c.name; }
  const char* name;
  // A plain function pointer, so the lambdas in the table below must not capture anything.
  void (*end)();
  int code;
  bool carrierMessage;
};

// Follows the signal with a key wait, so the case covers a signal that reaches a door waiting for
// its caller.
void RaiseThenWait(int signal) {
  std::raise(signal);
  DoorReadKey();
}

// Exit procedures take no arguments and return nothing, so they leave what they saw in these
// globals.
std::vector<std::string> EndOrder;
std::string ScreenBeforeDoorExit;
ExitProcedure ProcedureAfterSpy = nullptr;

// Tells the order from the row count: the test starts a 50-row screen, and DoorExit is what sets
// it back to 25.
void OuterExit() { EndOrder.push_back(Video.Rows == 25 ? "outer after DoorExit" : "outer before DoorExit"); }

// Sits on top of the chain and so runs before DoorExit, while the 50 rows are still there to be
// read. The line end after each row keeps a search from matching across two rows.
void SpyExit() {
  EndOrder.push_back("spy");
  for (int row = 1; row <= 50; ++row) {
    std::string text;
    for (int column = 1; column <= ScreenColumns; ++column) text.push_back(static_cast<char>(CellCharacter(column, row)));
    ScreenBeforeDoorExit += text + "\n";
  }
  // Hands the chain on to the procedure that was on top before the spy. Without this, DoorExit and
  // OuterExit would not follow.
  ExitProc = ProcedureAfterSpy;
}

class ProgramEnds : public DoorStart, public ::testing::WithParamInterface<EndCase> {};

TEST_P(ProgramEnds, RunDoorExitOnceBetweenTheProceduresAroundIt) {
  const EndCase& c = GetParam();
  EndOrder.clear();
  ScreenBeforeDoorExit.clear();
  ExitProc = OuterExit;
  static void (*end)() = nullptr;
  end = c.end;
  AfterInit = [] {
    // DoorInit has already put its own procedure above OuterExit. Saving it and placing the spy on
    // top gives the order spy, DoorExit, OuterExit.
    ProcedureAfterSpy = ExitProc;
    ExitProc = SpyExit;
    end();
  };
  EXPECT_EQ(Start("BBSTYPE SYSOP\r\n43LINE\r\n"), c.code);
  ASSERT_TRUE(InitReturned);
  // Compares the whole list, so a procedure that ran twice or was left out fails as well as a
  // wrong order.
  EXPECT_EQ(EndOrder, (std::vector<std::string>{"spy", "outer after DoorExit"}));
  EXPECT_EQ(ExitProc, nullptr);
  EXPECT_EQ(Video.Rows, 25);
  // Compares two truth values, so the message must also be absent wherever the case does not
  // expect it.
  EXPECT_EQ(ScreenBeforeDoorExit.find("Carrier Dropped, returning to BBS.") != std::string::npos,
            c.carrierMessage);
}

// A hang-up counts as a lost carrier even in this local session, and it ends with code 0 like the
// other signals. Codes from ProgramEnd and RunError must come through the exit chain unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramEnds,
    ::testing::Values(EndCase{"Return", [] {}, 0, false},
                      EndCase{"ExitCode", [] { ProgramEnd(3); }, 3, false},
                      EndCase{"RunTimeError", [] { RunError(2); }, 2, false},
                      EndCase{"HangUpIsCarrierLoss", [] { RaiseThenWait(SIGHUP); }, 0, true},
                      EndCase{"Terminate", [] { RaiseThenWait(SIGTERM); }, 0, false},
                      EndCase{"Interrupt", [] { RaiseThenWait(SIGINT); }, 0, false}),
    [](const auto& p) { return std::string(p.param.name); });

// The built program on a terminal: a signal ends it through the exit path, with exit code 0
// and the terminal given back.
class DoorProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "astrolux-door-XXXXXX").string();
    // mkdtemp writes the final name over the X characters in place, so the string must be writable
    // and is usable as a path only after this call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    directory_ = pattern;
    // Each test works on its own copy, so it can change DOOR.CFG and leave output files without
    // touching the source tree.
    std::filesystem::copy(std::filesystem::path(ASTROLUX_SOURCE_DIR) / "data", directory_);
  }
  void TearDown() override {
    // With an error code, remove_all reports a failure there instead of throwing out of the
    // teardown.
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }
  std::filesystem::path directory_;
};

TEST_F(DoorProcess, HangUpAndTerminationEndThroughTheExitPath) {
  for (const int signal : {SIGHUP, SIGTERM}) {
    PtyTerminal terminal(25, 80);
    ASSERT_TRUE(terminal.Start({ASTROLUX_BINARY}, directory_));
    // The signal must not be sent before the door is up. One that arrives before the handlers are
    // set would kill the process by default and never reach the exit path.
    ASSERT_TRUE(terminal.WaitForPrompt(" Press a Key ... ")) << terminal.ScreenText();
    ASSERT_EQ(kill(terminal.ProcessId(), signal), 0);
    const auto status = terminal.WaitForExit();
    ASSERT_TRUE(status.has_value()) << signal;
    // Tells a normal exit from a death by signal. The exit code on the next line has a meaning
    // only in the first case.
    ASSERT_TRUE(WIFEXITED(*status)) << "signal " << signal << " status " << *status;
    EXPECT_EQ(WEXITSTATUS(*status), 0) << signal;
    EXPECT_FALSE(terminal.AlternateScreen()) << "the terminal was not given back after " << signal;
  }
}

// Without a terminal nobody can read the help box or play a local session, so the door
// must not wait for keys: it says why and ends.
TEST_F(DoorProcess, WithoutATerminalHelpAndLocalSessionsEndAtOnceAndSayWhy) {
  for (const char* parameter : {"/?", "/L"}) {
    // Input and both outputs are redirected, so none of the three streams is a terminal. timeout
    // ends a door that hangs after 20 seconds and then returns 124.
    const std::string command = "cd '" + directory_.string() + "' && timeout 20 '" + ASTROLUX_BINARY +
                                "' " + parameter + " </dev/null >out.txt 2>err.txt";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << parameter;
    EXPECT_EQ(WEXITSTATUS(status), 0) << parameter << ": 124 means it waited for a key";
    std::ifstream err(directory_ / "err.txt");
    // The extra parentheses around the first iterator keep the compiler from reading this line as
    // a function declaration.
    const std::string text((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("start the door from a terminal"), std::string::npos) << parameter << ": " << text;
  }
}

TEST_F(DoorProcess, TallScreenFillsAFiftyRowTerminal) {
  {
    // Appends, so the settings copied from the data directory stay in force. The block closes the
    // file, and so writes it out, before the door starts and reads it.
    std::ofstream config(directory_ / "DOOR.CFG", std::ios::app);
    config << "43LINE\r\n";
  }
  // 43LINE gives the door 50 rows, so the terminal is opened with the same number.
  PtyTerminal terminal(50, 80);
  ASSERT_TRUE(terminal.Start({ASTROLUX_BINARY}, directory_));
  ASSERT_TRUE(terminal.WaitForPrompt(" Press a Key ... ")) << terminal.ScreenText();
  EXPECT_NE(terminal.Row(49).find("Astrolux #1  Frontier Sweeper V3.0 - Node 1"), std::string::npos)
      << terminal.ScreenText();
  ASSERT_EQ(kill(terminal.ProcessId(), SIGTERM), 0);
  const auto status = terminal.WaitForExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_FALSE(terminal.AlternateScreen());
}

}  // namespace
