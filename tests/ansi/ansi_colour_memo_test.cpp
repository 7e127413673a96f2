// Colour sequences done again from what they did before (the sequence layer keeps what a
// colour sequence did by its text and the pen before it): the same text under another pen,
// texts that share their first or last words, and more texts than the table has places,
// against the screen they replaced (reference_screen.h), attribute and pen after each one.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "ansi/ansi_sequence.h"
#include "ansi/ansi_terminal.h"
#include "door/platform/screen.h"
#include "tests/ansi/reference_screen.h"

namespace {

class AnsiColourMemo : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }

  static void Reset() {
    VideoReset();
    AnsiReset();
    reference::Video = Video;
    reference::AnsiTerminal = {};
  }

  // One sequence and a glyph in its colours, through both screens.
  static void Feed(const std::string& sequence) {
    const std::string bytes = "\x1b" + sequence + "#";
    reference::AnsiWrite(bytes);
    AnsiWrite(bytes);
    const AnsiPen& pen = AnsiPenNow();
    const reference::AnsiTerminalState& old = reference::AnsiTerminal;
    ASSERT_EQ(Video.TextAttr, reference::Video.TextAttr) << sequence;
    ASSERT_EQ(pen.BoldOn, old.BoldOn) << sequence;
    ASSERT_EQ(pen.BlinkOn, old.BlinkOn) << sequence;
    ASSERT_EQ(pen.CurrentForeground, old.CurrentForeground) << sequence;
  }
};

// Each text comes under pens that differ in bold, blink and foreground alone, and next to
// texts whose first eight characters, or first and last eight, are the same: more of them
// than the table has places, so that they meet in its places.
TEST_F(AnsiColourMemo, SameTextUnderAnotherPenOrSharedWords) {
  std::vector<std::string> texts = {"[5m",           "[1m",           "[m",           "[0m",
                                    "[40m",          "[1;5m",         "[0;1;31;0m",   "[11111111m",
                                    "[111111111m",   "[1111111111m",  "[11111111111m", "[5;5;5;5;37m",
                                    "[5;5;5;5;5;37m"};
  for (char foreground = '0'; foreground <= '7'; ++foreground) {
    for (char background = '0'; background <= '7'; ++background) {
      texts.push_back(std::string("[0;1;5;3") + foreground + ";4" + background + "m");
    }
  }
  const std::string pens[] = {"[0m", "[1m", "[5m", "[1;5m", "[0;33m", "[1;36m", "[5;32m", "[0;1;5;34m"};
  for (int round = 0; round < 2; ++round) {
    for (const std::string& pen : pens) {
      for (const std::string& text : texts) {
        ASSERT_NO_FATAL_FAILURE(Feed(pen));
        ASSERT_NO_FATAL_FAILURE(Feed(text));
        ASSERT_NO_FATAL_FAILURE(Feed(text));
      }
    }
  }
}

// Thousands of colour sequences from a few parameters, so that texts come back under every
// pen and many of them share the table's places.
TEST_F(AnsiColourMemo, ManySequencesSharingPlaces) {
  const std::string parameters[] = {"0", "1", "5", "7", "30", "31", "33", "37", "40", "44", "47", "", "01", "9"};
  std::mt19937 random(26);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(parameters) - 1);
  std::uniform_int_distribution<int> count(0, 6);
  for (int i = 0; i < 20000; ++i) {
    std::string text = "[";
    for (int n = count(random); n > 0; --n) text += parameters[pick(random)] + (n > 1 ? ";" : "");
    ASSERT_NO_FATAL_FAILURE(Feed(text + "m")) << "sequence " << i;
  }
}

}  // namespace
