// The local screen against the one it replaced (reference_screen.h): the same bytes, cut in
// the same random pieces, in the windows the door uses, must leave the same cells, cursor,
// colours, interpreter state and music after every piece. The bytes are the ANSI corpus
// beside the repository, the shipped screens, and byte soups from a fixed seed.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "ansi/ansi_music.h"
#include "ansi/ansi_sequence.h"
#include "ansi/ansi_terminal.h"
#include "door/platform/backends.h"
#include "door/platform/screen.h"
#include "tests/ansi/reference_screen.h"
#include "tests/support/ansi_corpus.h"
#include "tests/support/test_backends.h"

namespace {

namespace fs = std::filesystem;

struct Window {
  int Left, Top, Right, Bottom;
};

// The screen's rows and the text window a screen starts in: the door's four (the whole
// screen, and the rows above the status line, on 25 and on 50 rows), then a box and one
// narrower than a tab stop, which scroll by moving their part of each row.
struct Layout {
  const char* Name;
  int Rows;
  Window Area;
};
constexpr Layout Layouts[] = {
    {"25 rows", 25, {1, 1, 80, 25}},           {"24 of 25 rows", 25, {1, 1, 80, 24}},
    {"50 rows", 50, {1, 1, 80, 50}},           {"49 of 50 rows", 50, {1, 1, 80, 49}},
    {"box", 25, {11, 4, 50, 20}},              {"narrow", 25, {1, 1, 6, 3}},
};

// The windows a screen may go on in, as the door changes its window between two writes
// (the status line coming or going, a box of the sysop's).
std::vector<Window> WindowsOf(int rows) {
  return {{1, 1, 80, rows}, {1, 1, 80, rows - 1}, {11, 4, 50, 20}, {1, 1, 6, 3}};
}

// What the music and the bell did during one piece.
struct Sound {
  MusicSettings Settings;
  std::vector<std::pair<int, std::int64_t>> Tones;  // frequency and length of each
};

bool operator==(const MusicSettings& a, const MusicSettings& b) {
  return a.MusicOctave == b.MusicOctave && a.MusicLength == b.MusicLength && a.MusicBeatTime == b.MusicBeatTime &&
         a.MusicArticulation == b.MusicArticulation;
}

class AnsiDifferential : public ::testing::Test {
 protected:
  void SetUp() override {
    ActiveTestClock = &clock_;
    UsePlatformBackends({&screen_, &clock_, &speaker_, Platform().Random});
  }
  void TearDown() override {
    UseHostBackends();
    ActiveTestClock = nullptr;
    VideoReset();
    AnsiReset();
    MusicReset();
  }

  // Both screens as at program start, in the layout.
  void Start(const Layout& layout) {
    VideoReset();
    if (layout.Rows == 50) ConsoleSetTextMode(TextMode80x25 + TextModeFont8);
    ConsoleSetWindow(layout.Area.Left, layout.Area.Top, layout.Area.Right, layout.Area.Bottom);
    AnsiReset();
    MusicReset();
    reference::Video = Video;
    reference::AnsiTerminal = {};
    layout_ = &layout;
  }

  // The tones the speaker took since `from`, each as its frequency and length.
  Sound SoundSince(std::size_t from) const {
    Sound sound{Music, {}};
    for (std::size_t i = from; i < speaker_.Tones.size(); ++i) {
      sound.Tones.emplace_back(speaker_.Tones[i].FrequencyHz, speaker_.Tones[i].OffMs - speaker_.Tones[i].OnMs);
    }
    return sound;
  }

  // One piece through both; the music starts from the same settings for each.
  void Feed(std::string_view piece) {
    const MusicSettings before = Music;
    std::size_t from = speaker_.Tones.size();
    reference::AnsiWrite(piece);
    const Sound expected = SoundSince(from);
    Music = before;
    from = speaker_.Tones.size();
    AnsiWrite(piece);
    const Sound got = SoundSince(from);
    ASSERT_TRUE(got.Settings == expected.Settings) << "music settings";
    ASSERT_EQ(got.Tones, expected.Tones) << "tones";
  }

  // Cells through the console (which follows turned rows), the rest as it stands.
  void ExpectSame(const std::string& where) const {
    const VideoAdapter& want = reference::Video;
    for (int row = 1; row <= layout_->Rows; ++row) {
      for (int column = 1; column <= ScreenColumns; ++column) {
        const std::size_t at = static_cast<std::size_t>(((row - 1) * ScreenColumns + column - 1) * 2);
        ASSERT_EQ(CellCharacter(column, row), want.Memory[at]) << where << ": cell " << column << "," << row;
        ASSERT_EQ(CellAttribute(column, row), want.Memory[at + 1]) << where << ": attribute " << column << "," << row;
      }
    }
    ASSERT_EQ(Video.CursorColumn, want.CursorColumn) << where;
    ASSERT_EQ(Video.CursorRow, want.CursorRow) << where;
    ASSERT_EQ(Video.TextAttr, want.TextAttr) << where;
    ASSERT_TRUE(Video.WindowLeft == want.WindowLeft && Video.WindowTop == want.WindowTop &&
                Video.WindowRight == want.WindowRight && Video.WindowBottom == want.WindowBottom)
        << where;
    const AnsiCollector& collected = AnsiCollected();
    const reference::AnsiTerminalState& old = reference::AnsiTerminal;
    ASSERT_EQ(collected.InEscape, old.InEscape) << where;
    ASSERT_EQ(collected.AfterEsc, old.AfterEsc) << where;
    ASSERT_EQ(collected.SequenceText.View(), old.SequenceText.View()) << where;
    const AnsiPen& pen = AnsiPenNow();
    ASSERT_EQ(pen.BoldOn, old.BoldOn) << where;
    ASSERT_EQ(pen.BlinkOn, old.BlinkOn) << where;
    ASSERT_EQ(pen.CurrentForeground, old.CurrentForeground) << where;
    ASSERT_EQ(pen.SavedColumn, old.SavedColumn) << where;
    ASSERT_EQ(pen.SavedRow, old.SavedRow) << where;
  }

  // The video memory as the screen save and the monitors read it: every row in its place.
  void ExpectSameMemory(const std::string& where) const {
    const std::uint8_t* memory = VideoMemory(ColourTextSegment);
    const std::size_t bytes = static_cast<std::size_t>(layout_->Rows * ScreenColumns * 2);
    ASSERT_EQ(std::memcmp(memory, reference::Video.Memory.data(), bytes), 0) << where << ": video memory";
  }

  // What the status line does between two writes of a screen: the whole screen as the window
  // for a text on the last row, then the window and the cursor as they were.
  void StatusLine() {
    const Window w = {Video.WindowLeft, Video.WindowTop, Video.WindowRight, Video.WindowBottom};
    if (w.Left != 1 || w.Right != ScreenColumns || w.Bottom != layout_->Rows - 1) return;
    const int column = ConsoleWhereX(), row = ConsoleWhereY();
    ConsoleSetWindow(1, 1, ScreenColumns, layout_->Rows);
    ConsoleGotoXY(1, layout_->Rows);
    ConsoleWrite("ZANTO QUIRM       Astrolux #1  Frontier Sweeper V3.0");
    ConsoleSetWindow(w.Left, w.Top, w.Right, w.Bottom);
    ConsoleGotoXY(column, row);
    reference::ConsoleSetWindow(1, 1, ScreenColumns, layout_->Rows);
    reference::ConsoleGotoXY(1, layout_->Rows);
    reference::ConsoleWrite("ZANTO QUIRM       Astrolux #1  Frontier Sweeper V3.0");
    reference::ConsoleSetWindow(w.Left, w.Top, w.Right, w.Bottom);
    reference::ConsoleGotoXY(column, row);
  }

  void ChangeWindow(const Window& w) {
    ConsoleSetWindow(w.Left, w.Top, w.Right, w.Bottom);
    reference::ConsoleSetWindow(w.Left, w.Top, w.Right, w.Bottom);
  }

  // The bytes in random pieces (one byte up to a display's run and a little beyond), through
  // both screens, compared after each; now and then, between two pieces, the status line is
  // drawn, the window changes, or the memory is read as the screen save reads it.
  void Compare(const std::string& name, std::string_view bytes, std::mt19937& random) {
    for (const Layout& layout : Layouts) {
      Start(layout);
      std::uniform_int_distribution<std::size_t> pieceLength(1, 300);
      std::uniform_int_distribution<int> now(0, 15);
      std::size_t pieces = 0;
      for (std::size_t at = 0; at < bytes.size(); ++pieces) {
        const std::size_t length = std::min(bytes.size() - at, now(random) == 0 ? 1 : pieceLength(random));
        const std::string where = name + " in " + layout.Name + ", piece " + std::to_string(pieces) + " at byte " +
                                  std::to_string(at);
        ASSERT_NO_FATAL_FAILURE(Feed(bytes.substr(at, length))) << where;
        at += length;
        ASSERT_NO_FATAL_FAILURE(ExpectSame(where));
        if (now(random) == 0) {
          StatusLine();
          ASSERT_NO_FATAL_FAILURE(ExpectSame(where + ", after the status line"));
        }
        if (now(random) == 0) {
          const std::vector<Window> windows = WindowsOf(layout.Rows);
          ChangeWindow(windows[std::uniform_int_distribution<std::size_t>(0, windows.size() - 1)(random)]);
          ASSERT_NO_FATAL_FAILURE(ExpectSame(where + ", in another window"));
        }
        if (now(random) == 0) {
          ASSERT_NO_FATAL_FAILURE(ExpectSameMemory(where));
        }
      }
      ASSERT_NO_FATAL_FAILURE(ExpectSameMemory(name + " in " + layout.Name + " at its end"));
    }
  }

  TestClock clock_;
  TestScreen screen_;
  TestSpeaker speaker_;
  const Layout* layout_ = nullptr;
};

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool IsScreenFile(const fs::path& path) {
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext == ".ans" || ext == ".asc" || ext == ".ams" || ext == ".mus";
}

std::vector<fs::path> ScreenFiles(const fs::path& folder) {
  std::vector<fs::path> files;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    if (entry.is_regular_file() && IsScreenFile(entry.path())) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

TEST_F(AnsiDifferential, CorpusScreensAsBefore) {
  SKIP_WITHOUT_ANSI_CORPUS();
  const std::vector<fs::path> files = ScreenFiles(AnsiCorpusFolder());
  ASSERT_GE(files.size(), 20u) << "corpus incomplete at " << AnsiCorpusFolder();
  std::mt19937 random(26);
  for (const fs::path& file : files) ASSERT_NO_FATAL_FAILURE(Compare(file.filename().string(), ReadFile(file), random));
}

TEST_F(AnsiDifferential, ShippedScreensAsBefore) {
  const std::vector<fs::path> files = ScreenFiles(fs::path(ASTROLUX_SOURCE_DIR) / "data");
  ASSERT_GE(files.size(), 7u);
  std::mt19937 random(23);
  for (const fs::path& file : files) ASSERT_NO_FATAL_FAILURE(Compare(file.filename().string(), ReadFile(file), random));
}

// Rows turned by any count of scrolls, then every other window: cleared, written and
// scrolled there, then back; the rows of the turned window must stay where they were seen.
TEST_F(AnsiDifferential, WindowsAfterTurnedRowsAsBefore) {
  const auto numbered = [](int first) {
    std::string lines;
    for (int line = first; line < first + 30; ++line) lines += "\r\n\x1b[3" + std::to_string(line % 8) + "mline " + std::to_string(line);
    return lines;
  };
  for (const int rows : {25, 50}) {
    for (const int turns : {1, 12, rows - 2, rows - 1, rows, rows + 7}) {
      for (const Window& other : WindowsOf(rows)) {
        const std::string where = std::to_string(rows) + " rows, " + std::to_string(turns) + " turns, then " +
                                  std::to_string(other.Left) + "," + std::to_string(other.Top) + "-" +
                                  std::to_string(other.Right) + "," + std::to_string(other.Bottom);
        Start(rows == 25 ? Layouts[1] : Layouts[3]);
        ASSERT_NO_FATAL_FAILURE(Feed(numbered(0)));
        ASSERT_NO_FATAL_FAILURE(Feed(std::string(static_cast<std::size_t>(turns), '\n')));
        ASSERT_NO_FATAL_FAILURE(ExpectSame(where));
        ChangeWindow(other);
        for (const std::string_view step : {"\x1b[5;3HX\n\n", "\x1b[44m\f", "written\r\n\n\n\n", "\x1b[2J"}) {
          ASSERT_NO_FATAL_FAILURE(Feed(step));
          ASSERT_NO_FATAL_FAILURE(ExpectSame(where));
        }
        ChangeWindow({1, 1, 80, rows - 1});
        ASSERT_NO_FATAL_FAILURE(Feed(numbered(30)));
        ASSERT_NO_FATAL_FAILURE(ExpectSame(where + ", back"));
        ASSERT_NO_FATAL_FAILURE(ExpectSameMemory(where + ", back"));
      }
    }
  }
}

// Heavy in the bytes that steer the interpreter and the console: sequences of every final
// character, cut, overlong or broken by CR, tab, form feed and ESC, cursor moves off every
// edge, bells and music.
TEST_F(AnsiDifferential, ByteSoupsAsBefore) {
  constexpr std::string_view Steering = "\x1b\x1b\x1b[[[[;;;0123456789ABCDHJKfkmsu\r\n\t\f\b\a\x0e?hMNTLO#. ";
  std::mt19937 random(1995);
  std::uniform_int_distribution<int> pick(0, 3), anyByte(0, 255), steer(0, static_cast<int>(Steering.size()) - 1),
      length(1, 1500);
  for (int soup = 0; soup < 300; ++soup) {
    std::string bytes;
    for (int n = length(random); n > 0; --n) {
      bytes.push_back(pick(random) == 0 ? static_cast<char>(anyByte(random))
                                        : Steering[static_cast<std::size_t>(steer(random))]);
    }
    if (soup % 10 == 0) bytes += "\x1b[" + std::string(300, '1') + "m";  // past what a sequence keeps
    ASSERT_NO_FATAL_FAILURE(Compare("soup " + std::to_string(soup), bytes, random));
  }
}

}  // namespace
