// The sysop's hot keys pressed on the door's own screen while a remote caller plays: the
// built program shows its local screen on one terminal (the sysop's console) and talks to the
// caller on another, over telnet (--com1=listen:...) or on a terminal device (--com1=tty:...).
// Alt-letters reach the door as ESC and the letter in one write, as terminals send Meta.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/door_run.h"
#include "tests/support/caller_line.h"
#include "tests/support/pty_terminal.h"
#include "tests/support/telnet_caller.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Palette indexes as both terminals end up with them (see AsPc): bright = normal + 8.
constexpr int LightGrey = 7, LightRed = 9, LightGreen = 10, Yellow = 11, LightBlue = 12,
              LightCyan = 14;

constexpr int TextRows = 24;     // the local text window; the status line below it
constexpr int ClockColumn = 69;  // the status line's time left runs from here to the end

const std::string ShellNotice = "Sysop dropping to Dos, please stand-by....";
const std::string HelpNotice = "Sysop using system, please stand-by....";

// A fresh game directory made from data/, removed again at the end.
struct GameDirectory {
  fs::path Path;
  explicit GameDirectory(const std::string& configLine) : Path(NewTempDirectory("astrolux-sysop")) {
    if (!Path.empty()) InstallGame(Path, configLine, DoorSys("2400", "Y"));
  }
  ~GameDirectory() {
    std::error_code ignored;
    if (!Path.empty()) fs::remove_all(Path, ignored);
  }
  GameDirectory(const GameDirectory&) = delete;
  GameDirectory& operator=(const GameDirectory&) = delete;
};

// A cell's text and colours as the PC has them: a bright foreground arrives at the caller as
// bold plus the colour, and the default colours are light grey on black. A blank shows no
// foreground, so only its background counts.
struct PcCell {
  std::string Text;
  int Foreground, Background;
  bool operator==(const PcCell&) const = default;
};
PcCell AsPc(const TerminalCell& cell) {
  int foreground = cell.Foreground < 0 ? LightGrey : cell.Foreground;
  if (cell.Bold && foreground < 8) foreground += 8;
  if (cell.Text == " ") foreground = 0;
  return {cell.Text, foreground, cell.Background < 0 ? 0 : cell.Background};
}

// Alt plus the letter, as a terminal that sends Meta as a prefix types it: one write.
std::string AltKey(char letter) { return std::string("\x1b") + letter; }

std::string Trimmed(std::string row) {
  row.erase(row.find_last_not_of(' ') + 1);
  return row;
}

// The row that holds the text, or -1.
int RowHolding(const PtyTerminal& terminal, std::string_view text) {
  for (int row = 0; row < terminal.Rows(); ++row) {
    if (terminal.Row(row).find(text) != std::string::npos) return row;
  }
  return -1;
}

// The program waits at this prompt: the cursor stands right after its text.
bool WaitingAt(const PtyTerminal& terminal, std::string_view prompt) {
  const std::string row = terminal.Row(terminal.CursorRow());
  const std::size_t at = row.rfind(prompt);
  return at != std::string::npos &&
         static_cast<int>(at + prompt.size()) == terminal.CursorColumn();
}

// Reads `waited` until `seen` holds, reading `other` all the while: the door draws on both
// and blocks when either is left unread.
template <typename Seen>
bool ReadBothUntil(PtyTerminal& waited, PtyTerminal& other, Seen seen,
                   std::chrono::milliseconds deadline = 20s) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  do {
    other.ReadAvailable();
    if (waited.WaitFor(seen, 10ms)) return true;
    if (waited.MasterDescriptor() < 0) return false;  // the program's side is gone
  } while (std::chrono::steady_clock::now() < end);
  return false;
}

// The local screen as the sysop sees it, cell by cell, with the cursor.
struct LocalScreen {
  std::vector<std::vector<PcCell>> Rows;
  int CursorRow = -1, CursorColumn = -1;
};
LocalScreen TakeScreen(const PtyTerminal& local) {
  LocalScreen screen;
  for (int row = 0; row < local.Rows(); ++row) {
    std::vector<PcCell>& cells = screen.Rows.emplace_back();
    for (int column = 0; column < local.Columns(); ++column) {
      cells.push_back(AsPc(local.Cell(row, column)));
    }
  }
  screen.CursorRow = local.CursorRow();
  screen.CursorColumn = local.CursorColumn();
  return screen;
}

std::string Describe(const PcCell& cell) {
  return "\"" + cell.Text + "\" " + std::to_string(cell.Foreground) + "/" + std::to_string(cell.Background);
}

// Where the local screen differs from the one at the base menu once a stand-by notice was
// added below the prompt (the row's text only; its colour is the menu's). The status line's
// clock runs on and is left out. "" when the screen is as expected.
std::string DifferenceAfterNotice(const LocalScreen& atMenu, const std::string& notice,
                                  const PtyTerminal& local) {
  const LocalScreen now = TakeScreen(local);
  const int noticeRow = atMenu.CursorRow + 1;
  for (int row = 0; row < static_cast<int>(now.Rows.size()); ++row) {
    if (row == noticeRow) {
      if (Trimmed(local.Row(row)) == notice) continue;
      return "row " + std::to_string(row) + ": \"" + local.Row(row) + "\"";
    }
    const int columns = row == TextRows ? ClockColumn : local.Columns();
    for (int column = 0; column < columns; ++column) {
      const auto at = [&](const LocalScreen& screen) {
        return screen.Rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
      };
      if (at(atMenu) == at(now)) continue;
      return "row " + std::to_string(row) + " column " + std::to_string(column) + ": was " +
             Describe(at(atMenu)) + ", is " + Describe(at(now));
    }
  }
  if (now.CursorRow != noticeRow + 1 || now.CursorColumn != 0) {
    return "cursor at " + std::to_string(now.CursorRow) + "," + std::to_string(now.CursorColumn);
  }
  return "";
}

// From the title screen to the base menu: the caller presses a key, both screens show the
// menu's prompt, with room below it for a few more rows.
void ReachBaseMenu(PtyTerminal& caller, PtyTerminal& local) {
  ASSERT_TRUE(ReadBothUntil(caller, local, [&] { return WaitingAt(caller, " Press a Key ... "); }))
      << caller.ScreenText();
  caller.SendKeys(" ");
  ASSERT_TRUE(ReadBothUntil(caller, local, [&] { return WaitingAt(caller, " --> "); }))
      << caller.ScreenText();
  ASSERT_TRUE(ReadBothUntil(local, caller, [&] { return WaitingAt(local, " --> "); }))
      << local.ScreenText();
  ASSERT_LT(local.CursorRow() + 2, TextRows) << local.ScreenText();
}

// The game goes on: L at the menu shows the pilot rankings up to their first key prompt.
void ListPilots(PtyTerminal& caller, PtyTerminal& local) {
  caller.SendKeys("L");
  EXPECT_TRUE(ReadBothUntil(caller, local, [&] {
    return RowHolding(caller, " Pilot Rankings ") >= 0 && WaitingAt(caller, " Press a key ... ");
  })) << caller.ScreenText();
  EXPECT_TRUE(ReadBothUntil(local, caller, [&] { return WaitingAt(local, " Press a key ... "); }))
      << local.ScreenText();
}

// The door waiting for a telnet caller on a free port, its local screen on the sysop's
// terminal (24 text rows and the status line).
class ListenNode : public ::testing::Test {
 protected:
  void StartAtBaseMenu() {
    ASSERT_FALSE(Game.Path.empty());
    const int port = TelnetCaller::FreePort();
    ASSERT_GT(port, 0);
    const std::string line = "--com1=listen:127.0.0.1:" + std::to_string(port);
    ASSERT_TRUE(Local.Start({ASTROLUX_BINARY, line}, Game.Path));
    ASSERT_TRUE(Telnet.Connect(port)) << Local.ScreenText();
    ASSERT_NO_FATAL_FAILURE(ReachBaseMenu(Caller, Local));
  }

  GameDirectory Game{""};
  PtyTerminal Local{TextRows + 1, 80};
  TelnetCaller Telnet;
  PtyTerminal& Caller = Telnet.Screen();
};

enum class Side { Caller, Sysop };

class ChatOnListen : public ListenNode, public ::testing::WithParamInterface<Side> {};

TEST_P(ChatOnListen, BothSidesTypeInTheirColoursOnBothScreensAndEscapeGoesBackToTheGame) {
  ASSERT_NO_FATAL_FAILURE(StartAtBaseMenu());
  Local.SendKeys(AltKey('c'));
  const std::string banner = "Chat mode enabled. ESC exits.";
  ASSERT_TRUE(ReadBothUntil(Caller, Local, [&] { return RowHolding(Caller, banner) >= 0; }))
      << Caller.ScreenText();
  ASSERT_TRUE(ReadBothUntil(Local, Caller, [&] { return RowHolding(Local, banner) >= 0; }))
      << Local.ScreenText();

  // The sysop types only once the caller's word is on the screen, so the order is fixed.
  Caller.SendKeys("hello");
  ASSERT_TRUE(ReadBothUntil(Local, Caller, [&] { return RowHolding(Local, "hello") >= 0; }))
      << Local.ScreenText();
  Local.SendKeys(" world");
  const auto bothWords = [&](const PtyTerminal& t) {
    const int row = RowHolding(t, banner);
    return row >= 0 && row + 1 < t.Rows() && Trimmed(t.Row(row + 1)) == "hello world";
  };
  ASSERT_TRUE(ReadBothUntil(Caller, Local, [&] { return bothWords(Caller); })) << Caller.ScreenText();
  ASSERT_TRUE(ReadBothUntil(Local, Caller, [&] { return bothWords(Local); })) << Local.ScreenText();

  for (const PtyTerminal* screen : {&Caller, &Local}) {
    const char* name = screen == &Caller ? "caller" : "local";
    const int bannerRow = RowHolding(*screen, banner);
    struct Piece {
      int Row, Column, Length, Colour;
    };
    for (const Piece piece : {Piece{bannerRow, 0, 29, LightRed}, Piece{bannerRow + 1, 0, 5, Yellow},
                              Piece{bannerRow + 1, 6, 5, LightBlue}}) {
      for (int column = piece.Column; column < piece.Column + piece.Length; ++column) {
        const PcCell cell = AsPc(screen->Cell(piece.Row, column));
        if (cell.Text == " ") continue;  // a blank has no foreground to see
        EXPECT_EQ(cell.Foreground, piece.Colour)
            << name << " row " << piece.Row << " column " << column << "\n"
            << screen->ScreenText();
      }
    }
  }

  // ESC is echoed to the caller, and nothing else is sent until the chat has ended.
  const std::size_t typed = Caller.BytesSeen();
  (GetParam() == Side::Caller ? Caller : Local).SendKeys("\x1b");
  ASSERT_TRUE(ReadBothUntil(Caller, Local, [&] { return Caller.BytesSeen() > typed; }))
      << Caller.ScreenText();
  ASSERT_NO_FATAL_FAILURE(ListPilots(Caller, Local));
}

INSTANTIATE_TEST_SUITE_P(EscapeFromEitherSide, ChatOnListen,
                         ::testing::Values(Side::Caller, Side::Sysop), [](const auto& side) {
                           return std::string(side.param == Side::Caller ? "Caller" : "Sysop");
                         });

using HelpOnListen = ListenNode;

TEST_F(HelpOnListen, TheBoxShowsLocallyOnlyAndALocalKeyBringsTheGameScreenBack) {
  ASSERT_NO_FATAL_FAILURE(StartAtBaseMenu());
  const LocalScreen atMenu = TakeScreen(Local);
  Local.SendKeys(AltKey('h'));
  ASSERT_TRUE(ReadBothUntil(Local, Caller, [&] { return WaitingAt(Local, "- Any key to continue -"); }))
      << Local.ScreenText();

  std::string line;
  for (int i = 0; i < 30; ++i) line += "─";
  std::vector<std::string> rows = {
      "┌" + line + "┐",         "│ Lanternfox Hot-Key Help Info │",
      "└" + line + "┘",         "",
      "UP-ARR: Time limit + 2", "DN-ARR: Time limit - 2",
      "ALT-C:  Forced Chat",    "ALT-D:  Drop To Dos",
      "ALT-H:  Help",           "ALT-I:  System Info",
  };
  rows.resize(TextRows);
  rows[19] = "- Any key to continue -";  // on the 20th row, below whatever the list holds
  for (int row = 0; row < TextRows; ++row) {
    EXPECT_EQ(Trimmed(Local.Row(row)), rows[static_cast<std::size_t>(row)]) << "row " << row;
  }
  struct Colour {
    int Row, Column, Foreground;
  };
  for (const Colour cell : {Colour{1, 2, Yellow}, Colour{6, 0, LightCyan}, Colour{6, 8, LightGrey},
                            Colour{19, 0, LightGreen}}) {
    EXPECT_EQ(AsPc(Local.Cell(cell.Row, cell.Column)).Foreground, cell.Foreground)
        << "row " << cell.Row << " column " << cell.Column;
  }
  EXPECT_NE(Local.Row(TextRows).find("JOHN SMITH"), std::string::npos) << "the status line stays";
  ASSERT_TRUE(ReadBothUntil(Caller, Local, [&] { return RowHolding(Caller, HelpNotice) >= 0; }))
      << Caller.ScreenText();

  Local.SendKeys("x");
  std::string difference;
  EXPECT_TRUE(ReadBothUntil(Local, Caller, [&] {
    difference = DifferenceAfterNotice(atMenu, HelpNotice, Local);
    return difference.empty();
  })) << difference << "\n" << Local.ScreenText();

  // The key was the help's own: the game's next key comes from the caller, and the caller saw
  // nothing of the box.
  ASSERT_NO_FATAL_FAILURE(ListPilots(Caller, Local));
  const int noticeRow = RowHolding(Caller, HelpNotice);
  ASSERT_GE(noticeRow, 0) << Caller.ScreenText();
  EXPECT_EQ(Trimmed(Caller.Row(noticeRow + 1)), "Pilots") << Caller.ScreenText();
  EXPECT_EQ(RowHolding(Caller, "Lanternfox"), -1) << Caller.ScreenText();
  EXPECT_EQ(RowHolding(Caller, "ALT-"), -1) << Caller.ScreenText();
}

// A BBS that starts the door on the caller's pty with a DOOR.SYS for COM0: (as some write
// for doors on standard I/O) makes the session local: the terminal the door plays on is the
// caller's. His Alt-D gets a note and no shell, unless the sysop put SYSOPSHELL in DOOR.CFG.
struct CallerShellCase {
  const char* Name;
  const char* ConfigLine;
  bool ShellRuns;
};
void PrintTo(const CallerShellCase& c, std::ostream* out) { *out << c.Name; }

class ShellOnALocalDropFile : public ::testing::TestWithParam<CallerShellCase> {};

TEST_P(ShellOnALocalDropFile, RunsOnlyWithSysopShell) {
  const CallerShellCase& c = GetParam();
  GameDirectory game(c.ConfigLine);
  ASSERT_FALSE(game.Path.empty());
  std::string doorSys = DoorSys("38400");
  doorSys.replace(0, 5, "COM0:");
  WriteFile(game.Path / "DOOR.SYS", doorSys);
  const fs::path shell = game.Path / "shell.sh", marker = game.Path / "shell-ran";
  std::ofstream(shell) << "#!/bin/sh\necho ran > '" << marker.string() << "'\n";
  fs::permissions(shell, fs::perms::owner_all);

  PtyTerminal terminal(TextRows + 1, 80);
  ASSERT_TRUE(terminal.Start({ASTROLUX_BINARY}, game.Path, {"COMSPEC=" + shell.string()}));
  ASSERT_TRUE(terminal.WaitForPrompt(" Press a Key ... ")) << terminal.ScreenText();
  terminal.SendKeys(" ");
  ASSERT_TRUE(terminal.WaitForPrompt(" --> ")) << terminal.ScreenText();
  terminal.SendKeys(AltKey('d'));

  const std::string refusal = "Refused: the drop file made this call local. SYSOPSHELL in DOOR.CFG allows it.";
  if (c.ShellRuns) {
    ASSERT_TRUE(terminal.WaitFor([&] { return fs::exists(marker) && terminal.AlternateScreen(); }))
        << terminal.ScreenText();
    EXPECT_TRUE(terminal.WaitForText(ShellNotice)) << terminal.ScreenText();
    EXPECT_EQ(RowHolding(terminal, refusal), -1) << terminal.ScreenText();
  } else {
    ASSERT_TRUE(terminal.WaitForText(refusal)) << terminal.ScreenText();
    EXPECT_EQ(RowHolding(terminal, ShellNotice), -1) << terminal.ScreenText();
    EXPECT_FALSE(fs::exists(marker)) << "the caller got the shell";
  }
  // Either way the game goes on at its menu.
  terminal.SendKeys("L");
  EXPECT_TRUE(terminal.WaitForPrompt(" Press a key ... ")) << terminal.ScreenText();
  EXPECT_EQ(fs::exists(marker), c.ShellRuns);
}

INSTANTIATE_TEST_SUITE_P(Configurations, ShellOnALocalDropFile,
                         ::testing::Values(CallerShellCase{"Refused", "", false},
                                           CallerShellCase{"SysopShell", "SYSOPSHELL", true}),
                         [](const auto& c) { return std::string(c.param.Name); });

class ShellOnTty : public ::testing::TestWithParam<DriverCase> {};

TEST_P(ShellOnTty, TheShellRunsAndTheLineTheSpeedAndTheLocalScreenAreAsBefore) {
  GameDirectory game(GetParam().ConfigLine);
  ASSERT_FALSE(game.Path.empty());
  // The sysop's command interpreter: greets on the console, writes the line the sysop types
  // into a file and exits.
  const fs::path shell = game.Path / "shell.sh", typedFile = game.Path / "typed-in-the-shell";
  std::ofstream(shell) << "#!/bin/sh\necho 'in the shell'\nread typed\necho \"$typed\" > '"
                       << typedFile.string() << "'\n";
  fs::permissions(shell, fs::perms::owner_all);

  CallerLine line;
  ASSERT_FALSE(line.Device.empty());
  PtyTerminal caller(TextRows, 80);
  caller.SpeakCp437();
  ASSERT_TRUE(caller.Attach(line.Master));
  PtyTerminal local(TextRows + 1, 80);
  ASSERT_TRUE(local.Start({ASTROLUX_BINARY, "--com1=tty:" + line.Device}, game.Path,
                          {"COMSPEC=" + shell.string()}));
  ASSERT_NO_FATAL_FAILURE(ReachBaseMenu(caller, local));
  ASSERT_EQ(line.OutputSpeed(), static_cast<speed_t>(B2400)) << "not at the drop file's speed";

  const LocalScreen atMenu = TakeScreen(local);
  local.SendKeys(AltKey('d'));
  EXPECT_TRUE(ReadBothUntil(caller, local, [&] { return RowHolding(caller, ShellNotice) >= 0; }))
      << caller.ScreenText();
  // The shell runs on the console, the door's own screen put aside meanwhile, and takes the
  // sysop's keys; he is told how to come back.
  ASSERT_TRUE(ReadBothUntil(local, caller, [&] {
    return !local.AlternateScreen() && RowHolding(local, "in the shell") >= 0 &&
           RowHolding(local, "Type exit to return to the door.") >= 0;
  })) << local.ScreenText();
  local.SendKeys("done\r");
  std::string difference;
  EXPECT_TRUE(ReadBothUntil(local, caller, [&] {
    difference = DifferenceAfterNotice(atMenu, ShellNotice, local);
    return local.AlternateScreen() && difference.empty();
  })) << difference << "\n" << local.ScreenText();

  ASSERT_NO_FATAL_FAILURE(ListPilots(caller, local));
  EXPECT_EQ(line.OutputSpeed(), static_cast<speed_t>(B2400)) << "the speed was lost over the shell";
  EXPECT_EQ(RowHolding(caller, "in the shell"), -1) << "the shell wrote on the caller's line";
  std::ifstream typed(typedFile);
  std::string text;
  std::getline(typed, text);
  EXPECT_EQ(text, "done") << "the sysop's line did not reach the shell";
}

INSTANTIATE_TEST_SUITE_P(BothDrivers, ShellOnTty, BothDrivers(), DriverName);

}  // namespace
