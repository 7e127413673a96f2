// The door console on the test platform: the exact bytes the caller receives, the cells of
// the local screen, and the keys the game is handed, from the caller's line and the local
// keyboard.

#include "door/door_console.h"

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "session/door_session.h"
#include "door/hot_keys.h"
#include "door/platform/keyboard.h"
#include "door/platform/screen.h"
#include "door/time_limit.h"
#include "tests/support/test_platform.h"

namespace {

// As long as "<More>": the prompt is taken back from the caller with one backspace for each of its
// six characters.
const std::string SixBackspaces(6, '\b');

// Holds the body of the current RunConsole call. It stays filled after the run, with references to
// locals of a finished test, so nothing but RunConsole, which overwrites it first, may call it.
std::function<void()> CurrentBody;

// Counts matches that do not overlap, since the search goes on behind the last match. The part
// must not be empty: an empty one matches without moving forward and the loop would not end.
int Count(const std::string& text, const std::string& part) {
  int found = 0;
  // A match at 4 of a six-character part makes the next search start at 10.
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++found;
  return found;
}

// Goes through unsigned char because plain char may be signed: byte 0xFF would otherwise compare
// as -1 instead of 255.
int Key(char c) { return static_cast<unsigned char>(c); }

// Uses DoorWriteLine because its line ends move the line counter; line ends inside a DoorWrite
// text do not.
void Lines(int count) {
  for (int i = 0; i < count; ++i) DoorWriteLine("line");
}

// The session as start-up leaves it: 25 rows with the status row below the text window,
// light grey on black, the counter at 1, and the status line and paging off unless a test
// turns them on.
class DoorConsole : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    StartSession();
  }

  // A fresh program and line, for tests that loop over a few sessions.
  void Restart() {
    // The session values come last, so that they are set on top of the reset state. The new line
    // and screen objects drop the bytes sent and the keys left over from the previous round, which
    // would otherwise count in the next one.
    ResetProgramState();
    line_ = TestLine{};
    screen_ = TestScreen{};
    StartSession();
  }

  void StartSession() {
    Session.ScreenRows = 25;
    // Rows 1 to 24 scroll and clear as the text window; row 25 stays outside it for the status
    // line.
    ConsoleSetWindow(1, 1, ScreenColumns, 24);
    Session.LocalColour = true;
    // While this is off the key wait does not enforce the time limit either, so tests with long
    // waits are not cut short unless they turn it on.
    Session.StatusLineOn = false;
    // With paging on, the 23rd line would stop for a key that most tests do not supply.
    Session.PagingOn = false;
    // Counting starts at 1, not 0: after 22 lines it stands at 23, and the 23rd line brings the
    // prompt and sets it back to 1.
    Session.LineCount = 1;
    Session.DefaultForeground = 7;
    SetLocalForeground(7);
    SetLocalBackground(0);
    Session.UserFirstName = "ZANTO";
    Session.UserLastName = "QUIRM";
    Session.NodeNumber = 1;
    Session.ProgramName = "Astrolux";
    Session.StatusForeground = 15;
    Session.StatusBackground = 1;
    Session.StatusRedraw = true;
    Session.MinutesAllowed = 60;
    // Marks the moment from which the time left is counted. Tests may still change MinutesAllowed
    // afterwards, and the status line and time limit then follow the new value.
    RecordStartTime();
  }

  // Runs a piece of console work inside the program's end path; gives the exit code.
  int RunConsole(std::function<void()> body) {
    // The body is stored in a global so that the lambda below needs no captures and can be passed
    // as a plain function, while the tests' own lambdas may capture by reference.
    CurrentBody = std::move(body);
    // The code is 0 both when the body returns and when the door ends the program in an orderly
    // way, such as on carrier loss. Tests that must tell the two apart set a flag as the body's
    // last step.
    return RunPiece([] { CurrentBody(); });
  }

  // Looks at both sides: the caller's bytes, still to come or already there, and the sysop's
  // script and keyboard. Anything left over means that the code under test took fewer keys than
  // the case expects.
  bool ScriptsUsedUp() const {
    return line_.Incoming.empty() && line_.Received.empty() && screen_.Exhausted() && !ConsoleKeyPressed();
  }

  // Where a character first shows on the screen, as {column, row}; {0, 0} if nowhere.
  std::pair<int, int> Find(char c) const {
    // Rows are searched from the top, status row included, so a match in the text window wins over
    // one in row 25. Columns are turned from string offsets into screen columns counted from 1,
    // which keeps {0, 0} free to mean "not found".
    for (int row = 1; row <= 25; ++row) {
      const auto at = ScreenRow(row).find(c);
      if (at != std::string::npos) return {static_cast<int>(at) + 1, row};
    }
    return {0, 0};
  }
};

// ---------------------------------------------------------------------------------------
// Colours

struct ColourCase {
  // GoogleTest prints the parameter with this operator, so a failure names the case instead of
  // dumping its bytes. The other case types do the same.
  friend std::ostream& operator<<(std::ostream& out, const ColourCase& c) { return out << c.colour; }
  int colour;
  const char* foreground;  // after ESC
  const char* background;
};

class ColourBytes : public DoorConsole, public ::testing::WithParamInterface<ColourCase> {};

// Checks three things for each change: the bytes sent, the recorded session colour, and the
// attribute of a cell written afterwards.
TEST_P(ColourBytes, ReachTheCallerAndTheLocalScreen) {
  const ColourCase& c = GetParam();
  const auto colour = static_cast<std::int16_t>(c.colour);
  RemoteSession(3);

  SetForeground(colour);
  SetForeground(colour);  // sent again even though it did not change
  EXPECT_EQ(CallerReceived(), Esc(c.foreground) + Esc(c.foreground));
  EXPECT_EQ(Session.LocalForeground, c.colour);
  ConsoleWrite("F");
  EXPECT_EQ(AttributeAt(1, 1), c.colour);

  // Drops the two foreground sequences, so that the next comparison sees the background sequence
  // alone.
  line_.Sent.clear();
  SetBackground(colour);
  EXPECT_EQ(CallerReceived(), Esc(c.background));
  EXPECT_EQ(Session.LocalBackground, c.colour % 8) << "bright backgrounds fall back to dark ones";
  ConsoleWrite("B");
  // The cell is in column 2 because "F" took column 1. The background sits in the high four bits
  // and the foreground, still set from before, in the low four: colour 12 gives background 4 and
  // attribute 0x4C.
  EXPECT_EQ(AttributeAt(2, 1), ((c.colour % 8) << 4) | c.colour);
}

// Screen colours and ANSI codes order red and blue differently, so 1 (blue) is 34 and 4 (red) is
// 31. Colours from 8 up send the code of the colour eight lower with "1;" in front, as in 9 giving
// "[1;34m"; the dark ones send "0;", which also ends an earlier bright setting. Backgrounds have
// no bright form, so 12 sends the same "[41m" as 4.
INSTANTIATE_TEST_SUITE_P(
    AllSixteen, ColourBytes,
    ::testing::Values(ColourCase{0, "[0;30m", "[40m"}, ColourCase{1, "[0;34m", "[44m"},
                      ColourCase{2, "[0;32m", "[42m"}, ColourCase{3, "[0;36m", "[46m"},
                      ColourCase{4, "[0;31m", "[41m"}, ColourCase{5, "[0;35m", "[45m"},
                      ColourCase{6, "[0;33m", "[43m"}, ColourCase{7, "[0;37m", "[47m"},
                      ColourCase{8, "[1;30m", "[40m"}, ColourCase{9, "[1;34m", "[44m"},
                      ColourCase{10, "[1;32m", "[42m"}, ColourCase{11, "[1;36m", "[46m"},
                      ColourCase{12, "[1;31m", "[41m"}, ColourCase{13, "[1;35m", "[45m"},
                      ColourCase{14, "[1;33m", "[43m"}, ColourCase{15, "[1;37m", "[47m"}),
    [](const auto& p) { return "Colour" + std::to_string(p.param.colour); });

// The expected bytes are spelled out without the Esc helper, so a slip in the helper cannot cancel
// itself out in the comparison.
TEST_F(DoorConsole, BrightColourIsTheSevenBytesOfItsSequence) {
  RemoteSession(3);
  SetForeground(8);
  EXPECT_EQ(CallerReceived(), std::string("\x1b\x5b\x31\x3b\x33\x30\x6d"));
}

// Colour changes where the session or the colour does not allow all of them.
struct ColourSituation {
  friend std::ostream& operator<<(std::ostream& out, const ColourSituation& c) { return out << c.name; }
  const char* name;
  bool local;
  int graphicsLevel;
  bool localColour;
  bool background;
  int colour;
  const char* sent;  // after ESC; empty: nothing at all
  int recorded;      // LocalForeground or LocalBackground afterwards
  int attribute;     // of a character written afterwards
};

// Each case makes a single change from the start values 7 on 0, so a refused change shows as
// recorded 7 or 0 and attribute 0x07.
class ColourLimits : public DoorConsole, public ::testing::WithParamInterface<ColourSituation> {};

TEST_P(ColourLimits, ChangeOnlyWhatTheSessionAllows) {
  const ColourSituation& c = GetParam();
  if (c.local) {
    LocalSession(c.graphicsLevel);
  } else {
    RemoteSession(c.graphicsLevel);
  }
  // Set after the session is chosen, so that the case's value is the one in force when the colour
  // changes.
  Session.LocalColour = c.localColour;
  const auto colour = static_cast<std::int16_t>(c.colour);
  if (c.background) {
    SetBackground(colour);
  } else {
    SetForeground(colour);
  }
  // An empty entry means no bytes at all, so it must not go through Esc, which would still supply
  // the ESC character.
  EXPECT_EQ(CallerReceived(), *c.sent == 0 ? std::string() : Esc(c.sent));
  EXPECT_EQ(c.background ? Session.LocalBackground : Session.LocalForeground, c.recorded);
  ConsoleWrite("X");
  EXPECT_EQ(AttributeAt(1, 1), c.attribute);
}

// Below graphics level 3 nothing changes, neither the caller's colour nor the recorded one nor the
// screen. With local colour off the caller still gets the sequence and the value is recorded, but
// cells stay 0x07. Numbers outside 0 to 15 are ignored rather than reduced: 130 would become 2 if
// its low four bits were used, and the case shows that it does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, ColourLimits,
    ::testing::Values(
        ColourSituation{"NoAnsiForeground", false, 2, true, false, 14, "", 7, 0x07},
        ColourSituation{"NoAnsiBackground", false, 1, true, true, 4, "", 0, 0x07},
        ColourSituation{"NoAnsiLocalForeground", true, 2, true, false, 14, "", 7, 0x07},
        ColourSituation{"LocalSessionForeground", true, 3, true, false, 14, "", 14, 0x0E},
        ColourSituation{"LocalSessionBackground", true, 3, true, true, 12, "", 4, 0x47},
        ColourSituation{"LocalColourOffForeground", false, 3, false, false, 14, "[1;33m", 14, 0x07},
        ColourSituation{"LocalColourOffBackground", false, 4, false, true, 2, "[42m", 2, 0x07},
        ColourSituation{"ForegroundBelowRange", false, 3, true, false, -1, "", 7, 0x07},
        ColourSituation{"ForegroundAboveRange", false, 3, true, false, 16, "", 7, 0x07},
        ColourSituation{"ForegroundFarAbove", false, 3, true, false, 130, "", 7, 0x07},
        ColourSituation{"BackgroundBelowRange", false, 3, true, true, -1, "", 0, 0x07},
        ColourSituation{"BackgroundAboveRange", false, 3, true, true, 16, "", 0, 0x07}),
    [](const auto& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------------------------------
// Writing

struct QuietCase {
  friend std::ostream& operator<<(std::ostream& out, const QuietCase& c) { return out << c.name; }
  const char* name;
  bool quiet;
  bool local;
  bool localAnsi;
  bool line;
  // How many bells the local speaker is expected to sound; the text holds two.
  std::size_t tones;
};

class QuietMode : public DoorConsole, public ::testing::WithParamInterface<QuietCase> {};

// The caller's bytes are the same in quiet mode or not; only the local speaker falls silent. Both
// DoorWrite and DoorWriteLine are tried, with and without the local ANSI interpreter.
TEST_P(QuietMode, KeepsBellsForTheCallerOnly) {
  const QuietCase& c = GetParam();
  if (c.local) {
    LocalSession(3);
  } else {
    RemoteSession(3);
  }
  Session.QuietMode = c.quiet;
  Session.LocalAnsi = c.localAnsi;
  if (c.line) {
    DoorWriteLine("a\a\ab");
  } else {
    DoorWrite("a\a\ab");
  }
  // The bells are part of the expected bytes even in the quiet cases; only a local session sends
  // nothing.
  const std::string sent = c.local ? "" : std::string("a\a\ab") + (c.line ? "\r\n" : "");
  EXPECT_EQ(CallerReceived(), sent);
  // The blank in the third cell shows that the bells were not drawn as characters between or after
  // the letters.
  EXPECT_EQ(ScreenRow(1).substr(0, 3), "ab ");
  EXPECT_EQ(speaker_.Tones.size(), c.tones);
}

// Quiet mode has to hold on the plain path and on the path through the ANSI interpreter, hence a
// write and a line for each.
INSTANTIATE_TEST_SUITE_P(
    Cases, QuietMode,
    ::testing::Values(QuietCase{"BellsRingWhenNotQuiet", false, false, false, false, 2},
                      QuietCase{"QuietWrite", true, false, false, false, 0},
                      QuietCase{"QuietWriteLine", true, false, false, true, 0},
                      QuietCase{"QuietThroughTheAnsiTerminal", true, false, true, false, 0},
                      QuietCase{"QuietLineThroughTheAnsiTerminal", true, false, true, true, 0},
                      QuietCase{"QuietLocalSession", true, true, false, false, 0}),
    [](const auto& p) { return std::string(p.param.name); });

// Texts are cut at 255 characters; a line's CR LF goes out whole after the text.
struct CutCase {
  friend std::ostream& operator<<(std::ostream& out, const CutCase& c) { return out << c.name; }
  const char* name;
  bool line;
  bool localAnsi;
  std::size_t length;
  std::size_t sentLength;  // of the text part the caller receives
  // A line of 254 characters makes 256 with its CR LF, more than the limit for a text, yet both
  // bytes must still arrive. The limit applies to the text alone.
  const char* sentEnd;
  std::pair<int, int> next;  // where the next text shows locally
};

class LongTexts : public DoorConsole, public ::testing::WithParamInterface<CutCase> {};

TEST_P(LongTexts, AreCutAt255Characters) {
  const CutCase& c = GetParam();
  RemoteSession(3);
  Session.LocalAnsi = c.localAnsi;
  const std::string text(c.length, 'x');
  if (c.line) {
    DoorWriteLine(text);
  } else {
    DoorWrite(text);
  }
  // The marker goes out as a separate text: on the line it proves that nothing of the cut part
  // follows, and on the screen it shows where the cursor was left.
  DoorWrite("Z");
  EXPECT_EQ(CallerReceived(), std::string(c.sentLength, 'x') + c.sentEnd + "Z");
  EXPECT_EQ(Find('Z'), c.next);
}

// 255 characters fill three rows and 15 columns of the fourth.
INSTANTIATE_TEST_SUITE_P(
    Cases, LongTexts,
    ::testing::Values(CutCase{"EmptyLine", true, false, 0, 0, "\r\n", {1, 2}},
                      CutCase{"Line253", true, false, 253, 253, "\r\n", {1, 5}},
                      CutCase{"Line254", true, false, 254, 254, "\r\n", {1, 5}},
                      CutCase{"Line255", true, false, 255, 255, "\r\n", {1, 5}},
                      CutCase{"Line300", true, false, 300, 255, "\r\n", {1, 5}},
                      CutCase{"Write300", false, false, 300, 255, "", {16, 4}},
                      CutCase{"AnsiLine254", true, true, 254, 254, "\r\n", {1, 5}},
                      CutCase{"AnsiLine255", true, true, 255, 255, "\r\n", {1, 5}},
                      CutCase{"AnsiLine300", true, true, 300, 255, "\r\n", {1, 5}},
                      CutCase{"AnsiWrite300", false, true, 300, 255, "", {16, 4}}),
    [](const auto& p) { return std::string(p.param.name); });

// Runs once for each kind of session: the local result is the same, but the form feed goes out
// only when there is a caller.
TEST_F(DoorConsole, ClearScreenSendsFormFeedAndKeepsTheStatusRow) {
  for (bool local : {false, true}) {
    Restart();
    if (local) {
      LocalSession(3);
    } else {
      RemoteSession(3);
    }
    // The window is opened to row 25 just long enough to write the status text, then narrowed
    // again. The clearing must stop at row 24.
    ConsoleSetWindow(1, 1, ScreenColumns, 25);
    ConsoleGotoXY(1, 25);
    ConsoleWrite("STATUS");
    ConsoleSetWindow(1, 1, ScreenColumns, 24);
    DoorWriteLine("hello");
    DoorWrite("there");
    // Removes "hello" and "there" from the record, so that the form feed must be the only byte
    // sent by the clearing.
    line_.Sent.clear();

    DoorClearScreen();
    EXPECT_EQ(CallerReceived(), local ? "" : "\x0c") << local;
    // Twenty-four empty rows leave 24 line ends before the text of row 25, so any remainder of
    // "hello" or "there" would show.
    EXPECT_EQ(ScreenText(), std::string(24, '\n') + "STATUS") << local;
    // The counter stood at 2 after the one DoorWriteLine above, so 1 proves a reset.
    EXPECT_EQ(Session.LineCount, 1) << local;
    DoorWrite("Z");
    EXPECT_EQ(Find('Z'), std::make_pair(1, 1)) << local;
  }
}

// ---------------------------------------------------------------------------------------
// The line counter and "<More>"

struct CounterCase {
  friend std::ostream& operator<<(std::ostream& out, const CounterCase& c) { return out << c.name; }
  const char* name;
  bool paging;
  // A plain function pointer, so the lambdas in the table cannot capture anything.
  void (*steps)();
  const char* keys;  // the caller's
  int lineCount;     // afterwards
  int prompts;
};

class LineCounter : public DoorConsole, public ::testing::WithParamInterface<CounterCase> {};

// The steps run with the keys already typed, and leftover keys fail the case: a prompt that did
// not wait for its key would be noticed.
TEST_P(LineCounter, PromptsAfterEvery23LinesSinceTheLastReset) {
  const CounterCase& c = GetParam();
  RemoteSession(3);
  Session.PagingOn = c.paging;
  if (*c.keys != 0) CallerTypes(c.keys);
  EXPECT_EQ(RunConsole(c.steps), 0);
  EXPECT_EQ(Count(CallerReceived(), "<More>"), c.prompts);
  EXPECT_EQ(Session.LineCount, c.lineCount);
  EXPECT_TRUE(ScriptsUsedUp());
}

// Starting from 1, 46 lines prompt after the 23rd and the 46th and end at 1 again. With paging off
// the counter still goes back to 1 after 23 lines, so the 24th leaves it at 2 without a prompt.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineCounter,
    ::testing::Values(
        CounterCase{"TwentyTwoLines", true, [] { Lines(22); }, "", 23, 0},
        CounterCase{"TwentyThreeLines", true, [] { Lines(23); }, " ", 1, 1},
        CounterCase{"FortySixLines", true, [] { Lines(46); }, "  ", 1, 2},
        CounterCase{"KeyReadResets", true, [] { Lines(20); DoorReadKey(); Lines(22); }, "k", 23, 0},
        CounterCase{"LineReadResets", true,
                    [] {
                      // Twenty lines bring the counter to 21. Reading sets it back to 1, the line
                      // end of the typed line makes it 2, and 21 more lines give 23, one short of
                      // the prompt.
                      Lines(20);
                      Text255 text;
                      DoorReadLine(text);  // its own line end counts
                      Lines(21);
                    },
                    "a\r", 23, 0},
        CounterCase{"ClearScreenResets", true, [] { Lines(20); DoorClearScreen(); Lines(22); }, "", 23, 0},
        CounterCase{"LineEndsInsideTextsDoNotCount", true,
                    [] {
                      // Thirty line ends would be more than enough for a prompt if they counted,
                      // yet the counter stays at 1.
                      for (int i = 0; i < 30; ++i) DoorWrite("line\r\n");
                    },
                    "", 1, 0},
        CounterCase{"PagingOffWrapsSilently", false, [] { Lines(24); }, "", 2, 0}),
    [](const auto& p) { return std::string(p.param.name); });

// The screen must end up as if no prompt had been shown, while the caller's terminal gets
// backspaces without blanks: its cursor returns, but the word stays until other text covers it.
TEST_F(DoorConsole, MorePromptWaitsForAKeyAndErasesItselfLocallyOnly) {
  for (bool local : {false, true}) {
    Restart();
    if (local) {
      LocalSession(3);
      // The blank answers the prompt and the "n" is for the game. If the prompt's key were handed
      // on, the game would read the blank instead.
      Keys(" ");
      Keys("n");
    } else {
      RemoteSession(3);
      CallerTypes(" ");
      CallerTypes("n");
    }
    Session.PagingOn = true;
    int next = 0;
    EXPECT_EQ(RunConsole([&] {
                for (int i = 1; i <= 23; ++i) DoorWriteLine("line " + std::to_string(i));
                next = Key(DoorReadKey());
              }),
              0);
    std::string lines;
    for (int i = 1; i <= 23; ++i) lines += "line " + std::to_string(i) + "\r\n";
    EXPECT_EQ(CallerReceived(), local ? "" : lines + "<More>" + SixBackspaces) << local;
    EXPECT_EQ(next, 'n') << "the prompt's own key is not handed on";
    // The 23 lines fill rows 1 to 23 and the prompt stood in row 24, so that row must be blank
    // again with the cursor at its start.
    EXPECT_EQ(ScreenRow(23).substr(0, 8), "line 23 ") << local;
    EXPECT_EQ(ScreenRow(24), std::string(80, ' ')) << local;
    EXPECT_EQ(ConsoleWhereX(), 1) << local;
    EXPECT_EQ(ConsoleWhereY(), 24) << local;
  }
}

// ---------------------------------------------------------------------------------------
// Keys

struct Input {
  bool local;
  std::string bytes;
  int delayMs = 0;
};

struct KeyCase {
  friend std::ostream& operator<<(std::ostream& out, const KeyCase& c) { return out << c.name; }
  const char* name;
  std::vector<Input> inputs;
  // Values from 0 to 255 as Key gives them, so that control codes and letters can stand side by
  // side.
  std::vector<int> keys;  // what DoorReadKey hands out, in order
};

class KeyDecoding : public DoorConsole, public ::testing::WithParamInterface<KeyCase> {};

// Reads as many keys as the case lists and then asks whether another is waiting, so a surplus key
// fails the check on "pending" although it is not in the list.
TEST_P(KeyDecoding, HandsOutExactlyTheseKeys) {
  const KeyCase& c = GetParam();
  RemoteSession(3);
  for (const Input& input : c.inputs) {
    if (input.local) {
      Keys(input.bytes, input.delayMs);
    } else {
      CallerTypes(input.bytes, input.delayMs);
    }
  }
  std::vector<int> got;
  bool pending = true;
  EXPECT_EQ(RunConsole([&] {
              while (got.size() < c.keys.size()) got.push_back(Key(DoorReadKey()));
              pending = DoorKeyPressed();
            }),
            0);
  EXPECT_EQ(got, c.keys);
  EXPECT_FALSE(pending);
  // A byte that was read to look behind an ESC and then put back must have been handed out by now.
  EXPECT_EQ(Session.PushedBackKey, 0);
  EXPECT_TRUE(ScriptsUsedUp());
  EXPECT_EQ(CallerReceived(), "") << "keys are not echoed";
}

// An int, for the key lists; the name Esc is already taken by the helper that builds sequences.
const int Esc27 = 27;

// Cursor keys come out as 5, 24, 4 and 19 for up, down, right and left. After ESC [ the decoder
// waits for the next byte, so a B that comes 50 ms later still completes the key; after a digit it
// does not, so ESC [5 is swallowed and the late A is a key. In the endless case 33 of the 40
// digits go with the ESC and bracket, and the last seven are keys.
INSTANTIATE_TEST_SUITE_P(
    Escapes, KeyDecoding,
    ::testing::Values(
        KeyCase{"CallerUp", {{false, "\x1b[A"}}, {5}},
        KeyCase{"CallerDown", {{false, "\x1b[B"}}, {24}},
        KeyCase{"CallerRight", {{false, "\x1b[C"}}, {4}},
        KeyCase{"CallerLeft", {{false, "\x1b[D"}}, {19}},
        KeyCase{"DigitThenLetter", {{false, "\x1b[1A"}}, {5}},
        KeyCase{"OtherDigitThenLetter", {{false, "\x1b[9D"}}, {19}},
        KeyCase{"LetterArrivesLater", {{false, "\x1b["}, {false, "B", 50}}, {24}},
        KeyCase{"UnknownFinalSwallowed", {{false, "\x1b[Zq"}}, {'q'}},
        KeyCase{"DigitFormSwallowed", {{false, "\x1b[2~q"}}, {'q'}},
        KeyCase{"DigitAloneSwallowed", {{false, "\x1b[5"}, {false, "A", 50}}, {'A'}},
        KeyCase{"EscThenLetter", {{false, "\x1bx"}}, {Esc27, 'x'}},
        KeyCase{"EscThenLetterInItsOwnChunk", {{false, "\x1b"}, {false, "x"}}, {Esc27, 'x'}},
        KeyCase{"EscAlone", {{false, "\x1b"}, {false, "[A", 50}}, {Esc27, '[', 'A'}},
        KeyCase{"LocalEscapeSequence", {{true, "\x1b[C"}}, {4}},
        // A terminal's answers are never keys: the whole sequence goes, whatever follows stays.
        KeyCase{"CursorPositionReportDropped", {{false, "\x1b[24;80Rq"}}, {'q'}},
        KeyCase{"CursorPositionReportsInARow", {{false, "\x1b[1;1R\x1b[132;255Rq"}}, {'q'}},
        KeyCase{"DeviceAttributesDropped", {{false, "\x1b[?1;2c"}, {false, "q", 50}}, {'q'}},
        KeyCase{"SecondaryDeviceAttributesDropped", {{false, "\x1b[>41;330;0cq"}}, {'q'}},
        KeyCase{"ModifiedCursorKeyIsTheKey", {{false, "\x1b[1;5Aq"}}, {5, 'q'}},
        KeyCase{"FunctionKeyOfTwoDigitsSwallowed", {{false, "\x1b[11~q"}}, {'q'}},
        KeyCase{"EndlessParametersEndAtABound", {{false, "\x1b[" + std::string(40, '1') + "q"}},
                {'1', '1', '1', '1', '1', '1', '1', 'q'}},
        KeyCase{"LocalEscThenLetter", {{true, "\x1bq"}}, {Esc27, 'q'}},
        // ESC O and a letter, as a terminal in application mode sends its keys.
        KeyCase{"ApplicationCursorKeys", {{false, "\x1bOA\x1bOB\x1bOC\x1bOD"}}, {5, 24, 4, 19}},
        KeyCase{"ApplicationFunctionKeysSwallowed", {{false, "\x1bOP\x1bOQ\x1bOR\x1bOS\x1bOHq"}}, {'q'}},
        KeyCase{"KeypadLetterSwallowed", {{false, "\x1bOpq"}}, {'q'}},
        KeyCase{"EscThenOAlone", {{false, "\x1bO"}}, {Esc27, 'O'}},
        KeyCase{"EscOThenNoLetter", {{false, "\x1bO1"}}, {Esc27, 'O', '1'}}),
    [](const auto& p) { return std::string(p.param.name); });

// A terminal's answer that a slow link split after its ESC is still no key; an ESC that stands
// alone for a second, or what follows it that is no answer, is as without the wait.
INSTANTIATE_TEST_SUITE_P(
    SplitAfterTheEscape, KeyDecoding,
    ::testing::Values(
        KeyCase{"CursorPositionReportDropped", {{false, "\x1b"}, {false, "[24;80Rq", 60}}, {'q'}},
        KeyCase{"DeviceAttributesDropped", {{false, "\x1b"}, {false, "[?1;2c", 900}, {false, "q", 50}}, {'q'}},
        KeyCase{"AnswerCutShortDropped", {{false, "\x1b"}, {false, "[24;8", 60}, {false, "q", 50}}, {'q'}},
        KeyCase{"AnswerAfterASecondIsKeys", {{false, "\x1b"}, {false, "[1;1R", 1500}},
                {Esc27, '[', '1', ';', '1', 'R'}},
        KeyCase{"CursorKeyIsEscAndItsBytes", {{false, "\x1b"}, {false, "[1;5A", 60}},
                {Esc27, '[', '1', ';', '5', 'A'}},
        KeyCase{"LetterComesAfterTheEsc", {{false, "\x1b"}, {false, "xy", 500}}, {Esc27, 'x', 'y'}},
        KeyCase{"LocalEscDoesNotWait", {{true, "\x1b"}, {false, "[1;1R", 60}},
                {Esc27, '[', '1', ';', '1', 'R'}}),
    [](const auto& p) { return std::string(p.param.name); });

// Keys waiting on both sides take turns, the sysop's first, so that a flood of his (a paste,
// a monitor's) never holds the caller's back; a sequence's bytes are taken from its own side.
std::vector<int> SysopsFlood() {
  std::vector<int> keys = {'s', 'c'};
  // One "s" before the "c" and 29 behind it make up the 30 the sysop typed: the caller waits for a
  // single key, not for the whole flood.
  keys.insert(keys.end(), 29, 's');
  return keys;
}

// A sequence takes one turn however many bytes it has: the sysop's "l" comes first, then the
// caller's three bytes as the one key 24, then "m". Once one side is empty the other goes on
// without gaps, as "n" and "o" do.
INSTANTIATE_TEST_SUITE_P(
    BothSides, KeyDecoding,
    ::testing::Values(KeyCase{"TakeTurns", {{true, "lmno"}, {false, "cd"}}, {'l', 'c', 'm', 'd', 'n', 'o'}},
                      KeyCase{"SysopsFloodLetsTheCallerThrough", {{true, std::string(30, 's')}, {false, "c"}},
                              SysopsFlood()},
                      KeyCase{"SysopsSequenceStaysWhole", {{true, "\x1b[A"}, {false, "c"}}, {5, 'c'}},
                      KeyCase{"CallersSequenceStaysWhole", {{false, "\x1b[B"}, {true, "lm"}}, {'l', 24, 'm'}}),
    [](const auto& p) { return std::string(p.param.name); });

// Ctrl-A and Ctrl-N are dropped from either side, also directly behind an ESC, where the ESC
// itself is still handed out. The "z" gives the read something to return.
INSTANTIATE_TEST_SUITE_P(
    NeverHandedOut, KeyDecoding,
    ::testing::Values(KeyCase{"CallerCtrlAAndCtrlN", {{false, "\x01\x0e"}, {false, "z"}}, {'z'}},
                      KeyCase{"LocalCtrlAAndCtrlN", {{true, "\x0e\x01"}, {true, "z"}}, {'z'}},
                      KeyCase{"CtrlNAfterEsc", {{false, "\x1b\x0e"}, {false, "z"}}, {Esc27, 'z'}},
                      KeyCase{"CtrlAAfterEsc", {{false, "\x1b\x01"}, {false, "z"}}, {Esc27, 'z'}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(DoorConsole, EveryKeyTakenFromTheWaitCostsTheTwentyMillisecondPause) {
  struct {
    const char* bytes;
    // For ESC and "x" the second read takes no time: the "x" was already fetched while looking
    // behind the ESC and put back. The three bytes of a cursor key are one key and cost one pause.
    std::vector<std::int64_t> elapsedMs;  // of each read, in virtual time
  } cases[] = {{"a", {20}}, {"\x1b[A", {20}}, {"\x1bx", {20, 0}}};
  for (const auto& c : cases) {
    Restart();
    RemoteSession(3);
    CallerTypes(c.bytes);
    std::vector<std::int64_t> elapsed;
    RunConsole([&] {
      while (elapsed.size() < c.elapsedMs.size()) {
        // The difference is taken around each read because the virtual clock is not at 0 when a
        // later round starts.
        const std::int64_t before = ActiveTestClock->NowMs;
        DoorReadKey();
        elapsed.push_back(ActiveTestClock->NowMs - before);
      }
    });
    EXPECT_EQ(elapsed, c.elapsedMs) << c.bytes;
  }
}

TEST_F(DoorConsole, KeysFromBothSidesInOnePassAreBothHandedOut) {
  RemoteSession(3);
  CallerTypes("c");
  Keys("l");
  std::vector<int> got;
  std::vector<bool> remote;
  RunConsole([&] {
    for (int i = 0; i < 2; ++i) {
      got.push_back(Key(DoorReadKey()));
      // Must be noted right after its own read, since the next key overwrites it.
      remote.push_back(Session.LastKeyRemote);
    }
  });
  EXPECT_EQ(got, (std::vector<int>{'l', 'c'}));
  EXPECT_EQ(remote, (std::vector<bool>{false, true}));
}

struct ExtendedCase {
  friend std::ostream& operator<<(std::ostream& out, const ExtendedCase& c) { return out << c.name; }
  const char* name;
  std::vector<std::uint8_t> scanCodes;
  // Needed where the extended key is used up by the wait: without a further key the read would
  // have nothing to return.
  const char* keysAfter;
  int key;
  int timeAdjust;
};

class LocalExtendedKeys : public DoorConsole, public ::testing::WithParamInterface<ExtendedCase> {};

TEST_P(LocalExtendedKeys, ReachTheGameAsScanCodesExceptTheTimeKeys) {
  const ExtendedCase& c = GetParam();
  RemoteSession(3);
  for (std::uint8_t scan : c.scanCodes) ExtendedKeys({scan});
  if (*c.keysAfter != 0) Keys(c.keysAfter);
  int got = 0;
  EXPECT_EQ(RunConsole([&] { got = Key(DoorReadKey()); }), 0);
  EXPECT_EQ(got, c.key);
  EXPECT_EQ(Session.TimeAdjust, c.timeAdjust);
  EXPECT_EQ(CallerReceived(), "");
  // A blank text window shows that the keys were neither echoed nor drawn on the local screen.
  EXPECT_EQ(ScreenText(), std::string(24, '\n'));
  EXPECT_TRUE(ScriptsUsedUp());
}

// Up and Down change TimeAdjust by 2 each and are not handed out, so two Ups give 4. Other
// extended keys arrive as their bare scan code, which the game cannot tell from a typed character:
// F1 is 59, the same as ";", and Alt-B is 48, the same as "0".
INSTANTIATE_TEST_SUITE_P(
    Cases, LocalExtendedKeys,
    ::testing::Values(ExtendedCase{"UpTwice", {ScanUp, ScanUp}, "x", 'x', 4},
                      ExtendedCase{"Down", {ScanDown}, "x", 'x', -2},
                      ExtendedCase{"UpAndDown", {ScanUp, ScanDown}, "x", 'x', 0},
                      ExtendedCase{"F1", {ScanF1}, "", ';', 0},
                      ExtendedCase{"F10", {ScanF10}, "", 'D', 0},
                      ExtendedCase{"LeftArrow", {ScanLeft}, "", 'K', 0},
                      ExtendedCase{"Delete", {ScanDelete}, "", 'S', 0},
                      ExtendedCase{"AltAWithoutAction", {30}, "", 30, 0},
                      ExtendedCase{"AltBWithoutAction", {48}, "", '0', 0}),
    [](const auto& p) { return std::string(p.param.name); });

int HotKeyRuns = 0;

TEST_F(DoorConsole, HotKeyWithAnActionIsUsedUpInTheWait) {
  RemoteSession(3);
  HotKeyRuns = 0;
  // Actions are indexed by letter from 0, so "C" is entry 2. The counter is a global because the
  // action is set without captures.
  HotKeyActions['C' - 'A'] = [] { ++HotKeyRuns; };
  ExtendedKeys({AltScanCode('C')});
  // The wait goes on after the action has run, so an ordinary key has to follow for the read to
  // return.
  Keys("x");
  int got = 0;
  RunConsole([&] { got = Key(DoorReadKey()); });
  EXPECT_EQ(got, 'x');
  EXPECT_EQ(HotKeyRuns, 1);
}

// ---------------------------------------------------------------------------------------
// The key wait's watch: carrier, status line, time limit

TEST_F(DoorConsole, CarrierLossDuringAKeyWaitEndsTheProgram) {
  for (bool localKeyWaiting : {false, true}) {
    Restart();
    RemoteSession(3);
    CallerHangsUp();
    // A sysop key that is already waiting must not hide the loss: the carrier is checked before
    // the key is handed out.
    if (localKeyWaiting) Keys("k");
    // The exit code is 0 either way, so only this flag shows whether control came back to the
    // game.
    bool returned = false;
    EXPECT_EQ(RunConsole([&] {
                DoorReadKey();
                returned = true;
              }),
              0);
    EXPECT_FALSE(returned) << localKeyWaiting;
    // The message stands in row 2 under an empty row; one, one and 22 line ends make the 24
    // between 25 rows.
    EXPECT_EQ(ScreenText(), "\nCarrier Dropped, returning to BBS.\n" + std::string(22, '\n')) << localKeyWaiting;
    EXPECT_EQ(CallerReceived(), "");
  }
}

TEST_F(DoorConsole, LocalSessionNeverAsksThePort) {
  LocalSession(3);
  // With no carrier, asking the port would end the program before "k" was read.
  line_.Carrier = false;
  CallerTypes("c");
  Keys("k");
  int got = 0;
  bool pending = true;
  RunConsole([&] {
    got = Key(DoorReadKey());
    pending = DoorKeyPressed();
  });
  EXPECT_EQ(got, 'k');
  EXPECT_FALSE(pending);
  EXPECT_EQ(line_.Incoming.size(), 1u) << "the caller's byte was never fetched";
}

TEST_F(DoorConsole, KeyWaitRefreshesTheStatusLineOnItsFirstPass) {
  RemoteSession(3);
  Session.StatusLineOn = true;
  Session.MinutesAllowed = 30;
  CallerTypes("a");
  CallerTypes("b");
  std::string first;
  RunConsole([&] {
    DoorWrite("ok");
    DoorReadKey();
    first = ScreenRow(25);
    // Moves the clock by hand between two reads, so the second refresh must show seven seconds
    // less.
    ActiveTestClock->NowMs += 7000;
    DoorReadKey();  // "b" is already waiting: one pass only
  });
  EXPECT_EQ(first.substr(0, 12), "ZANTO QUIRM ");
  // Thirty full minutes are shown as 29:60, and after the seven seconds as 29:53. Offset 69 in the
  // row is screen column 70.
  EXPECT_EQ(first.substr(69, 8), "29:60   ");
  EXPECT_EQ(ScreenRow(25).substr(69, 8), "29:53   ");
  // Status colours 15 on 1 from StartSession: 1 in the high four bits and 15 in the low four give
  // 0x1F.
  EXPECT_EQ(AttributeAt(1, 25), 0x1F);
  DoorWrite("Z");
  // The "ok" took columns 1 and 2. The name in row 25 also holds a Z, but Find meets row 1 first.
  EXPECT_EQ(Find('Z'), std::make_pair(3, 1)) << "the cursor and colours are given back";
  EXPECT_EQ(AttributeAt(3, 1), 0x07);
  // The status line is drawn locally and sends the caller nothing.
  EXPECT_EQ(CallerReceived(), "okZ");
}

struct TimeCase {
  friend std::ostream& operator<<(std::ostream& out, const TimeCase& c) { return out << c.name; }
  const char* name;
  bool statusLine;
  int minutes;
  int keyDelayMs;
  bool timedOut;
};

class KeyWaitTime : public DoorConsole, public ::testing::WithParamInterface<TimeCase> {};

// The time limit is checked as part of the status line's refresh in the wait, so with the line off
// even a call with no minutes left gets its key.
TEST_P(KeyWaitTime, EndsTheCallOnlyWhileTheStatusLineIsOn) {
  const TimeCase& c = GetParam();
  RemoteSession(3);
  Session.StatusLineOn = c.statusLine;
  Session.MinutesAllowed = static_cast<std::int16_t>(c.minutes);
  // In the long cases the key comes after 180 seconds: past the two minutes allowed, so the
  // program must end before the key is read.
  CallerTypes("k", c.keyDelayMs);
  bool returned = false;
  EXPECT_EQ(RunConsole([&] {
              DoorReadKey();
              returned = true;
            }),
            0);
  EXPECT_EQ(returned, !c.timedOut);
  EXPECT_EQ(CallerReceived(), c.timedOut ? "(*** Time limit exceeded ***)\r\n\r\n" : "");
  if (!c.statusLine) {
    EXPECT_EQ(ScreenRow(25), std::string(80, ' '));
  }
}

// The off case with one minute waits three and still returns; the last case waits one minute of
// five. Together they show that neither the wait alone nor the limit alone ends the call.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyWaitTime,
    ::testing::Values(TimeCase{"StatusOffNoTimeLeft", false, 0, 0, false},
                      TimeCase{"StatusOffLongWait", false, 1, 180'000, false},
                      TimeCase{"StatusOnNoTimeLeft", true, 0, 0, true},
                      TimeCase{"StatusOnTimeRunsOutDuringTheWait", true, 2, 180'000, true},
                      TimeCase{"StatusOnTimeLeft", true, 5, 60'000, false}),
    [](const auto& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------------------------------
// Line editing and command stacking

struct LineCase {
  friend std::ostream& operator<<(std::ostream& out, const LineCase& c) { return out << c.name; }
  const char* name;
  std::string typed;
  std::string text;
  // Everything the caller gets back, which can differ from the text: rubbed-out and surplus
  // characters were echoed too.
  std::string echo;
};

class LineEditing : public DoorConsole, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LineEditing, GivesTheTextAndEchoesTheKeys) {
  const LineCase& c = GetParam();
  RemoteSession(3);
  CallerTypes(c.typed);
  // Starts with a value so that a read which appended, or left the text alone on an empty line,
  // would be noticed.
  Text255 text = "old";
  EXPECT_EQ(RunConsole([&] { DoorReadLine(text); }), 0);
  EXPECT_EQ(text.Str(), c.text);
  EXPECT_EQ(CallerReceived(), c.echo);
  EXPECT_TRUE(Session.StackedCommands.Empty());
}

// Rubbing out echoes back, blank, back. A full line goes on echoing but stores nothing more: of
// 256 typed, 255 are kept, the backspace removes one of those, and "y" makes 255 again. Control
// and high bytes become one dot each, as does a decoded cursor key; Tab is kept. Literals such as
// "\x1b" "b" are split because the b would otherwise be read as a further hex digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineEditing,
    ::testing::Values(
        LineCase{"Plain", "abc\r", "abc", "abc\r\n"},
        LineCase{"EnterAlone", "\r", "", "\r\n"},
        LineCase{"BackspaceOnEmptyLineSendsNothing", "\b\bab\r", "ab", "ab\r\n"},
        LineCase{"BackspaceAfterText", "ab\bc\r", "ac", "ab\b \bc\r\n"},
        LineCase{"BackspaceToEmptyAndBeyond", "ab\b\b\b\r", "", "ab\b \b\b \b\r\n"},
        LineCase{"ControlCharactersBecomeDots", "a\x07\n\x0c\x1b" "b\r", "a....b", "a....b\r\n"},
        LineCase{"CursorKeyTypesOneDot", "a\x1b[Ab\r", "a.b", "a.b\r\n"},
        LineCase{"ApplicationKeysTypeADotOrNothing", "4\x1bOP\x1bOA2\r", "4.2", "4.2\r\n"},
        LineCase{"HighBytesBecomeDots", "\x80\xb0\xff\r", "...", "...\r\n"},
        LineCase{"DeleteRubsOutAsBackspaceDoes", "45\x7f" "2\r", "42", "45\b \b2\r\n"},
        LineCase{"DeleteOnEmptyLineSendsNothing", "\x7f\x7f" "a\x7f\x7f\r", "", "a\b \b\r\n"},
        LineCase{"TabIsKept", "a\tb\r", "a\tb", "a\tb\r\n"},
        LineCase{"CtrlAAndCtrlNAreNotTyped", "a\x01\x0e" "b\r", "ab", "ab\r\n"},
        LineCase{"FullLineStillEchoes", std::string(300, 'x') + "\r", std::string(255, 'x'),
                 std::string(300, 'x') + "\r\n"},
        LineCase{"BackspaceOnAnOverfullLine", std::string(256, 'x') + "\by\r",
                 std::string(254, 'x') + "y", std::string(256, 'x') + "\b \by\r\n"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(DoorConsole, LocalTypingShowsOnTheLocalScreenOnly) {
  LocalSession(3);
  Keys("ab\bc\r");
  Text255 text;
  RunConsole([&] { DoorReadLine(text); });
  EXPECT_EQ(text.Str(), "ac");
  EXPECT_EQ(ScreenRow(1).substr(0, 3), "ac ");
  // Enter moved the cursor to the next row although nothing was sent.
  EXPECT_EQ(ConsoleWhereY(), 2);
  EXPECT_EQ(CallerReceived(), "");
}

struct StackCase {
  friend std::ostream& operator<<(std::ostream& out, const StackCase& c) { return out << c.name; }
  const char* name;
  std::vector<std::string> typedLines;
  // The number of entries also sets how many reads are made, so an empty command needs its own
  // empty entry.
  std::vector<std::string> texts;  // one DoorReadLine each
  std::string echo;
};

class CommandStacking : public DoorConsole, public ::testing::WithParamInterface<StackCase> {};

TEST_P(CommandStacking, HandsOutOneCommandPerRead) {
  const StackCase& c = GetParam();
  RemoteSession(3);
  for (const std::string& typed : c.typedLines) CallerTypes(typed);
  std::vector<std::string> got;
  EXPECT_EQ(RunConsole([&] {
              while (got.size() < c.texts.size()) {
                Text255 text;
                DoorReadLine(text);
                got.push_back(text.Str());
              }
            }),
            0);
  EXPECT_EQ(got, c.texts);
  EXPECT_EQ(CallerReceived(), c.echo);
  EXPECT_TRUE(ScriptsUsedUp());
}

// The first read echoes the keys as typed, with separators, and returns the part before the first
// one. Later reads take the next part without waiting and echo it with its own line end, as if it
// had been typed: "3;5;12" is followed by "5" and "12". Rubbing out happens before the split. A
// separator at the end stacks nothing, so the next read waits for typing.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandStacking,
    ::testing::Values(
        StackCase{"ThreeCommands", {"3;5;12\r"}, {"3", "5", "12"}, "3;5;12\r\n5\r\n12\r\n"},
        StackCase{"LeadingSeparator", {";5\r"}, {"", "5"}, ";5\r\n5\r\n"},
        StackCase{"TrailingSeparatorThenTyping", {"7;\r", "z\r"}, {"7", "z"}, "7;\r\nz\r\n"},
        StackCase{"EditedBeforeSplitting", {"1;2\b3\r"}, {"1", "3"}, "1;2\b \b3\r\n3\r\n"},
        StackCase{"TypingAgainOnceUsedUp", {"a;b\r", "c;d\r"}, {"a", "b", "c", "d"},
                  "a;b\r\nb\r\nc;d\r\nd\r\n"}),
    [](const auto& p) { return std::string(p.param.name); });

// Line and number reads take from the same stack in order, so a game may mix them. The number is
// echoed as its text, "$1f", not as the value 31.
TEST_F(DoorConsole, StackedCommandsServeLinesAndNumbersAlike) {
  RemoteSession(3);
  CallerTypes("go;12;$1f;abc\r");
  Text255 first, last;
  std::int32_t twelve = 0, hex = 0;
  EXPECT_EQ(RunConsole([&] {
              DoorReadLine(first);
              twelve = DoorReadNumber();
              hex = DoorReadNumber();
              DoorReadLine(last);
            }),
            0);
  EXPECT_EQ(first.Str(), "go");
  EXPECT_EQ(twelve, 12);
  EXPECT_EQ(hex, 31);
  EXPECT_EQ(last.Str(), "abc");
  EXPECT_EQ(CallerReceived(), "go;12;$1f;abc\r\n12\r\n$1f\r\nabc\r\n");
}

struct NumberCase {
  friend std::ostream& operator<<(std::ostream& out, const NumberCase& c) { return out << c.name; }
  const char* name;
  std::string typed;
  std::int32_t number;
};

class ReadNumber : public DoorConsole, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(ReadNumber, ConvertsTheEditedLine) {
  const NumberCase& c = GetParam();
  RemoteSession(3);
  CallerTypes(c.typed);
  // No case expects -99, so a read that gave no result would not pass by chance.
  std::int32_t number = -99;
  EXPECT_EQ(RunConsole([&] { number = DoorReadNumber(); }), 0);
  EXPECT_EQ(number, c.number);
  // Only the closing line end is compared, as the echo of the keys has its own tests. At least two
  // bytes must have arrived, or substr would throw.
  EXPECT_EQ(CallerReceived().substr(CallerReceived().size() - 2), "\r\n");
}

// The whole line must be a number: a trailing letter or blank gives 0, not 12, while a leading
// blank is accepted. "$" starts a hexadecimal number, so $1F is 1 * 16 + 15 = 31. The cursor key
// is stored as a dot, which turns the line into ".5" and the result into 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadNumber,
    ::testing::Values(NumberCase{"TrailingLetter", "12a\r", 0},
                      NumberCase{"TrailingBlank", "12 \r", 0},
                      NumberCase{"EmptyLine", "\r", 0},
                      NumberCase{"LeadingBlank", " 12\r", 12},
                      NumberCase{"Negative", "-7\r", -7},
                      NumberCase{"Hexadecimal", "$1F\r", 31},
                      NumberCase{"LetterRubbedOut", "12a\b\r", 12},
                      NumberCase{"CursorKeyIsADot", "\x1b[A5\r", 0}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
