// The caller's time: elapsed time across midnight, minutes left, the status line as the
// seconds run, the end when the time is used up, and the end when the carrier is lost.

#include <string>

#include "door/door_console.h"
#include "session/door_session.h"
#include "door/platform/keyboard.h"
#include "door/platform/screen.h"
#include "door/time_limit.h"
#include "tests/support/test_platform.h"

namespace {

// The initialiser order is name, now, start, expected: the later moment comes first, the reverse
// of MinutesCase below.
struct ElapsedCase {
  friend std::ostream& operator<<(std::ostream& out, const ElapsedCase& c) { return out << c.name; }
  const char* name;
  int now[3];
  int start[3];
  ElapsedSpan expected;
};

class Elapsed : public ::testing::TestWithParam<ElapsedCase> {};

TEST_P(Elapsed, CountsFromTheStartTime) {
  const ElapsedCase& c = GetParam();
  // Only times of day go in, no date, so a now that is earlier than the start has to count as the
  // next day: 0:10:00 against 23:50:00 gives 20 minutes.
  const ElapsedSpan e = ElapsedTime(c.now[0], c.now[1], c.now[2], c.start[0], c.start[1], c.start[2]);
  EXPECT_EQ(e.Hours, c.expected.Hours);
  EXPECT_EQ(e.Minutes, c.expected.Minutes);
  EXPECT_EQ(e.Seconds, c.expected.Seconds);
}

// MinutesAndSeconds makes the seconds borrow: 10:07:05 less 10:02:10 is 5 - 10 + 60 = 55 seconds
// and 7 - 2 - 1 = 4 minutes.
INSTANTIATE_TEST_SUITE_P(
    Cases, Elapsed,
    ::testing::Values(ElapsedCase{"NoTime", {12, 0, 0}, {12, 0, 0}, {0, 0, 0}},
                      ElapsedCase{"OneSecondOverTheHour", {10, 0, 0}, {9, 59, 59}, {0, 0, 1}},
                      ElapsedCase{"MinutesAndSeconds", {10, 7, 5}, {10, 2, 10}, {0, 4, 55}},
                      ElapsedCase{"HoursMinutesSeconds", {14, 3, 4}, {12, 0, 0}, {2, 3, 4}},
                      ElapsedCase{"PastMidnight", {0, 10, 0}, {23, 50, 0}, {0, 20, 0}},
                      ElapsedCase{"LastSecondOfTheDay", {0, 0, 0}, {23, 59, 59}, {0, 0, 1}},
                      ElapsedCase{"LongPastMidnight", {3, 30, 30}, {22, 0, 0}, {5, 30, 30}},
                      ElapsedCase{"ExactlyOneHour", {13, 0, 0}, {12, 0, 0}, {1, 0, 0}}),
    [](const auto& p) { return std::string(p.param.name); });

// A local call with 30 minutes that starts at noon. The text window stops at row 24, which leaves
// row 25 to the status line; tests about the caller's side switch to RemoteSession() themselves.
class TimeLimit : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    Session.UserFirstName = "ZANTO";
    Session.UserLastName = "QUIRM";
    Session.NodeNumber = 1;
    Session.ProgramName = "Astrolux #1  Frontier Sweeper V3.0";
    Session.StatusForeground = 15;
    Session.StatusBackground = 1;
    Session.StatusLineOn = true;
    Session.StatusRedraw = true;
    Session.LocalColour = true;
    Session.ScreenRows = 25;
    Session.MinutesAllowed = 30;
    LocalSession();
    ConsoleSetWindow(1, 1, ScreenColumns, 24);
    SetLocalForeground(7);
    SetLocalBackground(0);
    StartAt(12, 0, 0);
  }

  void StartAt(int hour, int minute, int second) {
    // The clock is set first because RecordStartTime() takes the start from it.
    clock_.SetTime(hour, minute, second);
    RecordStartTime();
  }

  // The time field of the status line: from column 70 to the row's end, blanks cut.
  std::string TimeField() const {
    std::string field = ScreenRow(25).substr(69);
    // On a blank field find_last_not_of gives npos, and npos + 1 wraps to 0, so everything is
    // erased and the result is an empty string.
    field.erase(field.find_last_not_of(' ') + 1);
    return field;
  }
};

// Here the start comes before now. The expected value is allowed + adjust - whole minutes elapsed.
struct MinutesCase {
  friend std::ostream& operator<<(std::ostream& out, const MinutesCase& c) { return out << c.name; }
  const char* name;
  int start[3];
  int now[3];
  int allowed, adjust, expected;
};

// SessionTest already brings in the gtest base class, so only the parameter interface is added;
// TestWithParam would bring in a second one.
class MinutesLeftAt : public TimeLimit, public ::testing::WithParamInterface<MinutesCase> {};

TEST_P(MinutesLeftAt, ChargesOnlyWholeMinutes) {
  const MinutesCase& c = GetParam();
  StartAt(c.start[0], c.start[1], c.start[2]);
  Session.MinutesAllowed = static_cast<std::int16_t>(c.allowed);
  Session.TimeAdjust = static_cast<std::int16_t>(c.adjust);
  clock_.SetTime(c.now[0], c.now[1], c.now[2]);
  EXPECT_EQ(MinutesLeft(), c.expected);
}

// SysopTookTime is 30 - 10 - 6 = 14. Overdrawn is 30 - 60 = -30: the result goes below zero and is
// not held at it. OneSecondIsNoMinute crosses an hour on the clock, yet one second has passed and
// nothing is charged.
INSTANTIATE_TEST_SUITE_P(
    Cases, MinutesLeftAt,
    ::testing::Values(MinutesCase{"AcrossMidnight", {23, 50, 0}, {0, 10, 0}, 30, 0, 10},
                      MinutesCase{"OneSecondIsNoMinute", {9, 59, 59}, {10, 0, 0}, 30, 0, 30},
                      MinutesCase{"FiftyNineSecondsIsNoMinute", {12, 0, 0}, {12, 0, 59}, 30, 0, 30},
                      MinutesCase{"SixtySecondsIsOne", {12, 0, 0}, {12, 1, 0}, 30, 0, 29},
                      MinutesCase{"SysopAddedTime", {12, 0, 0}, {12, 10, 0}, 30, 4, 24},
                      MinutesCase{"SysopTookTime", {12, 0, 0}, {12, 10, 0}, 30, -6, 14},
                      MinutesCase{"Overdrawn", {12, 0, 0}, {13, 0, 0}, 30, 0, -30}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(TimeLimit, StatusLineShowsNameLabelAndTimeInStatusColours) {
  // A cursor away from the corner lets the checks at the end tell a restored position from a reset
  // one.
  ConsoleGotoXY(5, 7);
  UpdateStatusLine();

  const std::string label = "Astrolux #1  Frontier Sweeper V3.0 - Node 1";  // 43 characters
  std::string expected(80, ' ');
  expected.replace(0, 11, "ZANTO QUIRM");
  expected.replace(18, label.size(), label);  // column 40 - 43 div 2 = 19
  // The minute under way is shown as 60 seconds running down, so a full 30 minutes reads 29:60.
  expected.replace(69, 5, "29:60");
  EXPECT_EQ(ScreenRow(25), expected);
  for (int column = 1; column <= 79; ++column) {
    EXPECT_EQ(AttributeAt(column, 25), 0x1F) << "white on blue at column " << column;
  }
  EXPECT_FALSE(Session.StatusRedraw);

  // The text window, the cursor, its shape and the local colours are as they were.
  EXPECT_EQ(Video.WindowTop, 1);
  EXPECT_EQ(Video.WindowBottom, 24);
  EXPECT_EQ(ConsoleWhereX(), 5);
  EXPECT_EQ(ConsoleWhereY(), 7);
  EXPECT_EQ(Video.CursorStart, 14);
  EXPECT_EQ(Video.CursorEnd, 15);
  EXPECT_EQ(Session.LocalForeground, 7);
  EXPECT_EQ(Session.LocalBackground, 0);
  EXPECT_EQ(Video.TextAttr, 0x07);
}

TEST_F(TimeLimit, SecondsRunFromSixtyDownToOneAndOnlyTheTimeIsRewritten) {
  UpdateStatusLine();
  // The first refresh cleared StatusRedraw, so a name changed now must not reach the screen.
  Session.UserFirstName = "CHANGED";
  for (int second = 0; second < 60; ++second) {
    clock_.SetTime(12, 0, second);
    UpdateStatusLine();
    EXPECT_EQ(TimeField(), "29:" + std::to_string(60 - second)) << "second " << second;
  }
  clock_.SetTime(12, 1, 0);
  UpdateStatusLine();
  EXPECT_EQ(TimeField(), "28:60");
  EXPECT_EQ(ScreenRow(25).substr(0, 11), "ZANTO QUIRM") << "the name is drawn once";
}

// At 12:00:50 no whole minute is gone: 101 - 1 = 100 and 60 - 50 = 10. At 12:01:55 one is: 100 - 1
// = 99 and 60 - 55 = 5. Without the wipe the old tail would stay and the field would read 99:510.
TEST_F(TimeLimit, ShorterTimeWipesTheRestOfALongerOne) {
  Session.MinutesAllowed = 101;
  clock_.SetTime(12, 0, 50);
  UpdateStatusLine();
  EXPECT_EQ(TimeField(), "100:10");
  clock_.SetTime(12, 1, 55);
  UpdateStatusLine();
  EXPECT_EQ(TimeField(), "99:5");
}

TEST_F(TimeLimit, TallScreenDrawsOnRowFifty) {
  ConsoleSetTextMode(TextMode80x25 + TextModeFont8);
  Session.ScreenRows = 50;
  ConsoleSetWindow(1, 1, ScreenColumns, 49);
  UpdateStatusLine();
  EXPECT_EQ(ScreenRow(50).substr(0, 11), "ZANTO QUIRM");
  EXPECT_EQ(ScreenRow(25).substr(0, 11), std::string(11, ' '));
  EXPECT_EQ(Video.WindowBottom, 49);
  EXPECT_EQ(Video.CursorStart, 6) << "the 8-line font's underline";
}

// A piece that marks, for the caller, that it went on past the refresh.
void RefreshThenGoOn() {
  // RunPiece gives 0 whether the piece returns or the door ends the call, so the "on" is what
  // tells the two apart.
  UpdateStatusLine();
  DoorWrite("on");
}

void ReadKeyThenGoOn() {
  DoorReadKey();
  DoorWrite("on");
}

const std::string TimeUp = "(*** Time limit exceeded ***)\r\n\r\n";

TEST_F(TimeLimit, LastMinuteGoesOnAndTheEndOfItEndsTheCall) {
  RemoteSession();
  Session.MinutesAllowed = 1;
  // After 59 seconds no whole minute is charged and one is still left; a second later none is, and
  // the call ends.
  clock_.SetTime(12, 0, 59);
  EXPECT_EQ(RunPiece(RefreshThenGoOn), 0);
  EXPECT_EQ(CallerReceived(), "on");

  // Emptied so that the next check sees the second run alone.
  line_.Sent.clear();
  Session.StatusRedraw = true;
  ConsoleGotoXY(1, 10);
  clock_.SetTime(12, 1, 0);
  EXPECT_EQ(RunPiece(RefreshThenGoOn), 0);
  EXPECT_EQ(CallerReceived(), TimeUp);
  // The local copy goes to the text window, as every line the caller gets; the status line stays.
  EXPECT_EQ(ScreenRow(10).substr(0, 30), "(*** Time limit exceeded ***) ");
  EXPECT_EQ(AttributeAt(1, 10), 0x07);
  // Two line ends follow the message on row 10, hence row 12.
  EXPECT_EQ(ConsoleWhereY(), 12);
  EXPECT_EQ(ScreenRow(25).substr(0, 11), "ZANTO QUIRM");
  // No minutes left is drawn by the same rule as any other count: 0 - 1 = -1, with 60 seconds.
  EXPECT_EQ(TimeField(), "-1:60");
  EXPECT_EQ(Video.CursorStart, 14) << "the cursor has its shape back";
}

// Each arrow takes 2 minutes: after the first 3 - 2 = 1 is left and the call goes on, after the
// second 3 - 4 = -1 ends it.
TEST_F(TimeLimit, TwoDownArrowsWithThreeMinutesEndTheCallAtTheNextRefresh) {
  RemoteSession();
  Session.MinutesAllowed = 3;
  ExtendedKeys({ScanDown, ScanDown});
  EXPECT_EQ(RunPiece(ReadKeyThenGoOn), 0);
  EXPECT_EQ(Session.TimeAdjust, -4);
  EXPECT_EQ(CallerReceived(), TimeUp);
}

// The message follows what stands on the line, a prompt as much as nothing: no line end of
// its own comes first (the door's notices take a line of their own; its end does not).
TEST_F(TimeLimit, TheEndFollowsWhatStandsOnTheLine) {
  // Static, so that the lambda can use it without a capture and still convert to a plain function
  // pointer.
  static std::string Prompt;
  for (const std::string prompt : {"", " List Pilot Rankings <Y/n> "}) {
    SCOPED_TRACE(prompt);
    line_.Sent.clear();
    // Puts the cursor back at the top left, so each pass finds its text on row 1.
    ConsoleClearWindow();
    RemoteSession();
    Session.MinutesAllowed = 0;
    Prompt = prompt;
    EXPECT_EQ(RunPiece([] {
                DoorWrite(Prompt);
                ReadKeyThenGoOn();
              }),
              0);
    EXPECT_EQ(CallerReceived(), prompt + TimeUp);
    EXPECT_EQ(ScreenRow(1).substr(0, prompt.size() + 30), prompt + "(*** Time limit exceeded ***) ");
  }
}

TEST_F(TimeLimit, WithoutTheStatusLineTheTimeNeverRunsOut) {
  Session.StatusLineOn = false;
  Session.MinutesAllowed = 0;
  // The key comes after five seconds, so the wait runs on with no minutes left and has every
  // chance to end the call.
  Keys("x", 5000);
  EXPECT_EQ(RunPiece(ReadKeyThenGoOn), 0);
  EXPECT_EQ(ScreenRow(1).substr(0, 2), "on");
  EXPECT_EQ(ScreenRow(25), std::string(80, ' '));
}

TEST_F(TimeLimit, LostCarrierEndsARemoteCallWithALocalMessage) {
  RemoteSession();
  ConsoleGotoXY(1, 3);
  CallerHangsUp(200);
  EXPECT_EQ(RunPiece(ReadKeyThenGoOn), 0);
  EXPECT_EQ(CallerReceived(), "") << "the caller is gone: nothing more is sent";
  // From row 3 the message lands on row 4: unlike the time limit's, it begins on a new line.
  EXPECT_EQ(ScreenRow(4).substr(0, 35), "Carrier Dropped, returning to BBS. ");
  EXPECT_EQ(ConsoleWhereY(), 5);
}

TEST_F(TimeLimit, LocalSessionIgnoresTheLine) {
  // The carrier is off before the wait begins, and the key comes 300 ms later, so the wait has to
  // outlast the missing carrier.
  line_.Carrier = false;
  Keys("k", 300);
  EXPECT_EQ(RunPiece(ReadKeyThenGoOn), 0);
  EXPECT_EQ(ScreenRow(1).substr(0, 2), "on");
}

}  // namespace
