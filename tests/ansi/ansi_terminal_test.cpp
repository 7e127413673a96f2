// The local ANSI interpreter: bytes in, local-screen cells and cursor out.

#include "ansi/ansi_terminal.h"

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "ansi/ansi_music.h"
#include "door/platform/screen.h"
#include "tests/support/ansi_corpus.h"
#include "tests/support/test_platform.h"

namespace {

namespace fs = std::filesystem;

// One expected cell after the bytes. Attribute is a text-mode attribute byte: foreground in the
// low four bits (8 makes it bright), background in the next three, blink in the top bit. Bright
// yellow on blue is 0x1E: 1 for blue, 6 + 8 = E for yellow.
struct Cell {
  int Column, Row;  // screen coordinates
  char Character;
  std::uint8_t Attribute;
};

// The suites fill these fields by position, so a field added or moved shifts the values in every
// case below. The stream operator lets the test framework name a case by its Name instead of
// dumping raw control bytes.
struct ScreenCase {
  friend std::ostream& operator<<(std::ostream& out, const ScreenCase& c) { return out << c.Name; }
  const char* Name;
  int StartX, StartY;  // the cursor before the bytes
  std::string Bytes;
  // Just the cells that matter are listed; an empty list leaves the case to the cursor check.
  std::vector<Cell> Cells;
  int CursorX, CursorY;  // and after them
};

// Both parameterised tests below run for each case of the three suites, so a new case is also
// tried at every split point without further code.
class AnsiScreen : public SessionTest, public ::testing::WithParamInterface<ScreenCase> {
 protected:
  // A fresh screen and interpreter, as at program start.
  static void Fresh(int startX, int startY) {
    // The music settings are reset too, as they outlive a single string. The cursor is placed
    // last, so that the resets cannot move it away from the case's starting point.
    VideoReset();
    AnsiReset();
    MusicReset();
    ConsoleGotoXY(startX, startY);
  }
};

TEST_P(AnsiScreen, ShowsTheBytes) {
  const ScreenCase& c = GetParam();
  Fresh(c.StartX, c.StartY);
  AnsiWrite(c.Bytes);
  for (const Cell& cell : c.Cells) {
    SCOPED_TRACE(testing::Message() << "cell " << cell.Column << "," << cell.Row);
    // The cast matters for characters above 0x7F: where char is signed they would be negative and
    // never equal the unsigned byte from the screen.
    EXPECT_EQ(CellCharacter(cell.Column, cell.Row), static_cast<std::uint8_t>(cell.Character));
    EXPECT_EQ(CellAttribute(cell.Column, cell.Row), cell.Attribute);
  }
  EXPECT_EQ(ConsoleWhereX(), c.CursorX);
  EXPECT_EQ(ConsoleWhereY(), c.CursorY);
  // No case here may sound a tone, not even the one that opens a music sequence: in ESC[MEC the C
  // ends it as a cursor move before any music is handed over.
  EXPECT_TRUE(speaker_.Tones.empty());
}

// Whatever point the bytes are split at, two writes leave what one write leaves.
TEST_P(AnsiScreen, SplitOverTwoWritesActsAsOne) {
  const ScreenCase& c = GetParam();
  Fresh(c.StartX, c.StartY);
  AnsiWrite(c.Bytes);
  // A copy, because Video is the one global screen and the next Fresh wipes it.
  const VideoAdapter whole = Video;
  // Both pieces hold at least one byte: the split runs from 1 to size - 1. Every round starts
  // fresh, so a sequence left open by one split cannot reach the next.
  for (std::size_t split = 1; split < c.Bytes.size(); ++split) {
    Fresh(c.StartX, c.StartY);
    AnsiWrite(std::string_view(c.Bytes).substr(0, split));
    AnsiWrite(std::string_view(c.Bytes).substr(split));
    ASSERT_TRUE(Video.Memory == whole.Memory && Video.CursorColumn == whole.CursorColumn &&
                Video.CursorRow == whole.CursorRow && Video.TextAttr == whole.TextAttr)
        << "split after byte " << split;
  }
}

// Together with the "[" in front this makes 255 collected characters, the length at which the
// Collecting suite expects a sequence to be given up and shown.
const std::string Ones254(254, '1');

// Escape codes and attributes number colours differently: 31 (red) gives 4, 34 (blue) gives 1.
// Parameters act from left to right, and bold brightens a colour set after it: 1;31 gives 0x0C,
// 31;1 gives 0x04. A final m or J without a number counts as 1, so 34;42 (0x21) followed by a bare
// m becomes 0x29. Numbers are read two digits at a time, which turns 100 into 10 and then 0, a
// reset.
INSTANTIATE_TEST_SUITE_P(
    Colours, AnsiScreen,
    ::testing::Values(
        ScreenCase{"ResetGivesGreyOnBlack", 1, 1, Esc("[1;31;44m") + Esc("[0m") + "X", {{1, 1, 'X', 0x07}}, 2, 1},
        ScreenCase{"ResetBoldYellowOnBlue", 1, 1, Esc("[0;1;33;44m") + "X", {{1, 1, 'X', 0x1E}}, 2, 1},
        ScreenCase{"BoldBeforeColourIsBright", 1, 1, Esc("[0m") + Esc("[1;31m") + "X", {{1, 1, 'X', 0x0C}}, 2, 1},
        ScreenCase{"BoldAfterColourIsNot", 1, 1, Esc("[0m") + Esc("[31;1m") + "X", {{1, 1, 'X', 0x04}}, 2, 1},
        ScreenCase{"BoldHoldsForTheNextSequence", 1, 1, Esc("[0m") + Esc("[31;1m") + Esc("[32m") + "X",
                   {{1, 1, 'X', 0x0A}}, 2, 1},
        ScreenCase{"BareMBrightensTheColour", 1, 1, Esc("[34;42m") + Esc("[m") + "X", {{1, 1, 'X', 0x29}}, 2, 1},
        ScreenCase{"BareJBrightensAndKeepsTheText", 1, 1, "ab" + Esc("[34m") + Esc("[J") + "X",
                   {{1, 1, 'a', 0x07}, {2, 1, 'b', 0x07}, {3, 1, 'X', 0x09}}, 4, 1},
        ScreenCase{"BlinkAloneChangesNothingYet", 1, 1, Esc("[5m") + "X", {{1, 1, 'X', 0x07}}, 2, 1},
        ScreenCase{"BlinkWaitsForTheNextColour", 1, 1, Esc("[5m") + Esc("[31m") + "X", {{1, 1, 'X', 0x84}}, 2, 1},
        ScreenCase{"ResetBoldBlinkEndsSteadyWhite", 1, 1, Esc("[0;1;5m") + "X", {{1, 1, 'X', 0x0F}}, 2, 1},
        ScreenCase{"HundredIsTenAndZero", 1, 1, Esc("[1;31;44m") + Esc("[100m") + "X", {{1, 1, 'X', 0x07}}, 2, 1},
        ScreenCase{"ZeroJResetsWithoutClearing", 1, 1, "ab" + Esc("[1;31;44m") + Esc("[0J") + "X",
                   {{1, 1, 'a', 0x07}, {3, 1, 'X', 0x07}}, 4, 1},
        ScreenCase{"ResetWithBackgroundOnly", 1, 1, Esc("[1;33m") + Esc("[0;44m") + "X", {{1, 1, 'X', 0x17}}, 2, 1},
        ScreenCase{"ResetWithForegroundBlanksTheBackground", 1, 1, Esc("[44m") + Esc("[0;32m") + "X",
                   {{1, 1, 'X', 0x02}}, 2, 1},
        ScreenCase{"TwoJClears", 5, 3, "abc" + Esc("[2J") + "X", {{1, 1, 'X', 0x07}, {5, 3, ' ', 0x07}}, 2, 1},
        ScreenCase{"TwoMClearsToo", 5, 3, "abc" + Esc("[2m") + "X", {{1, 1, 'X', 0x07}, {5, 3, ' ', 0x07}}, 2, 1}),
    [](const auto& p) { return std::string(p.param.Name); });

// Text that a sequence swallows shows up as missing cells. After ESC[?7h the "i", the blank and
// the first "m" of "i mom" still belong to the sequence, so just "om" is shown. In the
// 255-character case the text fills three rows of 80 and 15 columns of row 4; the "m" is not shown
// and X starts row 5. A tab writes blanks up to column 8 or the next stop: from column 80 it takes
// one blank to wrap and seven more on row 4.
INSTANTIATE_TEST_SUITE_P(
    Collecting, AnsiScreen,
    ::testing::Values(
        ScreenCase{"EscWithoutBracketShowsEscAndDropsBoldOnly", 1, 1,
                   Esc("[1;31m") + "\x1bxY" + Esc("[34m") + "Z",
                   {{1, 1, '\x1b', 0x0C}, {2, 1, 'Y', 0x0C}, {3, 1, 'Z', 0x01}}, 4, 1},
        ScreenCase{"EscEscBracketIsOneSequence", 1, 1, "\x1b" + Esc("[31m") + "X", {{1, 1, 'X', 0x04}}, 2, 1},
        ScreenCase{"UnknownFinalLetterRunsOnIntoTheText", 1, 1, Esc("[?7h") + "i mom",
                   {{1, 1, 'o', 0x0F}, {2, 1, 'm', 0x0F}}, 3, 1},
        ScreenCase{"CarriageReturnKeepsTheTextForTheNextSequence", 1, 1, Esc("[1") + "\rab" + Esc("[31m") + "X",
                   {{1, 1, 'a', 0x07}, {2, 1, 'b', 0x07}, {3, 1, 'X', 0x0C}}, 4, 1},
        // "[5\r[10;20H": the row is the 5, and the column is read at the "[" behind the CR.
        ScreenCase{"CarriageReturnStaysInTheSequence", 30, 10, Esc("[5") + "\r" + Esc("[10;20H"), {}, 1, 5},
        ScreenCase{"LineFeedInsideIsCollected", 1, 1, Esc("[1\n;31m") + "X", {{1, 1, 'X', 0x0C}}, 2, 1},
        ScreenCase{"TabInsideActsAtOnce", 1, 1, Esc("[3") + "\t1mX", {{7, 1, ' ', 0x07}, {8, 1, 'X', 0x04}}, 9, 1},
        ScreenCase{"FormFeedInsideActsAtOnce", 1, 1, "abc" + Esc("[3") + "\f1mX",
                   {{1, 1, 'X', 0x04}, {2, 1, ' ', 0x07}}, 2, 1},
        ScreenCase{"MusicCutShortByAFinalLetter", 1, 1, Esc("[MEC") + "X", {{1, 1, ' ', 0x07}, {2, 1, 'X', 0x07}}, 3, 1},
        ScreenCase{"SequenceCutAt255IsShownAsText", 1, 1, Esc("[") + Ones254 + "mX",
                   {{1, 1, '[', 0x07}, {2, 1, '1', 0x07}, {15, 4, '1', 0x07}, {16, 4, ' ', 0x07}, {1, 5, 'X', 0x07}},
                   2, 5},
        ScreenCase{"TabAtColumnOneWritesSeven", 1, 1, "\tX", {{8, 1, 'X', 0x07}}, 9, 1},
        ScreenCase{"TabAtColumnEightWritesEight", 8, 1, "\tX", {{16, 1, 'X', 0x07}}, 17, 1},
        ScreenCase{"TabAtColumnEightyWrapsToEight", 80, 3, "\tX", {{8, 4, 'X', 0x07}}, 9, 4},
        ScreenCase{"FormFeedClears", 1, 1, "abc\fX", {{1, 1, 'X', 0x07}, {2, 1, ' ', 0x07}}, 2, 1}),
    [](const auto& p) { return std::string(p.param.Name); });

// A relative move that would leave the screen is dropped whole, not cut at the edge: from column
// 78, five forward would be 83, so the cursor stays, while two forward reaches 80. Two digits are
// read here as well: 255 back from column 30 counts as 25 and ends at 5. In the erase cases six
// letters leave the cursor at 7, four back is 3, and columns 3 onwards go blank without moving it.
INSTANTIATE_TEST_SUITE_P(
    Cursor, AnsiScreen,
    ::testing::Values(
        ScreenCase{"ForwardAtEightyStays", 80, 1, Esc("[C"), {}, 80, 1},
        ScreenCase{"ForwardPastEightyStays", 78, 1, Esc("[5C"), {}, 78, 1},
        ScreenCase{"ForwardToEighty", 78, 1, Esc("[2C"), {}, 80, 1},
        ScreenCase{"ForwardByDefaultOne", 10, 1, Esc("[C"), {}, 11, 1},
        ScreenCase{"WrittenZeroIsZero", 10, 5, Esc("[0C"), {}, 10, 5},
        ScreenCase{"BackPastOneStays", 10, 5, Esc("[10D"), {}, 10, 5},
        ScreenCase{"BackToOne", 10, 5, Esc("[9D"), {}, 1, 5},
        ScreenCase{"ThreeDigitsReadAsTwo", 30, 5, Esc("[255D"), {}, 5, 5},
        ScreenCase{"UpPastOneStays", 4, 5, Esc("[5A"), {}, 4, 5},
        ScreenCase{"UpToOne", 4, 5, Esc("[4A"), {}, 4, 1},
        ScreenCase{"DownPastTwentyFiveStays", 4, 23, Esc("[3B"), {}, 4, 23},
        ScreenCase{"DownToTwentyFive", 4, 23, Esc("[2B"), {}, 4, 25},
        ScreenCase{"HomeWithoutNumbers", 30, 10, Esc("[H"), {}, 1, 1},
        ScreenCase{"RowOnly", 30, 10, Esc("[5H"), {}, 1, 5},
        ScreenCase{"ColumnOnly", 30, 10, Esc("[;7H"), {}, 7, 1},
        ScreenCase{"RowAndColumn", 30, 10, Esc("[12;40H"), {}, 40, 12},
        ScreenCase{"RowAndColumnWithF", 30, 10, Esc("[12;40f"), {}, 40, 12},
        ScreenCase{"SeparatorWithoutColumn", 30, 10, Esc("[5;H"), {}, 1, 5},
        ScreenCase{"ThreeDigitColumnReadAsTwo", 30, 10, Esc("[12;405H"), {}, 40, 12},
        ScreenCase{"ZeroPositionIsIgnored", 30, 10, Esc("[0;0H"), {}, 30, 10},
        ScreenCase{"SaveAndRestore", 20, 7, Esc("[s") + Esc("[1;1H") + "ab" + Esc("[u") + "X",
                   {{1, 1, 'a', 0x07}, {2, 1, 'b', 0x07}, {20, 7, 'X', 0x07}}, 21, 7},
        ScreenCase{"RestoreBeforeAnySaveGoesHome", 20, 7, Esc("[u"), {}, 1, 1},
        ScreenCase{"ClearToEndOfLineIgnoresNumbers", 1, 1, "abcdef" + Esc("[4D") + Esc("[2K"),
                   {{2, 1, 'b', 0x07}, {3, 1, ' ', 0x07}, {6, 1, ' ', 0x07}}, 3, 1},
        ScreenCase{"LowerCaseKClearsToo", 1, 1, "abcdef" + Esc("[4D") + Esc("[k"),
                   {{2, 1, 'b', 0x07}, {3, 1, ' ', 0x07}, {6, 1, ' ', 0x07}}, 3, 1}),
    [](const auto& p) { return std::string(p.param.Name); });

class AnsiTerminalTest : public SessionTest {};

TEST_F(AnsiTerminalTest, StartWritesItsLinesAndForgetsAHalfSequence) {
  // Left open on purpose, with bold and blink waiting in it, so that the start has something to
  // forget.
  AnsiWrite(Esc("[1;5"));
  AnsiStart();
  EXPECT_EQ(ScreenRow(1).substr(0, 36), " ANSI-BBS driver routines installed.");
  EXPECT_NE(ScreenRow(2).find_first_not_of(' '), std::string::npos);
  EXPECT_NE(ScreenRow(3).find_first_not_of(' '), std::string::npos);
  EXPECT_EQ(ConsoleWhereY(), 4);
  AnsiWrite("31mX");  // no longer part of a sequence, nor bold or blinking
  EXPECT_EQ(ScreenRow(4).substr(0, 4), "31mX");
  // Y follows the four characters shown as text, hence column 5. Had the 1 or the 5 survived, its
  // attribute would be brighter than 0x04 or have the blink bit.
  AnsiWrite(Esc("[31m") + "Y");
  EXPECT_EQ(AttributeAt(5, 4), 0x04);
}

// A window narrower than a tab stop has no column 8: the tab must still end.
TEST_F(AnsiTerminalTest, TabInANarrowWindowEnds) {
  // The window is five columns wide, at screen columns 10 to 14. X on screen row 7 is window row
  // 3: the tab moved on by two rows and then stopped. Column 15 lies just outside and must stay
  // blank.
  ConsoleSetWindow(10, 5, 14, 8);
  AnsiWrite("\tX");
  EXPECT_EQ(CellCharacter(10, 7), 'X');
  EXPECT_EQ(ScreenRow(5).substr(9, 5), "     ");
  EXPECT_EQ(CellCharacter(15, 5), ' ');
}

TEST_F(AnsiTerminalTest, MovesAreWithinTheWindow) {
  // Positions count from the window's corner: row 2, column 5 is screen column 15, row 4. X leaves
  // the cursor at window column 6, five forward is 11, which is screen column 21.
  ConsoleSetWindow(11, 3, 70, 20);
  AnsiWrite(Esc("[2;5H") + "X" + Esc("[5C") + "Y");
  EXPECT_EQ(CellCharacter(15, 4), 'X');
  EXPECT_EQ(CellCharacter(21, 4), 'Y');
  // The window has 18 rows (3 to 20), so row 22 does not exist in it and Z simply follows Y.
  AnsiWrite(Esc("[22;1H") + "Z");  // below the window: ignored
  EXPECT_EQ(CellCharacter(22, 4), 'Z');
}

// Random bytes, heavy in the characters that steer the interpreter, never move the cursor
// out of the window or touch a cell outside it.
TEST_F(AnsiTerminalTest, ArbitraryBytesStayInTheWindow) {
  constexpr std::string_view Steering = "\x1b\x1b[[[;;0123456789ABCDHJKfkmsu\r\n\t\f\b\x0eMNOLTP#.";
  // The fixed seed repeats the same bytes on each run, so a failure can be reproduced. One byte in
  // four is arbitrary, the others come from Steering.
  std::mt19937 generator(7);
  std::uniform_int_distribution<int> pick(0, 3), anyByte(0, 255),
      steer(0, static_cast<int>(Steering.size()) - 1), length(1, 300);
  ConsoleSetWindow(1, 1, 80, 24);
  // Row 25, the first below the window, starts after 24 rows of 160 bytes (80 cells, each a
  // character and an attribute).
  const std::string bottom(reinterpret_cast<const char*>(&Video.Memory[24 * 160]), 160);
  for (int round = 0; round < 300; ++round) {
    std::string bytes;
    for (int n = length(generator); n > 0; --n) {
      bytes.push_back(pick(generator) == 0 ? static_cast<char>(anyByte(generator))
                                           : Steering[static_cast<std::size_t>(steer(generator))]);
    }
    // Nothing is reset between rounds: a sequence cut off at the end of one goes on in the next.
    AnsiWrite(bytes);
    ASSERT_GE(ConsoleWhereX(), 1);
    ASSERT_LE(ConsoleWhereX(), 80);
    ASSERT_GE(ConsoleWhereY(), 1);
    ASSERT_LE(ConsoleWhereY(), 24);
  }
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&Video.Memory[24 * 160]), 160), bottom);
}

// Real screens that no one here wrote (the ANSI corpus beside the repository).

// Fed as a display feeds it, in pieces that cut sequences anywhere.
void FeedInPieces(std::string_view bytes, std::size_t piece) {
  // The last piece may be shorter, as substr stops at the end. A piece length of 0 would never
  // advance.
  for (std::size_t at = 0; at < bytes.size(); at += piece) AnsiWrite(bytes.substr(at, piece));
}

std::vector<std::string> CorpusFiles() {
  std::vector<std::string> names;
  // With the error code a folder that cannot be opened yields an empty list instead of an
  // exception; the caller's minimum count then reports it.
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(AnsiCorpusFolder(), error)) {
    const std::string ext = entry.path().extension().string();
    if (ext == ".ans" || ext == ".ANS" || ext == ".ams" || ext == ".mus" || ext == ".asc") {
      names.push_back(entry.path().filename().string());
    }
  }
  // Directory order is unspecified; sorting keeps the run order stable.
  std::sort(names.begin(), names.end());
  return names;
}

class AnsiCorpus : public SessionTest {};

// With the status line below the window, no screen may write on that row.
TEST_F(AnsiCorpus, EveryFileStaysInsideTheWindow) {
  SKIP_WITHOUT_ANSI_CORPUS();
  const std::vector<std::string> names = CorpusFiles();
  ASSERT_GE(names.size(), 20u) << "corpus incomplete at " << AnsiCorpusFolder();
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    ResetProgramState();
    speaker_.Tones.clear();
    // The row is drawn before the window shrinks, since row 25 is out of reach afterwards. It
    // takes 79 characters, not 80, because filling the last column of the last row would wrap and
    // scroll the screen.
    ConsoleGotoXY(1, 25);
    ConsoleSetBackground(4);
    ConsoleWrite(std::string(79, '='));
    ConsoleSetWindow(1, 1, 80, 24);
    const std::string statusRow = ScreenRow(25);
    const std::uint8_t statusAttribute = AttributeAt(40, 25);
    FeedInPieces(ReadAnsiCorpusFile(name), 97);
    EXPECT_EQ(ScreenRow(25), statusRow);
    EXPECT_EQ(AttributeAt(40, 25), statusAttribute);
    EXPECT_LE(ConsoleWhereY(), 24);
    if (!speaker_.Tones.empty()) {
      EXPECT_GE(speaker_.Tones.back().OffMs, 0) << "speaker left on";
    }
  }
}

// Drawn by cursor positions alone, no line ends: the top of the logo on row 6 from column 27.
TEST_F(AnsiCorpus, PositionedPictureLandsWhereItsSequencesSay) {
  SKIP_WITHOUT_ANSI_CORPUS();
  FeedInPieces(ReadAnsiCorpusFile("swlord.ans"), 255);
  // Strings count from 0 and columns from 1: offset 26 is column 27, and 8 + 1 + 8 characters make
  // the 17 compared.
  EXPECT_EQ(ScreenRow(6).substr(26, 17), std::string(8, '\xdc') + "\xdb" + std::string(8, '\xdc'));
  EXPECT_EQ(AttributeAt(27, 6), 0x07);  // after ESC[40m ESC[2J ESC[0m
  EXPECT_EQ(ScreenRow(3).substr(56, 24), "Legend of the Red Dragon");
  EXPECT_EQ(ScreenRow(16).substr(56, 23), "Written by: Bob Bovaird");
}

// The first tune of the file reaches the player whole. With the start settings the F that
// follows ESC[M is a note (entry 53, 1320 Hz, a quarter); then T120 L16 O3 and F# (entry 42,
// 700 Hz) as a sixteenth: 125 ms, 7/8 of it sounding.
TEST_F(AnsiCorpus, MusicOfAScreenIsPlayed) {
  SKIP_WITHOUT_ANSI_CORPUS();
  FeedInPieces(ReadAnsiCorpusFile("fiddle.ams"), 255);
  ASSERT_GE(speaker_.Tones.size(), 2u);
  const Tone& first = speaker_.Tones[0];
  const Tone& second = speaker_.Tones[1];
  EXPECT_EQ(first.FrequencyHz, 1320);
  // A quarter lasts 500 ms; 7/8 of it is 437.5 and the rest 62.5, both cut to whole milliseconds.
  EXPECT_EQ(first.OffMs - first.OnMs, 437);
  EXPECT_EQ(second.OnMs - first.OffMs, 62);
  EXPECT_EQ(second.FrequencyHz, 700);
  EXPECT_EQ(second.OffMs - second.OnMs, 109);
  EXPECT_EQ(speaker_.Tones[2].OnMs - second.OffMs, 15);
  EXPECT_EQ(ScreenText().find("T120L16"), std::string::npos) << "music shown as text";
  EXPECT_NE(ScreenText().find("\"Larry O'Gaff's Jig\" (traditional fiddle tune)"), std::string::npos);
}

}  // namespace
