// The caller hangs up at any moment of a call, on every kind of line the door is given: the
// door sees the carrier gone, ends at once with exit code 0 and leaves the pilot files as
// they were, byte for byte (a call that ends this way saves nothing), the pilot a call has
// welcomed kept in them. Where the door has a terminal of its own, that terminal plays the
// sysop's screen: it is kept read throughout, shows what the caller sees (never drawn on the
// caller's line) and is given back when the door ends.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>

#include "tests/support/caller_line.h"
#include "tests/support/door_run.h"
#include "tests/support/patrol_player.h"
#include "tests/support/pty_terminal.h"
#include "tests/support/telnet_caller.h"

namespace fs = std::filesystem;

namespace {

enum class Line { StdioPty, Socket, TelnetListen, Tty };
enum class Moment { TitlePrompt, BaseMenu, WeaponPromptAfterAWin, LaunchPicture };

struct LineCase {
  const char* Name;
  Line Kind;
};
struct MomentCase {
  const char* Name;
  Moment When;
  const char* PilotFilesHold;  // NAMES.DAT and LASTPLYR.DAT by this moment, on a new game
  const char* SysopSees;       // on the sysop's screen at this moment; nullptr while it moves
};

// Failure messages name the case.
void PrintTo(const LineCase& line, std::ostream* out) { *out << line.Name; }
void PrintTo(const MomentCase& moment, std::ostream* out) { *out << moment.Name; }

// One call in progress. Door runs the program: it is the sysop's screen, or on a stdio line
// the caller's own. Members end in reverse order, so the door is killed last if it is
// still running.
struct Call {
  std::unique_ptr<PtyTerminal> Door;
  std::unique_ptr<PtyTerminal> Remote;  // the caller's end of a socket or modem line
  std::unique_ptr<TelnetCaller> Telnet;
  std::unique_ptr<CallerLine> Modem;
  PtyTerminal* Caller = nullptr;
  PtyTerminal* Sysop = nullptr;
};

void StartDoorWithSysop(Call& call, const std::string& line, const fs::path& directory) {
  call.Door = std::make_unique<PtyTerminal>(25, 80);
  call.Sysop = call.Door.get();
  ASSERT_TRUE(call.Door->Start({ASTROLUX_BINARY, "--com1=" + line}, directory));
}

void AttachRemote(Call& call, int end) {
  call.Remote = std::make_unique<PtyTerminal>(24, 80);
  call.Remote->SpeakCp437();
  call.Caller = call.Remote.get();
  ASSERT_TRUE(call.Remote->Attach(end));
}

void StartCall(Call& call, Line line, const fs::path& directory) {
  switch (line) {
    case Line::StdioPty:
      call.Door = std::make_unique<PtyTerminal>(24, 80);
      call.Door->SpeakCp437();
      call.Caller = call.Door.get();
      ASSERT_TRUE(call.Door->Start({ASTROLUX_BINARY}, directory));
      return;
    case Line::Socket: {
      int ends[2];
      ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
      fcntl(ends[0], F_SETFD, FD_CLOEXEC);  // the caller's end stays out of the door
      StartDoorWithSysop(call, "socket:" + std::to_string(ends[1]), directory);
      close(ends[1]);  // the door has its own copy now
      ASSERT_FALSE(::testing::Test::HasFatalFailure());
      ASSERT_NO_FATAL_FAILURE(AttachRemote(call, ends[0]));
      return;
    }
    case Line::TelnetListen: {
      const int port = TelnetCaller::FreePort();
      ASSERT_GT(port, 0);
      ASSERT_NO_FATAL_FAILURE(
          StartDoorWithSysop(call, "listen:127.0.0.1:" + std::to_string(port), directory));
      call.Telnet = std::make_unique<TelnetCaller>();
      call.Caller = &call.Telnet->Screen();
      ASSERT_TRUE(call.Telnet->Connect(port)) << call.Door->ScreenText();
      return;
    }
    case Line::Tty:
      call.Modem = std::make_unique<CallerLine>();
      ASSERT_FALSE(call.Modem->Device.empty());
      ASSERT_NO_FATAL_FAILURE(AttachRemote(call, call.Modem->Master));
      ASSERT_NO_FATAL_FAILURE(StartDoorWithSysop(call, "tty:" + call.Modem->Device, directory));
      return;
  }
}

// Waits until the caller's cursor stands on the prompt, the sysop's screen read meanwhile.
bool WaitAt(Call& call, const std::string& prompt) {
  PtyTerminal& caller = *call.Caller;
  return caller.WaitFor([&] {
    if (call.Sysop) call.Sysop->ReadAvailable();
    return caller.Row(caller.CursorRow()).find(prompt) != std::string::npos;
  });
}

void ReachBaseMenu(Call& call) {
  ASSERT_TRUE(WaitAt(call, " Press a Key ... ")) << call.Caller->ScreenText();
  call.Caller->SendKeys(" ");
  ASSERT_TRUE(WaitAt(call, " --> ")) << call.Caller->ScreenText();
}

// M at the base menu, until the first bytes of the first launch picture have arrived; the
// picture is still being sent, for the sector prompt comes only after both pictures.
void ReachLaunchPicture(Call& call, const fs::path& directory) {
  ASSERT_NO_FATAL_FAILURE(ReachBaseMenu(call));
  const std::string pictureStart = ReadFile(directory / "R0.ANS").substr(0, 16);
  ASSERT_EQ(pictureStart.size(), 16u);
  PtyTerminal& caller = *call.Caller;
  const std::size_t sent = caller.BytesSeen();
  caller.SendKeys("M");
  ASSERT_TRUE(caller.WaitFor([&] {
    if (call.Sysop) call.Sysop->ReadAvailable();
    return caller.BytesReceived().find(pictureStart, sent) != std::string::npos;
  })) << caller.ScreenText();
  ASSERT_EQ(caller.BytesReceived().find(" Which Sector (0-Base) 1-100 > ", sent), std::string::npos)
      << "the launch was over before the hang-up";
}

// Patrols as a player would, from the title on, until the fight after a won one asks for a
// weapon: the score has risen in this call and is not saved yet. `gameOver` tells that the
// game ended on the way instead (the pilot was lost, and the door has ended).
void ReachWeaponPromptAfterAWin(Call& call, bool& gameOver) {
  PatrolPlayer player(*call.Caller);
  player.Watching = call.Sysop;
  for (int steps = 0;; ++steps) {
    player.StopAt = player.FightWon ? "   --> " : "";
    if (!player.Step()) break;
    ASSERT_LT(player.SectorsFlown, 40) << "no second fight in 40 sectors\n" << call.Caller->ScreenText();
    ASSERT_LT(steps, 2000) << call.Caller->ScreenText();
  }
  if (player.Stopped) return;
  ASSERT_TRUE(call.Door->WaitForExit().has_value()) << "no prompt came\n" << call.Caller->ScreenText();
  gameOver = true;
}

void ReachMoment(Call& call, Moment moment, const fs::path& directory, bool& gameOver) {
  switch (moment) {
    case Moment::TitlePrompt:
      ASSERT_TRUE(WaitAt(call, " Press a Key ... ")) << call.Caller->ScreenText();
      return;
    case Moment::BaseMenu: return ReachBaseMenu(call);
    case Moment::WeaponPromptAfterAWin: return ReachWeaponPromptAfterAWin(call, gameOver);
    case Moment::LaunchPicture: return ReachLaunchPicture(call, directory);
  }
}

// The files every node of a game shares; a file that is not there reads as nothing.
using ScoreFiles = std::map<std::string, std::optional<std::string>>;

ScoreFiles ReadScoreFiles(const fs::path& directory) {
  ScoreFiles files;
  for (const char* name : {"NAMES.DAT", "SCORES.DAT", "NUM_NAME.DAT", "LASTPLYR.DAT"}) {
    if (fs::exists(directory / name)) files[name] = ReadFile(directory / name);
    else files[name] = std::nullopt;
  }
  return files;
}

using HangUpCase = std::tuple<LineCase, MomentCase, DriverCase>;

// The caller of DoorSys, as the game's files hold him once he is welcomed.
constexpr const char* Pilot = "JOHN SMITH\r\n";

std::string CaseName(const ::testing::TestParamInfo<HangUpCase>& testCase) {
  const auto& [line, moment, driver] = testCase.param;
  return std::string(line.Name) + "_" + moment.Name + "_" + driver.Name;
}

class HangUp : public TempDirectoryTest<::testing::TestWithParam<HangUpCase>> {
 protected:
  HangUp() : TempDirectoryTest("astrolux-hangup") {}
  void Install() {
    InstallGame(Directory, std::get<DriverCase>(GetParam()).ConfigLine, DoorSys("9600"));
  }
  // At the moment, before the hang-up: the local screen is the sysop's alone, and it shows
  // the call.
  void CheckScreens(Call& call, const MomentCase& moment) {
    EXPECT_FALSE(call.Caller->AlternateScreen()) << "the door drew its local screen on the caller's line";
    if (call.Sysop == nullptr) return;
    EXPECT_TRUE(call.Sysop->AlternateScreen());
    if (moment.SysopSees != nullptr) {
      EXPECT_TRUE(call.Sysop->WaitForText(moment.SysopSees)) << call.Sysop->ScreenText();
    }
  }
  // The caller's end closes; the door must be gone within the deadline, with nothing saved.
  void HangUpAndCheck(Call& call, const MomentCase& moment) {
    const ScoreFiles before = ReadScoreFiles(Directory);
    const auto hungUp = std::chrono::steady_clock::now();
    call.Caller->HangUp();
    const auto status = call.Door->WaitForExit(std::chrono::seconds(3));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - hungUp);
    ASSERT_TRUE(status.has_value()) << "the door still runs 3 s after the hang-up\n"
                                    << (call.Sysop ? call.Sysop->ScreenText() : "");
    RecordProperty("EndedAfterMs", static_cast<int>(took.count()));
    ASSERT_TRUE(WIFEXITED(*status)) << "status " << *status;
    EXPECT_EQ(WEXITSTATUS(*status), 0);
    EXPECT_EQ(ReadScoreFiles(Directory), before);
    EXPECT_EQ(ReadFile(Directory / "NAMES.DAT"), moment.PilotFilesHold);
    EXPECT_EQ(ReadFile(Directory / "LASTPLYR.DAT"), moment.PilotFilesHold);
    if (call.Sysop != nullptr) {  // why the door ended stays on the sysop's terminal
      EXPECT_NE(call.Sysop->ScreenText().find("Carrier Dropped, returning to BBS."), std::string::npos)
          << call.Sysop->ScreenText();
      EXPECT_FALSE(call.Sysop->AlternateScreen()) << "the sysop's terminal was not given back";
    }
  }
};

TEST_P(HangUp, TheDoorEndsAtOnceWithCodeZeroAndThePilotFilesAsTheyWere) {
  const auto& [line, moment, driver] = GetParam();
  for (int attempt = 0; attempt < 5; ++attempt) {
    Install();  // a new installation for every game
    Call call;
    ASSERT_NO_FATAL_FAILURE(StartCall(call, line.Kind, Directory));
    bool gameOver = false;
    ASSERT_NO_FATAL_FAILURE(ReachMoment(call, moment.When, Directory, gameOver));
    if (gameOver) continue;
    CheckScreens(call, moment);
    HangUpAndCheck(call, moment);
    return;
  }
  FAIL() << "the pilot was lost on the way in every one of five games";
}

INSTANTIATE_TEST_SUITE_P(
    EveryLineEveryMoment, HangUp,
    ::testing::Combine(::testing::Values(LineCase{"StdioPty", Line::StdioPty},
                                         LineCase{"Socket", Line::Socket},
                                         LineCase{"TelnetListen", Line::TelnetListen},
                                         LineCase{"Tty", Line::Tty}),
                       ::testing::Values(MomentCase{"AtTheTitle", Moment::TitlePrompt, "", " Press a Key ... "},
                                         MomentCase{"AtTheBaseMenu", Moment::BaseMenu, Pilot,
                                                    " [M]ove to another Sector "},
                                         MomentCase{"AtTheWeaponPromptAfterAWin", Moment::WeaponPromptAfterAWin,
                                                    Pilot, "  Fire [A] Head Laser "},
                                         MomentCase{"DuringTheLaunchPicture", Moment::LaunchPicture, Pilot,
                                                    nullptr}),
                       ::testing::Values(DriverCase{"Fossil", ""}, DriverCase{"Internal", "INTERNAL"})),
    CaseName);

}  // namespace
