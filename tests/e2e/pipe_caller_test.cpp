// The built program as a native door with its caller on plain pipes: standard input and
// output are no terminal at all, as when a BBS relays the call through pipes. Standard error
// is a third pipe: with its caller on standard I/O the door's own screen is headless, and
// what it has to tell the sysop goes there. The caller's screen is libvterm, fed from the
// door's output pipe. Each call runs once through the FOSSIL interface and once through the
// internal UART driver.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/door_process.h"
#include "tests/support/door_run.h"
#include "tests/support/patrol_player.h"
#include "tests/support/pty_terminal.h"

namespace fs = std::filesystem;

namespace {

// What the door sends first: the first colours (grey on black), then its credit banner.
const std::string FirstColours = "\x1b[0;37m\x1b[40m";
const std::string Banner = "\r\n Lanternfox door library, version 1.0\r\n"
                           " Serving one caller at a time, from the line to the screen.\r\n\r\n";

const char* const ScoreFiles[] = {"NAMES.DAT", "SCORES.DAT", "NUM_NAME.DAT"};

// The door on three pipes; the test holds the far end of each.
struct PipedDoor {
  pid_t Process = -1;
  int Keys = -1;      // writes the door's standard input
  int Screen = -1;    // reads its standard output
  int Messages = -1;  // reads its standard error
};

// Every end is close-on-exec, so the door holds only its own three: closing the caller's
// ends is then a hang-up the door can see.
PipedDoor StartPipedDoor(const fs::path& directory, const std::vector<std::string>& arguments = {}) {
  int input[2], output[2], error[2];
  if (pipe2(input, O_CLOEXEC) != 0) return {};
  if (pipe2(output, O_CLOEXEC) != 0 || pipe2(error, O_CLOEXEC) != 0) return {};
  DoorLaunch launch;
  launch.Command = {ASTROLUX_BINARY};
  launch.Command.insert(launch.Command.end(), arguments.begin(), arguments.end());
  launch.Directory = directory;
  launch.StdioDescriptors = {input[0], output[1]};
  launch.ErrorDescriptor = error[1];
  const pid_t child = StartDoor(launch);
  for (const int end : {input[0], output[1], error[1]}) close(end);
  if (child < 0) {
    for (const int end : {input[1], output[0], error[0]}) close(end);
    return {};
  }
  return {child, input[1], output[0], error[0]};
}

// Reads a pipe to its end; a writer that keeps it open past the deadline cuts it short.
std::string ReadToEnd(int fd, std::chrono::milliseconds deadline = std::chrono::seconds(5)) {
  std::string text;
  const auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    pollfd descriptor{fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&descriptor, 1, static_cast<int>(left.count())) <= 0) break;
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

const auto Drivers = BothDrivers();

// An installation in a temporary folder, and the door started on pipes in it.
class PipeCallerBase {
 protected:
  // A key written to a door that has already gone would end this test program.
  static void IgnoreBrokenPipes() { signal(SIGPIPE, SIG_IGN); }

  void Install(const DriverCase& driver) {
    Directory = NewTempDirectory("astrolux-pipe");
    ASSERT_FALSE(Directory.empty());
    InstallGame(Directory, driver.ConfigLine, DoorSys("2400"));
  }
  void Remove() {
    if (Door.Messages >= 0) close(Door.Messages);
    std::error_code ignored;
    if (!Directory.empty()) fs::remove_all(Directory, ignored);
  }
  // Starts the door; the caller's terminal takes the output and keys pipes over.
  bool Call(PtyTerminal& caller, const std::vector<std::string>& arguments = {}) {
    Door = StartPipedDoor(Directory, arguments);
    if (Door.Process <= 0) return false;
    caller.SpeakCp437();
    return caller.Attach(Door.Screen, Door.Process, Door.Keys);
  }
  std::map<std::string, std::string> ScoreFilesNow() const {
    std::map<std::string, std::string> files;
    for (const char* name : ScoreFiles) files[name] = ReadFile(Directory / name);
    return files;
  }

  fs::path Directory;
  PipedDoor Door;
};

class PipeCaller : public PipeCallerBase, public ::testing::TestWithParam<DriverCase> {
 protected:
  static void SetUpTestSuite() { IgnoreBrokenPipes(); }
  void SetUp() override { Install(GetParam()); }
  void TearDown() override { Remove(); }
};

TEST_P(PipeCaller, ACallFromTheBannerToTheQuitSavesTheScoreAndEndsWithCodeZero) {
  PtyTerminal caller(24, 80);
  ASSERT_TRUE(Call(caller));
  ASSERT_TRUE(caller.WaitForPrompt(" Press a Key ... ")) << caller.ScreenText();
  // Byte for byte: the first colours, the banner, and only then the title.
  const std::string& received = caller.BytesReceived();
  EXPECT_EQ(received.substr(0, FirstColours.size() + Banner.size()), FirstColours + Banner);
  const std::size_t title = received.find("Astrolux #1  Frontier Sweeper");
  ASSERT_NE(title, std::string::npos) << caller.ScreenText();
  EXPECT_GE(title, FirstColours.size() + Banner.size());

  caller.SendKeys(" ");
  ASSERT_TRUE(caller.WaitForPrompt(" --> ")) << caller.ScreenText();
  const std::string welcome = caller.ScreenText();
  const std::string scoreLabel = " You current score is: ";
  const std::size_t scoreAt = welcome.find(scoreLabel);
  ASSERT_NE(scoreAt, std::string::npos) << welcome;
  const std::string shownScore = std::to_string(std::stoi(welcome.substr(scoreAt + scoreLabel.size())));
  caller.SendKeys("Q");
  ASSERT_TRUE(caller.WaitForPrompt(" List Pilot Rankings <Y/n> ")) << caller.ScreenText();
  caller.SendKeys("n");

  const auto status = caller.WaitForExit();
  ASSERT_TRUE(status.has_value()) << "the door did not end after the quit\n" << caller.ScreenText();
  ASSERT_TRUE(WIFEXITED(*status)) << "status " << *status;
  EXPECT_EQ(WEXITSTATUS(*status), 0) << ReadToEnd(Door.Messages);
  EXPECT_TRUE(caller.WaitForText(" Thanks for Playing ... ", std::chrono::milliseconds(0)))
      << caller.ScreenText();
  EXPECT_EQ(ReadFile(Directory / "NAMES.DAT"), "JOHN SMITH\r\n");
  EXPECT_EQ(ReadFile(Directory / "SCORES.DAT"), shownScore + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(BothDrivers, PipeCaller, Drivers,
                         [](const auto& driver) { return std::string(driver.param.Name); });

// The speaker is the sysop's: a sound device the door cannot open changes nothing the caller
// receives, and the sysop gets one note about it.
class PipeSpeaker : public PipeCallerBase, public ::testing::Test {
 protected:
  static void SetUpTestSuite() { IgnoreBrokenPipes(); }
  void TearDown() override { Remove(); }
  // A whole short call in a new installation: the title, the base menu, the quit.
  std::string CallWith(const std::string& speaker, std::string& messages) {
    Remove();
    Install(DriverCase{"Fossil", ""});
    PtyTerminal caller(24, 80);
    if (!Call(caller, {speaker})) return "door not started";
    if (!caller.WaitForPrompt(" Press a Key ... ")) return caller.ScreenText();
    caller.SendKeys(" ");
    if (!caller.WaitForPrompt(" --> ")) return caller.ScreenText();
    caller.SendKeys("Q");
    if (!caller.WaitForPrompt(" List Pilot Rankings <Y/n> ")) return caller.ScreenText();
    caller.SendKeys("n");
    const auto status = caller.WaitForExit();
    if (!status.has_value() || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) return "no clean end";
    messages = ReadToEnd(Door.Messages);
    return caller.BytesReceived();
  }
};

TEST_F(PipeSpeaker, AMissingSoundDeviceLeavesTheCallersBytesAsTheyAreWithoutSound) {
  std::string silentNotes, missingNotes;
  const std::string silent = CallWith("--speaker=off", silentNotes);
  const std::string missing = CallWith("--speaker=alsa:nonexistent", missingNotes);
  ASSERT_NE(silent.find(" Thanks for Playing ... "), std::string::npos) << silent;
  EXPECT_EQ(missing, silent);
  EXPECT_EQ(silentNotes.find("speaker"), std::string::npos) << silentNotes;
  const std::size_t note = missingNotes.find("The speaker stays silent: sound device nonexistent");
  EXPECT_NE(note, std::string::npos) << missingNotes;
  EXPECT_EQ(missingNotes.find("The speaker", note + 1), std::string::npos) << "one note at most";
}

// The moments of a call at which the caller hangs up. Each brings the call there and says
// why not when it cannot.
struct HangUpMoment {
  const char* Name;
  std::string (*Reach)(PtyTerminal& caller);  // "" once the door waits at that moment
};
void PrintTo(const HangUpMoment& moment, std::ostream* out) { *out << moment.Name; }

std::string ReachTitle(PtyTerminal& caller) {
  return caller.WaitForPrompt(" Press a Key ... ") ? "" : "no title prompt";
}

std::string ReachBaseMenu(PtyTerminal& caller) {
  if (!ReachTitle(caller).empty()) return "no title prompt";
  caller.SendKeys(" ");
  return caller.WaitForPrompt(" --> ") ? "" : "no base menu";
}

// The player flies sectors until a fight asks for a weapon. Its answers pass through the
// terminal's outgoing filter, which holds back the one to the weapon prompt, so the door
// stays there; a turn home before any fight means forty sectors went by without one.
std::string ReachFight(PtyTerminal& caller) {
  if (!ReachBaseMenu(caller).empty()) return "no base menu";
  PatrolPlayer player{caller};
  bool atWeaponPrompt = false, turnedHome = false;
  caller.UseFilters(nullptr, [&](std::string_view keys) {
    if (player.WaitingAt("   --> ")) atWeaponPrompt = true;
    if (player.WaitingAt(" Which Sector (0-Base) 1-100 > ") && keys == "0\r") turnedHome = true;
    return atWeaponPrompt || turnedHome ? std::string() : std::string(keys);
  });
  for (int steps = 0; steps < 2000 && !atWeaponPrompt && !turnedHome;) {
    if (!player.Step()) return "the door ended before a fight";
    ++steps;
  }
  caller.UseFilters(nullptr, nullptr);
  if (turnedHome) return "the pilot met no fight in 40 sectors";
  return atWeaponPrompt ? "" : "no weapon prompt in 2000 answers";
}

const auto Moments = ::testing::Values(HangUpMoment{"AtTheTitle", &ReachTitle},
                                       HangUpMoment{"AtTheBaseMenu", &ReachBaseMenu},
                                       HangUpMoment{"InAFight", &ReachFight});

class PipeHangUp : public PipeCallerBase,
                   public ::testing::TestWithParam<std::tuple<DriverCase, HangUpMoment>> {
 protected:
  static void SetUpTestSuite() { IgnoreBrokenPipes(); }
  void SetUp() override { Install(std::get<0>(GetParam())); }
  void TearDown() override { Remove(); }
};

TEST_P(PipeHangUp, TheDoorEndsAtOnceTellsTheSysopAndLeavesTheScoresAsTheyWere) {
  PtyTerminal caller(24, 80);
  ASSERT_TRUE(Call(caller));
  const std::string failure = std::get<1>(GetParam()).Reach(caller);
  ASSERT_EQ(failure, "") << caller.ScreenText();
  const auto before = ScoreFilesNow();

  caller.HangUp();
  const auto status = caller.WaitForExit(std::chrono::seconds(3));
  ASSERT_TRUE(status.has_value()) << "the door did not end after the hang-up";
  ASSERT_TRUE(WIFEXITED(*status)) << "status " << *status;
  const std::string messages = ReadToEnd(Door.Messages);
  EXPECT_EQ(WEXITSTATUS(*status), 0) << messages;
  EXPECT_NE(messages.find("Carrier Dropped, returning to BBS."), std::string::npos) << messages;
  for (const auto& [name, text] : ScoreFilesNow()) EXPECT_EQ(text, before.at(name)) << name;
}

INSTANTIATE_TEST_SUITE_P(BothDrivers, PipeHangUp, ::testing::Combine(Drivers, Moments),
                         [](const auto& c) {
                           return std::string(std::get<0>(c.param).Name) + std::get<1>(c.param).Name;
                         });

}  // namespace
