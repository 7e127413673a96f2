/*
 * Checks the text console against the adapter state it works on: cells, colours, cursor, window,
 * scrolling, text modes and the video BIOS answers. A fixture resets the shared `Video` and puts
 * test back-ends in place, then each test drives the `Console*` calls and looks at the outcome
 * through `CellCharacter` and `CellAttribute` or straight in `Video`. Three coordinate systems
 * meet here: cell checks are 1-based on the screen, `ConsoleGotoXY` and `ConsoleWhereX`/`Y` are
 * 1-based in the window, and `Video.CursorColumn`/`CursorRow` are 0-based on the screen. Since
 * `Video` is global, tables of cases reset it wherever a case must not inherit from the one
 * before.
 */
#include "door/platform/screen.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "door/platform/backends.h"
#include "door/platform/clock.h"
#include "door/platform/monitor_frames.h"
#include "session/video_utils.h"
#include "tests/support/test_backends.h"

namespace {

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VideoReset();
    ActiveTestClock = &clock_;
    // The random source is passed on from the platform in use; the screen, clock and speaker are
    // the fixture's own.
    UsePlatformBackends({&screen_, &clock_, &speaker_, Platform().Random});
  }
  // The platform holds pointers to the fixture's members, so they are taken back here, while those
  // members still exist.
  void TearDown() override {
    UseHostBackends();
    ActiveTestClock = nullptr;
    VideoReset();
  }

  TestClock clock_;
  TestScreen screen_;
  TestSpeaker speaker_;
};

// Characters of one screen row (1-based screen coordinates), columns first to last.
std::string Cells(int row, int first, int last) {
  // Row comes first here, but column comes first in `CellCharacter`. Both ends are included, and a
  // `last` before `first` gives an empty string.
  std::string text;
  for (int column = first; column <= last; ++column) text += static_cast<char>(CellCharacter(column, row));
  return text;
}

// Every cell gets a character and attribute of its own, so moved or touched cells show.
std::uint8_t PatternCharacter(int column, int row) { return static_cast<std::uint8_t>('!' + (column * 7 + row) % 90); }
// The attribute tells rows apart but not columns; sideways moves show in the character, which goes
// up by 7 (modulo 90) from one column to the next.
std::uint8_t PatternAttribute(int row) { return static_cast<std::uint8_t>(row); }

// The pattern's characters run from '!' to 'z', so a blank is never part of it and a cleared cell
// cannot pass for an untouched one.
void FillPattern() {
  for (int row = 1; row <= Video.Rows; ++row) {
    for (int column = 1; column <= ScreenColumns; ++column) {
      // Two bytes a cell, row after row: column 1 of row 2 is at (80 + 0) * 2 = 160. This is the
      // place of a row on a screen whose rows are not turned, so tests that compare with the
      // pattern fill it in on a freshly reset screen.
      const std::size_t at = static_cast<std::size_t>(((row - 1) * ScreenColumns + column - 1) * 2);
      Video.Memory[at] = PatternCharacter(column, row);
      Video.Memory[at + 1] = PatternAttribute(row);
    }
  }
}

// 1-based screen coordinates with both corners included, in the argument order of
// `ConsoleSetWindow`; {5, 7, 5, 7} is one cell.
struct Window {
  int Left, Top, Right, Bottom;
};

struct CellCheck {
  int Column, Row;  // screen coordinates
  std::string Text;
};

// `GotoX`/`GotoY` and `WhereX`/`WhereY` count from the window's corner, while `Expected` counts
// from the screen's. In a window starting at column 11, X of 9 is screen column 19.
struct WriteCase {
  const char* Name;
  Window Area;
  int GotoX, GotoY;
  std::string Text;
  std::vector<CellCheck> Expected;
  int WhereX, WhereY;
};

TEST_F(ScreenTest, WritesInsideTheWindowInTheCurrentColours) {
  // In the wrap case "ab" fills screen columns 19 and 20, the window's last two, and "cd" goes on
  // at column 11 a row lower, which leaves the cursor at window position 3, 2. In the LF case A
  // leaves the cursor at window column 4, so B lands on screen column 11 + 4 - 1 = 14.
  const WriteCase cases[] = {
      {"at the cursor", {1, 1, 80, 25}, 10, 5, "abc", {{10, 5, "abc"}}, 13, 5},
      {"wraps at the right edge", {11, 3, 20, 6}, 9, 1, "abcd", {{19, 3, "ab"}, {11, 4, "cd"}}, 3, 2},
      {"BS stops at the left edge", {11, 3, 20, 6}, 2, 1, "\b\b\bX", {{11, 3, "X"}}, 2, 1},
      {"BS moves back over text", {11, 3, 20, 6}, 1, 1, "ab\bc", {{11, 3, "ac"}}, 3, 1},
      {"CR goes to window column 1", {11, 3, 20, 6}, 5, 2, "\rZ", {{11, 4, "Z"}}, 2, 2},
      {"LF keeps the column", {11, 3, 20, 6}, 3, 1, "A\nB", {{13, 3, "A"}, {14, 4, "B"}}, 5, 2},
      {"line end", {11, 3, 20, 6}, 3, 1, "A\r\nB", {{13, 3, "A"}, {11, 4, "B"}}, 2, 2},
      {"other controls are glyphs", {1, 1, 80, 25}, 1, 1, "\x01\x1b\x7f\x0c\xff", {{1, 1, "\x01\x1b\x7f\x0c\xff"}}, 6, 1},
      // The last cell of the window wraps at once, so the window scrolls.
      {"last cell scrolls", {1, 1, 80, 25}, 80, 25, "X", {{80, 24, "X"}, {80, 25, " "}}, 1, 25},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.Name);
    VideoReset();
    ConsoleSetWindow(c.Area.Left, c.Area.Top, c.Area.Right, c.Area.Bottom);
    ConsoleSetTextColour(14);
    ConsoleSetBackground(1);
    ConsoleGotoXY(c.GotoX, c.GotoY);
    ConsoleWrite(c.Text);
    for (const CellCheck& check : c.Expected) {
      const int last = check.Column + static_cast<int>(check.Text.size()) - 1;
      EXPECT_EQ(Cells(check.Row, check.Column, last), check.Text) << "row " << check.Row;
      // Background 1 in the high four bits and text colour 14 in the low four make 0x1E. The blank
      // expected at 80, 25 is held to it as well, so a row scrolled in must take the current
      // colours.
      for (int column = check.Column; column <= last; ++column) EXPECT_EQ(CellAttribute(column, check.Row), 0x1E);
    }
    EXPECT_EQ(ConsoleWhereX(), c.WhereX);
    EXPECT_EQ(ConsoleWhereY(), c.WhereY);
  }
  // No case holds a BEL, so the other control characters must stay silent.
  EXPECT_TRUE(speaker_.Tones.empty());
}

TEST_F(ScreenTest, ScrollingMovesOnlyTheCellsOfTheWindow) {
  struct Case {
    const char* Name;
    Window Area;
    std::string Text;  // written at the window's bottom left
  };
  const Case cases[] = {
      {"LF in a narrow window", {21, 5, 40, 8}, "\n"},
      {"wrap in a narrow window", {21, 5, 40, 8}, std::string(20, '#')},
      {"LF on the whole screen", {1, 1, 80, 25}, "\n"},
      {"one-row window", {30, 10, 31, 10}, "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    VideoReset();
    FillPattern();
    const Window w = c.Area;
    ConsoleSetWindow(w.Left, w.Top, w.Right, w.Bottom);
    ConsoleSetBackground(2);
    // The bottom row in window coordinates: for rows 5 to 8 it is 8 - 5 + 1 = 4.
    ConsoleGotoXY(1, w.Bottom - w.Top + 1);
    ConsoleWrite(c.Text);
    // Twenty '#' fill the bottom row of the window of columns 21 to 40, and the wrap after the
    // last one scrolls them up to row 7. A lone LF scrolls without writing, so row 7 gets what row
    // 8 held.
    const bool wrapped = c.Text != "\n";
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= ScreenColumns; ++column) {
        const bool inside = column >= w.Left && column <= w.Right && row >= w.Top && row <= w.Bottom;
        std::uint8_t character = PatternCharacter(column, row), attribute = PatternAttribute(row);
        // Rows above the bottom take the row below them, and the bottom row becomes blank in 0x27:
        // background 2 and the text colour 7 left by the reset. In the one-row window this branch
        // is never taken, so its two cells are just blanked.
        if (inside && row < w.Bottom) {
          character = wrapped && row == w.Bottom - 1 ? '#' : PatternCharacter(column, row + 1);
          attribute = wrapped && row == w.Bottom - 1 ? 0x27 : PatternAttribute(row + 1);
        } else if (inside) {
          character = ' ';
          attribute = 0x27;
        }
        ASSERT_EQ(CellCharacter(column, row), character) << column << "," << row;
        ASSERT_EQ(CellAttribute(column, row), attribute) << column << "," << row;
      }
    }
    EXPECT_EQ(ConsoleWhereX(), 1);
    EXPECT_EQ(ConsoleWhereY(), w.Bottom - w.Top + 1);
  }
}

TEST_F(ScreenTest, GotoOutsideTheWindowIsIgnored) {
  ConsoleSetWindow(11, 3, 20, 6);
  ConsoleGotoXY(4, 2);
  // The window is 10 columns by 4 rows, so 0, 11 and row 5 are the nearest misses. 80, 25 would be
  // a valid screen position, but it is read as a window position and refused.
  const int outside[][2] = {{0, 1}, {11, 1}, {1, 0}, {1, 5}, {-1, -1}, {80, 25}};
  for (const auto& at : outside) {
    ConsoleGotoXY(at[0], at[1]);
    EXPECT_EQ(ConsoleWhereX(), 4) << at[0] << "," << at[1];
    EXPECT_EQ(ConsoleWhereY(), 2) << at[0] << "," << at[1];
  }
  ConsoleGotoXY(10, 4);  // the bottom right corner is inside
  // Window column 10 is screen column 11 + 10 - 1 = 20, or 19 counted from 0; row 4 is screen row
  // 6, or 5 from 0.
  EXPECT_EQ(Video.CursorColumn, 19);
  EXPECT_EQ(Video.CursorRow, 5);
}

TEST_F(ScreenTest, InvalidWindowsAreIgnored) {
  ConsoleSetWindow(11, 3, 20, 6);
  ConsoleGotoXY(2, 2);
  // Each breaks one rule: a corner below 1, an edge past the screen, or left past right or top
  // past bottom. Fifty rows are refused because the screen has 25 here. A refused window must
  // leave the cursor alone too.
  const Window invalid[] = {{0, 1, 80, 25}, {1, 0, 80, 25}, {1, 1, 81, 25}, {1, 1, 80, 26},
                            {10, 1, 9, 25}, {1, 10, 80, 9}, {1, 1, 80, 50}};
  for (const Window& w : invalid) {
    ConsoleSetWindow(w.Left, w.Top, w.Right, w.Bottom);
    EXPECT_EQ(Video.WindowLeft, 11);
    EXPECT_EQ(Video.WindowBottom, 6);
    EXPECT_EQ(ConsoleWhereX(), 2);
    EXPECT_EQ(ConsoleWhereY(), 2);
  }
  ConsoleSetWindow(5, 7, 5, 7);  // a single cell is a window, and the cursor goes to it
  EXPECT_EQ(Video.CursorColumn, 4);
  EXPECT_EQ(Video.CursorRow, 6);
}

TEST_F(ScreenTest, ClearingFillsWithBlanksInTheCurrentColours) {
  FillPattern();
  ConsoleSetWindow(11, 3, 20, 6);
  ConsoleSetBackground(4);
  ConsoleSetTextColour(15);
  ConsoleGotoXY(5, 2);
  // Window position 5, 2 is screen column 15 of row 4, so columns 15 to 20 are blanked. Columns 14
  // and 21 are checked because the clearing must stop at the cursor on one side and at the
  // window's edge, not the screen's, on the other.
  ConsoleClearToEndOfLine();
  EXPECT_EQ(Cells(4, 15, 20), "      ");
  EXPECT_EQ(CellAttribute(15, 4), 0x4F);
  EXPECT_EQ(CellAttribute(20, 4), 0x4F);
  EXPECT_EQ(CellCharacter(14, 4), PatternCharacter(14, 4));
  EXPECT_EQ(CellCharacter(21, 4), PatternCharacter(21, 4));
  EXPECT_EQ(ConsoleWhereX(), 5);
  EXPECT_EQ(ConsoleWhereY(), 2);

  ConsoleClearWindow();
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= ScreenColumns; ++column) {
      const bool inside = column >= 11 && column <= 20 && row >= 3 && row <= 6;
      ASSERT_EQ(CellCharacter(column, row), inside ? ' ' : PatternCharacter(column, row));
      ASSERT_EQ(CellAttribute(column, row), inside ? 0x4F : PatternAttribute(row));
    }
  }
  EXPECT_EQ(Video.CursorColumn, 10);
  EXPECT_EQ(Video.CursorRow, 2);
}

TEST_F(ScreenTest, ColoursSetTheirOwnBitsOfTheAttribute) {
  struct Case {
    std::vector<std::pair<char, int>> Steps;  // 'f' text colour, 'b' background
    std::uint8_t Attribute;
  };
  // The text colour owns bits 0 to 3 and the blink bit 7, the background bits 4 to 6. So 128 + 15
  // gives 0x8F, and background 3 adds 0x30 without touching the blink: 0xBF.
  const Case cases[] = {
      {{{'f', 14}, {'b', 1}}, 0x1E},
      {{{'b', 7}, {'f', 2}}, 0x72},
      {{{'f', 128 + 15}, {'b', 3}}, 0xBF},
      {{{'f', 128 + 4}, {'f', 4}}, 0x04},  // blink goes off again
      {{{'b', 5}, {'f', 12}, {'b', 0}}, 0x0C},
  };
  for (const Case& c : cases) {
    VideoReset();
    for (const auto& [kind, colour] : c.Steps) {
      if (kind == 'f') ConsoleSetTextColour(colour);
      else ConsoleSetBackground(colour);
    }
    EXPECT_EQ(Video.TextAttr, c.Attribute);
  }
}

TEST_F(ScreenTest, TextModeSetsRowsFontAndClears) {
  struct Case {
    int Mode, Rows, FontHeight;
  };
  // The 50-row mode comes first, so the second case also shows that rows and font come back from
  // it.
  const Case cases[] = {{TextMode80x25 + TextModeFont8, 50, 8}, {TextMode80x25, 25, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Mode);
    FillPattern();
    ConsoleSetWindow(2, 2, 10, 10);
    ConsoleSetTextColour(12);
    ConsoleSetTextMode(c.Mode);
    EXPECT_EQ(ConsoleRows(), c.Rows);
    EXPECT_EQ(ConsoleCurrentMode(), c.Mode);
    EXPECT_EQ(ConsoleStartupMode(), TextMode80x25);
    EXPECT_EQ(CharacterHeight(), c.FontHeight);
    EXPECT_EQ(Video.CursorColumn, 0);
    EXPECT_EQ(Video.CursorRow, 0);
    for (int row = 1; row <= c.Rows; ++row) {
      ASSERT_EQ(Cells(row, 1, 80), std::string(80, ' ')) << row;
      // Text colour 12 was set just before, so 0x07 shows that the mode change resets the colours
      // as well.
      ASSERT_EQ(CellAttribute(80, row), 0x07) << row;
    }
    // With the old window of 2 to 10 still in force this position would lie outside it and be
    // ignored.
    ConsoleGotoXY(80, c.Rows);  // the window is the whole screen
    EXPECT_EQ(ConsoleWhereX(), 80);
    EXPECT_EQ(ConsoleWhereY(), c.Rows);
  }
}

TEST_F(ScreenTest, VideoBiosAnswersAsAVgaColourAdapter) {
  ConsoleSetWindow(11, 3, 20, 6);
  ConsoleGotoXY(4, 2);
  struct Case {
    const char* Name;
    Registers In;
    Registers Out;
  };
  const Case cases[] = {
      {"read cursor", {0x0300, 0x0000, 0, 0}, {0x0300, 0x0000, 0x0E0F, 0x030D}},
      {"font information", {0x1130, 0x0000, 0, 0x1234}, {0x1130, 0x0000, 16, 0x1218}},
      {"EGA information", {0x1200, 0x0010, 0, 0}, {0x1200, 0x0003, 0, 0}},
      {"other 12h function", {0x1200, 0x0020, 5, 6}, {0x1200, 0x0020, 5, 6}},
      {"unknown function", {0x0F00, 1, 2, 3}, {0x0F00, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Registers regs = c.In;
    VideoBios(regs);
    EXPECT_EQ(regs.AX, c.Out.AX);
    EXPECT_EQ(regs.BX, c.Out.BX);
    EXPECT_EQ(regs.CX, c.Out.CX);
    EXPECT_EQ(regs.DX, c.Out.DX);
  }
  EXPECT_EQ(DetectAdapter(), AdapterEgaColour);
  // Bits 4 and 5 of the equipment word give the initial video mode; 2 is 80 x 25 colour.
  EXPECT_EQ((BiosEquipmentWord() >> 4) & 3, 2);

  HideCursor();
  // Bit 5 of the cursor's start line switches the cursor off on a VGA.
  EXPECT_NE(Video.CursorStart & 0x20, 0);
  ShowCursor();
  EXPECT_EQ(Video.CursorStart, 14);
  EXPECT_EQ(Video.CursorEnd, 15);
}

TEST_F(ScreenTest, VideoMemoryIsCharacterThenAttributeRowByRow) {
  EXPECT_EQ(VideoMemory(MonoTextSegment), nullptr);
  std::uint8_t* memory = VideoMemory(ColourTextSegment);
  ASSERT_EQ(memory, Video.Memory.data());
  EXPECT_EQ(memory[0], ' ');
  EXPECT_EQ(memory[1], 0x07);

  ConsoleSetTextColour(14);
  ConsoleSetBackground(1);
  ConsoleWrite("AB");
  ConsoleGotoXY(1, 2);
  ConsoleWrite("C");
  ConsoleGotoXY(79, 25);
  ConsoleWrite("Z");
  // Column 79 of row 25 is at (24 * 80 + 78) * 2 = 3996. The write stops one cell short of the
  // corner, since filling that would scroll the screen; the corner at 3998 keeps its reset state.
  const std::pair<int, std::uint8_t> expected[] = {
      {0, 'A'}, {1, 0x1E}, {2, 'B'}, {3, 0x1E}, {160, 'C'}, {161, 0x1E}, {3996, 'Z'}, {3997, 0x1E}, {3998, ' '}, {3999, 0x07}};
  for (const auto& [offset, value] : expected) EXPECT_EQ(memory[offset], value) << offset;

  memory[2 * 81] = '@';  // written behind the console's back, as the screen save does
  EXPECT_EQ(CellCharacter(2, 2), '@');

  VideoReset();
  for (std::size_t at = 0; at < Video.Memory.size(); at += 2) {
    ASSERT_EQ(memory[at], ' ');
    ASSERT_EQ(memory[at + 1], 0x07);
  }
  EXPECT_EQ(ConsoleRows(), 25);
}

// Draws nothing: keeps the cells it was last given.
struct RecordingScreen final : ScreenBackend {
  std::array<std::uint8_t, ScreenColumns * MaxScreenRows * 2> Memory{};
  // Copied rather than pointed to, so the record stays as it was at the time of the call.
  void Present(const VideoAdapter& video) override { Memory = video.Memory; }
  void PollKeys() override {}
  bool Drawing() const override { return true; }
};

// A window as wide as the screen scrolls by turning its rows in memory; whatever reads or
// writes the memory beside the console still finds each row where the console shows it.
TEST_F(ScreenTest, ScrolledRowsReachEveryReaderInTheirPlaces) {
  VideoUtilsStart();
  // Reads rows at their plain offsets, whereas `shown` asks the console cell by cell. The two
  // agree only when the memory handed out has its rows in screen order.
  const auto rowsOf = [](const std::uint8_t* memory) {
    std::vector<std::string> rows;
    for (int row = 0; row < 25; ++row) {
      std::string text;
      for (int column = 0; column < ScreenColumns; ++column) text += static_cast<char>(memory[(row * ScreenColumns + column) * 2]);
      rows.push_back(text);
    }
    return rows;
  };
  const auto shown = [] {
    std::vector<std::string> rows;
    for (int row = 1; row <= 25; ++row) rows.push_back(Cells(row, 1, ScreenColumns));
    return rows;
  };
  const auto scrollAway = [](int lines) {
    for (int line = 0; line < lines; ++line) ConsoleWrite("line " + std::to_string(line) + "\r\n");
  };
  const std::pair<const char*, std::function<std::vector<std::string>()>> readers[] = {
      {"the screen back-end",
       [&] {
         RecordingScreen recorder;
         // The recorder lives only inside this reader, so the fixture's screen is put back before
         // it returns.
         UsePlatformBackends({&recorder, &clock_, &speaker_, Platform().Random});
         Video.Dirty = true;
         PresentScreen();
         UsePlatformBackends({&screen_, &clock_, &speaker_, Platform().Random});
         return rowsOf(recorder.Memory.data());
       }},
      {"a monitor's screen frame",
       [&] {
         VideoAdapter watcher;
         EXPECT_TRUE(ApplyScreenPayload(ScreenPayload(Video), watcher));
         return rowsOf(watcher.Memory.data());
       }},
      {"the video memory", [&] { return rowsOf(VideoMemory(ColourTextSegment)); }},
      {"the screen save and restore, scrolled between them",
       [&] {
         // Thirty more lines scroll the window between saving and restoring, so the saved rows
         // must return to their places on the screen however the memory has been turned since.
         SaveScreen();
         scrollAway(30);
         RestoreScreen();
         return shown();
       }},
  };
  for (const auto& [name, read] : readers) {
    SCOPED_TRACE(name);
    VideoReset();
    ConsoleGotoXY(1, 25);
    // Written before the window shrinks to 24 rows: row 25 then lies outside it and must stay put
    // while the rows above scroll.
    ConsoleWrite("status");
    ConsoleSetWindow(1, 1, ScreenColumns, 24);
    scrollAway(40);
    ASSERT_NE(Video.Turn, 0) << "the rows are to be turned for this test";
    const std::vector<std::string> before = shown();
    EXPECT_EQ(read(), before);
    // A reader may rearrange the rows in memory, but what the console shows must not change by it.
    EXPECT_EQ(shown(), before);
  }
}

TEST_F(ScreenTest, BellSoundsAToneAndWritesNothing) {
  ConsoleGotoXY(5, 5);
  ConsoleWrite("\a");
  ASSERT_EQ(speaker_.Tones.size(), 1u);
  // The pitch and the lengths are held to bounds rather than to exact values; the silence has to
  // outlast the sound.
  EXPECT_GT(speaker_.Tones[0].FrequencyHz, 200);
  EXPECT_GT(speaker_.Tones[0].OffMs, speaker_.Tones[0].OnMs);
  EXPECT_EQ(CellCharacter(5, 5), ' ');
  EXPECT_EQ(ConsoleWhereX(), 5);
}

TEST_F(ScreenTest, EveryChangeMarksTheScreenForDrawing) {
  const std::pair<const char*, std::function<void()>> changes[] = {
      {"write", [] { ConsoleWrite("x"); }},
      {"line end", [] { ConsoleWriteLineEnd(); }},
      {"window", [] { ConsoleSetWindow(1, 1, 80, 24); }},
      {"clear", [] { ConsoleClearWindow(); }},
      {"clear to end", [] { ConsoleClearToEndOfLine(); }},
      {"goto", [] { ConsoleGotoXY(3, 3); }},
      {"colour", [] { ConsoleSetTextColour(3); }},
      {"mode", [] { ConsoleSetTextMode(TextMode80x25); }},
      {"cursor shape", [] { HideCursor(); }},
  };
  for (const auto& [name, change] : changes) {
    // Cleared before each change, so that a mark left by the previous one cannot pass for its own.
    // The rest of the screen's state carries over from change to change.
    Video.Dirty = false;
    change();
    EXPECT_TRUE(Video.Dirty) << name;
  }
}

}  // namespace
