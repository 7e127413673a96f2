// The sysop's help box: the stand-by lines for the caller, the box over the local screen,
// the wait for a local key, and the screen and colours as they were afterwards.

#include <csignal>
#include <string>
#include <vector>

#include "door/door_console.h"
#include "session/door_session.h"
#include "door/hot_keys.h"
#include "door/platform/keyboard.h"
#include "door/platform/screen.h"
#include "door/sysop_help.h"
#include "door/time_limit.h"
#include "tests/support/test_platform.h"

namespace {

// Pads to the full 80 columns so that a whole row can be compared; a stray character anywhere to
// the right of the text then fails the test.
std::string Padded(std::string text) {
  text.resize(80, ' ');
  return text;
}

class SysopHelp : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    boxRows_.clear();
    Session.LocalColour = true;
    RemoteSession();
    ConsoleSetWindow(1, 1, ScreenColumns, 24);
    SetLocalForeground(3);
    SetLocalBackground(1);
    ConsoleGotoXY(1, 3);
    ConsoleWrite("the game's own text");
    screen_.OnPresent = [this] {
      if (ScreenRow(20).find("- Any key to continue -") != 0) return;
      for (int row = 1; row <= 20; ++row) {
        boxRows_.push_back(ScreenRow(row));
        boxAttributes_.push_back(AttributeAt(1, row));
      }
      keyTextAttribute_ = AttributeAt(9, 5);
    };
  }

  std::vector<std::string> boxRows_;
  std::vector<std::uint8_t> boxAttributes_;
  std::uint8_t keyTextAttribute_ = 0;
};

TEST_F(SysopHelp, ListsTheArrowsAndTheLabelledLettersInOrderThenPutsTheScreenBack) {
  // The labels are set in the order I, C, H, D, while the list is expected in alphabetical order.
  HotKeyLabels['I' - 'A'] = "System Info";
  HotKeyLabels['C' - 'A'] = "Forced Chat";
  HotKeyLabels['H' - 'A'] = "Help";
  HotKeyLabels['D' - 'A'] = "Drop To Dos";
  // The down arrow normally takes two minutes from the caller, so using it as the closing key
  // shows that the help swallows it without that effect.
  ExtendedKeys({ScanDown}, 1000);
  CallerTypes("x");
  EXPECT_EQ(RunPiece(ShowSysopHelp), 0);

  // The run is 30 long because the title between the two side bars has 30 characters, its outer
  // blanks included.
  const std::string run(30, '\xC4');
  const std::vector<std::string> expected = {
      "\xDA" + run + "\xBF", "\xB3 Lanternfox Hot-Key Help Info \xB3", "\xC0" + run + "\xD9", "",
      "UP-ARR: Time limit + 2", "DN-ARR: Time limit - 2", "ALT-C:  Forced Chat", "ALT-D:  Drop To Dos",
      "ALT-H:  Help", "ALT-I:  System Info"};
  ASSERT_EQ(boxRows_.size(), 20u) << "the box was never shown waiting for its key";
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(boxRows_[i], Padded(expected[i])) << i;
  for (std::size_t i = expected.size(); i < 19; ++i) EXPECT_EQ(boxRows_[i], Padded("")) << i;
  EXPECT_EQ(boxRows_[19], Padded("- Any key to continue -"));
  // The high digit of an attribute is the background and the low digit the foreground: 0x1E is 14
  // on 1. The rows are counted from 0 here, so index 4 is screen row 5.
  EXPECT_EQ(boxAttributes_[0], 0x1E) << "yellow box on the background in force";
  EXPECT_EQ(boxAttributes_[4], 0x1B) << "light cyan key";
  EXPECT_EQ(keyTextAttribute_, 0x17) << "light grey text";
  EXPECT_EQ(boxAttributes_[19], 0x1A) << "light green prompt";

  // The caller was told to stand by; the local screen, cursor and colours are as before.
  EXPECT_EQ(CallerReceived(), "\r\nSysop using system, please stand-by....\r\n");
  EXPECT_EQ(ScreenRow(3), Padded("the game's own text"));
  EXPECT_EQ(ScreenRow(4), Padded("Sysop using system, please stand-by...."));
  // The stand-by message starts with a line end, which takes the cursor from row 3 to row 4, and
  // closes with another, which leaves it at column 1 of row 5.
  EXPECT_EQ(ConsoleWhereY(), 5);
  EXPECT_EQ(ConsoleWhereX(), 1);
  EXPECT_EQ(Session.LocalForeground, 3);
  EXPECT_EQ(Session.LocalBackground, 1);
  EXPECT_EQ(Video.TextAttr, 0x13);

  // The arrow only ended the help; the caller's byte waits for the game.
  EXPECT_EQ(Session.TimeAdjust, 0);
  EXPECT_FALSE(ConsoleKeyPressed());
  EXPECT_TRUE(DoorKeyPressed());
}

TEST_F(SysopHelp, WithoutLabelsOnlyTheArrowsAreListed) {
  Keys("q", 1000);
  EXPECT_EQ(RunPiece(ShowSysopHelp), 0);
  ASSERT_EQ(boxRows_.size(), 20u);
  EXPECT_EQ(boxRows_[5], Padded("DN-ARR: Time limit - 2"));
  // Index 6 is the row where the first ALT line would stand if a letter without a label were
  // listed.
  EXPECT_EQ(boxRows_[6], Padded(""));
  EXPECT_FALSE(ConsoleKeyPressed());
}

// Nobody presses a key at the box, and the call ends all the same: the box watches what the
// key wait watches, each ending the door as the key wait does.
enum class CallEnd { HangUp, TimeLimit, Signal };

class SysopHelpLeftOpen : public SysopHelp, public ::testing::WithParamInterface<CallEnd> {};

TEST_P(SysopHelpLeftOpen, StillEndsTheCall) {
  const char* shown = "";  // on the local screen as the door ends
  switch (GetParam()) {
    case CallEnd::HangUp:
      CallerHangsUp(5000);
      shown = "Carrier Dropped, returning to BBS.";
      break;
    case CallEnd::TimeLimit:
      Session.StatusLineOn = true;
      Session.MinutesAllowed = 1;
      RecordStartTime();
      shown = "(*** Time limit exceeded ***)";
      break;
    case CallEnd::Signal: clock_.WhenStarved = [] { std::raise(SIGTERM); }; break;
  }
  const std::int64_t start = clock_.NowMs;
  EXPECT_EQ(RunPiece(ShowSysopHelp), 0);
  EXPECT_GE(boxRows_.size(), 20u) << "the box was never shown";
  EXPECT_LT(clock_.NowMs - start, 65'000) << "the box held the node";
  EXPECT_NE(ScreenText().find(shown), std::string::npos) << ScreenText();
}

INSTANTIATE_TEST_SUITE_P(Causes, SysopHelpLeftOpen,
                         ::testing::Values(CallEnd::HangUp, CallEnd::TimeLimit, CallEnd::Signal),
                         [](const auto& c) {
                           switch (c.param) {
                             case CallEnd::HangUp: return std::string("CallerHangsUp");
                             case CallEnd::TimeLimit: return std::string("TimeRunsOut");
                             case CallEnd::Signal: break;
                           }
                           return std::string("TerminationSignal");
                         });

}  // namespace
