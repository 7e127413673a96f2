// The caller's inactivity and the warnings before his time runs out, on the virtual clock:
// the warning and the end at the limit, a key (the caller's or the sysop's) that clears it,
// a terminal's answers and the telnet line's own traffic that do not, and the notices on a
// line of their own with the line being typed shown again after them.

#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "door/door_console.h"
#include "session/door_session.h"
#include "door/hot_keys.h"
#include "door/inactivity.h"
#include "door/output_watch.h"
#include "door/platform/clock.h"
#include "door/platform/keyboard.h"
#include "door/platform/lines/telnet_line.h"
#include "door/platform/screen.h"
#include "door/time_limit.h"
#include "tests/support/test_platform.h"

namespace {

using namespace std::string_literals;

const std::string StillThere = " *** Are you still there? Press a key, or the call ends in ";
// The warning of a limit of one minute (the fixture's), half-way, and of a longer one.
const std::string Warning = StillThere + "30 seconds. ***\r\n";
const std::string MinuteWarning = StillThere + "one minute. ***\r\n";
const std::string TimedOut = "(*** Inactivity time-out ***)\r\n\r\n";

// Every key the game is handed, for as long as the call lasts.
std::string KeysRead;
void ReadKeysForever() {
  for (;;) KeysRead += DoorReadKey();
}

// Keys until a q, which a test scripts past the end it expects to keep the script going.
void ReadKeysUntilQ() {
  while (!KeysRead.ends_with('q')) KeysRead += DoorReadKey();
}

Text255 LineRead;
void ReadALine() { DoorReadLine(LineRead); }

// The bytes a telnet client sends, through the door's own telnet line: what it hands on is
// what reaches the port.
class TelnetFilter {
 public:
  TelnetFilter() {
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair_) == 0) line_ = MakeTelnetLine(pair_[0]);
  }
  ~TelnetFilter() {
    line_.reset();
    if (pair_[1] >= 0) close(pair_[1]);
  }
  TelnetFilter(const TelnetFilter&) = delete;
  TelnetFilter& operator=(const TelnetFilter&) = delete;
  bool Ready() const { return line_ != nullptr; }
  std::string Pass(const std::string& raw) {
    if (write(pair_[1], raw.data(), raw.size()) != static_cast<ssize_t>(raw.size())) return "write failed";
    std::string handedOn;
    std::uint8_t buffer[256];
    while (const std::size_t n = line_->Receive(buffer, sizeof buffer)) handedOn.append(buffer, buffer + n);
    return handedOn;
  }

 private:
  int pair_[2] = {-1, -1};
  std::unique_ptr<HostLine> line_;
};

class Inactivity : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    KeysRead.clear();
    LineRead.Clear();
    Session.UserFirstName = "ZANTO";
    Session.UserLastName = "QUIRM";
    Session.StatusLineOn = true;
    Session.StatusRedraw = true;
    Session.ScreenRows = 25;
    Session.MinutesAllowed = 60;
    RemoteSession();
    ConsoleSetWindow(1, 1, ScreenColumns, 24);
    clock_.SetTime(12, 0, 0);
    RecordStartTime();
    Session.InactivityMinutes = 1;
    // When the caller first sees each text, in virtual ms from the start.
    clock_.WhenStarved = [this] { NoteWhenSeen(); };
    screen_.OnPresent = [this] { NoteWhenSeen(); };
  }

  void NoteWhenSeen() {
    const std::int64_t at = clock_.NowMs - StartMs;
    for (std::size_t from = seenUpTo_; (from = CallerReceived().find(StillThere, from)) != std::string::npos;
         from += StillThere.size()) {
      WarnedAtMs.push_back(at);
      seenUpTo_ = from + StillThere.size();
    }
  }

  // A run that ends at the limit: its exit code, and the virtual ms it lasted.
  std::int64_t RunToTheEnd(void (*piece)()) {
    EXPECT_EQ(RunPiece(piece), 0);
    return clock_.NowMs - StartMs;
  }

  void ForgetWhatWasSeen() {
    WarnedAtMs.clear();
    seenUpTo_ = 0;
  }

  const std::int64_t StartMs = 12LL * 3600 * 1000;
  std::vector<std::int64_t> WarnedAtMs;

 private:
  std::size_t seenUpTo_ = 0;
};

// Within the second the key wait looks at the clock.
void ExpectNear(std::int64_t ms, std::int64_t expectedMs) {
  EXPECT_GE(ms, expectedMs);
  EXPECT_LE(ms, expectedMs + 1100);
}

TEST_F(Inactivity, WarnsOneMinuteBeforeTheLimitAndEndsTheCallAtIt) {
  const struct {
    int Limit;
    std::int64_t WarnMs;
    std::string Warned;
  } cases[] = {{1, 30'000, Warning}, {2, 60'000, MinuteWarning}};  // a limit of one minute warns half-way
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Limit);
    line_.Sent.clear();
    ForgetWhatWasSeen();
    clock_.SetTime(12, 0, 0);
    Session.LastLookSecond = -1;
    Session.IdleSeconds = 0;
    Session.InactivityWarned = false;
    Session.InactivityMinutes = static_cast<std::uint16_t>(c.Limit);
    line_.Incoming.clear();
    CallerTypes("q", 200'000);  // never reached
    ExpectNear(RunToTheEnd(ReadKeysUntilQ), c.Limit * 60'000);
    EXPECT_EQ(CallerReceived(), c.Warned + TimedOut);
    ASSERT_EQ(WarnedAtMs.size(), 1u);
    ExpectNear(WarnedAtMs[0], c.WarnMs);
    EXPECT_EQ(KeysRead, "");
  }
  EXPECT_NE(ScreenText().find("(*** Inactivity time-out ***)"), std::string::npos) << "the local screen";
}

// The warning says the time the call really has: a key wait that comes only 100 seconds
// after the last key (a long picture to a slow line had none) warns of 20.
TEST_F(Inactivity, AWarningThatComesLateSaysTheSecondsLeft) {
  Session.InactivityMinutes = 2;
  EXPECT_EQ(RunPiece([] {
              NoteKey();
              ActiveTestClock->NowMs += 100'000;
              ReadKeysUntilQ();
            }),
            0);
  EXPECT_EQ(CallerReceived(), StillThere + "20 seconds. ***\r\n" + TimedOut);
}

// Where nobody sees the local screen, the node sleeps until the caller's time falls due
// instead of waking for every look at the status line, and still keeps to the second: the
// warning at half a minute, the end at the minute, a few waits between (a wait a second
// would be sixty).
TEST_F(Inactivity, AHeadlessNodeSleepsUntilTheWarningAndTheLimitAndKeepsToThem) {
  screen_.Draws = false;
  line_.Incoming.clear();  // nothing more comes: every wait is a quiet one
  const int waitsBefore = clock_.Waits;
  ExpectNear(RunToTheEnd(ReadKeysUntilQ), 60'000);
  ASSERT_EQ(WarnedAtMs.size(), 1u);
  ExpectNear(WarnedAtMs[0], 30'000);
  EXPECT_EQ(CallerReceived(), Warning + TimedOut);
  EXPECT_LE(clock_.Waits - waitsBefore, 6);
}

// The clock gives the second of the day; the count goes on across midnight and past a day.
TEST_F(Inactivity, ALimitLongerThanADayIsReachedAfterItsMinutes) {
  Session.InactivityMinutes = 1500;
  clock_.SetTime(23, 0, 0);
  NoteKey();
  for (int minutes = 10; minutes < 1500; minutes += 10) {
    clock_.NowMs += 10 * 60'000;
    ASSERT_FALSE(InactivityLimitReached()) << minutes;
  }
  clock_.NowMs += 10 * 60'000;
  EXPECT_TRUE(InactivityLimitReached());
}

TEST_F(Inactivity, AKeyInTheWarningMinuteClearsItAndTheCountStartsAgain) {
  CallerTypes("x", 40'000);
  ExpectNear(RunToTheEnd(ReadKeysForever), 100'000);
  EXPECT_EQ(KeysRead, "x");
  ASSERT_EQ(WarnedAtMs.size(), 2u);
  ExpectNear(WarnedAtMs[0], 30'000);
  ExpectNear(WarnedAtMs[1], 70'000);
  EXPECT_EQ(CallerReceived(), Warning + Warning + TimedOut);
}

// Every key at the console counts, the ones the door takes itself (the time keys) too.
TEST_F(Inactivity, TheSysopsKeysCount) {
  ExtendedKeys({ScanUp}, 40'000);
  Keys("k", 40'000);
  ExpectNear(RunToTheEnd(ReadKeysForever), 140'000);
  EXPECT_EQ(KeysRead, "k");
  EXPECT_EQ(Session.TimeAdjust, 2);
}

// The sysop's help box, shell or chat may stand for minutes: the count starts when it ends.
TEST_F(Inactivity, TimeInTheSysopsHelpBoxIsNoInactivity) {
  SetupHotKeys();
  ExtendedKeys({AltScanCode('H')});
  Keys("x", 90'000);  // closes the box
  CallerTypes("q", 110'000);
  EXPECT_EQ(RunPiece(ReadKeysUntilQ), 0);
  EXPECT_EQ(KeysRead, "q");
  EXPECT_EQ(CallerReceived().find("Inactivity"), std::string::npos) << CallerReceived();
}

// A terminal that answers cursor position and device attribute requests, and a client that
// sends telnet NOPs and window sizes every five seconds, through the door's telnet line.
TEST_F(Inactivity, ATerminalsAnswersAndTheTelnetLinesTrafficAreNoKeys) {
  TelnetFilter telnet;
  ASSERT_TRUE(telnet.Ready());
  const std::string chatter = "\x1b[24;80R\xff\xf1\xff\xfa\x1f\x00\x50\x00\x18\xff\xf0\x1b[?1;2c\xff\xf1"s;
  const std::string handedOn = telnet.Pass(chatter);
  EXPECT_EQ(handedOn, "\x1b[24;80R\x1b[?1;2c") << "the telnet line keeps the terminal's answers";
  Session.InactivityMinutes = 3;
  clock_.WhenStarved = [&] {
    NoteWhenSeen();
    CallerTypes(telnet.Pass(chatter), 5'000);
  };
  ExpectNear(RunToTheEnd(ReadKeysForever), 180'000);
  EXPECT_EQ(KeysRead, "");
  ASSERT_EQ(WarnedAtMs.size(), 1u);
  ExpectNear(WarnedAtMs[0], 120'000);
  EXPECT_EQ(CallerReceived(), MinuteWarning + TimedOut);
}

// Enter from a telnet client is CR LF or CR NUL: what follows the CR is no key.
TEST_F(Inactivity, WhatFollowsACarriageReturnIsNoKey) {
  for (const char follower : {'\n', '\0'}) {
    SCOPED_TRACE(int(follower));
    TelnetFilter telnet;
    ASSERT_TRUE(telnet.Ready());
    line_.Sent.clear();
    KeysRead.clear();
    clock_.SetTime(12, 0, 0);
    Session.LastLookSecond = -1;
    Session.IdleSeconds = 0;
    Session.InactivityWarned = false;
    CallerTypes(telnet.Pass("\r"), 0);
    CallerTypes(telnet.Pass(std::string(1, follower)), 20'000);
    ExpectNear(RunToTheEnd(ReadKeysForever), 60'000);
    EXPECT_EQ(KeysRead, "\r");
    EXPECT_EQ(CallerReceived(), Warning + TimedOut);
  }
}

TEST_F(Inactivity, TheWarningStandsOnItsOwnLineAndTheLineBeingTypedComesBack) {
  DoorWrite("Which Sector? ");
  CallerTypes("12");
  CallerTypes("3\r", 45'000);
  EXPECT_EQ(RunPiece(ReadALine), 0);
  EXPECT_EQ(LineRead.View(), "123");
  EXPECT_EQ(CallerReceived(), "Which Sector? 12\r\n" + Warning + "123\r\n");
  EXPECT_EQ(ScreenRow(1).substr(0, 17), "Which Sector? 12 ");
  EXPECT_EQ(ScreenRow(2).substr(0, 24), " *** Are you still there");
  EXPECT_EQ(ScreenRow(3).substr(0, 4), "123 ");
}

// The limit holds in a wait for room too: a caller who never reads is ended at it.
TEST_F(Inactivity, AWaitForRoomEndsTheCallAtTheLimit) {
  EXPECT_EQ(RunPiece([] {
              WatchWhileOutputWaits();
              DoorWrite("before");
              Delay(60'000);
              WatchWhileOutputWaits();
              DoorWrite("after");
            }),
            0);
  EXPECT_EQ(CallerReceived(), "before\r\n" + TimedOut);
}

TEST_F(Inactivity, WithoutALimitNothingChanges) {
  Session.InactivityMinutes = 0;
  CallerTypes("q", 110'000);
  EXPECT_EQ(RunPiece([] { KeysRead += DoorReadKey(); }), 0);
  EXPECT_EQ(KeysRead, "q");
  EXPECT_EQ(CallerReceived(), "");
}

// --- The warnings before the time runs out --------------------------------------------------

const std::string Five = " *** 5 minutes left ***\r\n";
const std::string Three = " *** 3 minutes left ***\r\n";
const std::string Two = " *** 2 minutes left ***\r\n";
const std::string One = " *** 1 minute left ***\r\n";
const std::string TimeUp = "(*** Time limit exceeded ***)\r\n\r\n";

class TimeWarnings : public Inactivity {
 protected:
  void SetUp() override {
    Inactivity::SetUp();
    Session.InactivityMinutes = 0;
    Session.TimeWarnings = true;
  }
};

TEST_F(TimeWarnings, AtFiveTwoAndOneMinutesOnceEach) {
  const struct {
    const char* Name;
    int Minutes;
    bool TimeWarn, StatusLine;
    std::string Sent;
  } cases[] = {
      {"SixMinutes", 6, true, true, Five + Two + One + TimeUp},
      {"ThreeMinutesSaysThree", 3, true, true, Three + Two + One + TimeUp},
      {"WithoutTimeWarn", 6, false, true, TimeUp},
      // Without the status line the time never runs out: no warning either.
      {"WithoutTheStatusLine", 6, true, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    line_.Sent.clear();
    line_.Incoming.clear();
    KeysRead.clear();
    clock_.SetTime(12, 0, 0);
    RecordStartTime();
    Session.TimeWarningsGiven = 0;
    Session.MinutesAllowed = static_cast<std::int16_t>(c.Minutes);
    Session.TimeWarnings = c.TimeWarn;
    Session.StatusLineOn = c.StatusLine;
    CallerTypes("q", 380'000);
    EXPECT_EQ(RunPiece(ReadKeysUntilQ), 0);
    EXPECT_EQ(CallerReceived(), c.Sent);
  }
}

TEST_F(TimeWarnings, MinutesTheSysopGivesBackArmTheWarningsAgain) {
  Session.MinutesAllowed = 5;
  ExtendedKeys({ScanUp, ScanUp}, 1'000);  // 9 minutes
  CallerTypes("q", 600'000);
  EXPECT_EQ(RunPiece(ReadKeysUntilQ), 0);
  EXPECT_EQ(CallerReceived(), Five + Five + Two + One + TimeUp);
}

// --- Time that does not fit 16 bits ---------------------------------------------------------

TEST_F(Inactivity, ABbssUnlimitedTimeWithTheSysopsMinutesIsHeldAndShownInItsColumns) {
  Session.InactivityMinutes = 0;
  Session.MinutesAllowed = 32767;
  ExtendedKeys({ScanUp, ScanUp});
  Keys("q", 100);
  EXPECT_EQ(RunPiece(ReadKeysUntilQ), 0);
  EXPECT_EQ(KeysRead, "q") << "the Up key did not end the call";
  EXPECT_EQ(MinutesLeft(), 32767);
  UpdateStatusLine();
  EXPECT_EQ(ScreenRow(25).substr(69), "32766:60   ") << "ten columns, the last one left blank";
  const struct {
    int Allowed, Adjust, Left;
  } cases[] = {{32767, -2, 32765}, {32767, 40000, 32767}, {100, 40000, 32767}, {-32768, -70000, -32768}};
  for (const auto& c : cases) {
    Session.MinutesAllowed = static_cast<std::int16_t>(c.Allowed);
    Session.TimeAdjust = 0;
    AdjustCallersTime(c.Adjust);
    EXPECT_EQ(MinutesLeft(), c.Left) << c.Allowed << " " << c.Adjust;
  }
}

}  // namespace
