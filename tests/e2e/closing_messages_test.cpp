// The door's last words to a caller, run as Synchronet runs a Standard I/O door: one pty for
// standard input, output and error, the README's command line, and Synchronet's own
// DOOR32.SYS, with the shipped DOOR.CFG. The sysop's copy of a message must not reach the
// caller a second time through standard error (the door's log has them), and the last-pilot
// refusal reaches him whole while the door still pauses for him to read it, through either
// serial driver.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

#include "tests/support/door_run.h"
#include "tests/support/pty_terminal.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Synchronet 3.22a's DOOR32.SYS for a Standard I/O door, byte for byte (names replaced).
const std::string SynchronetDoor32 =
    "0\n-1\n38400\nSynchronet BBS for Linux  Version 3.22a\n3\nAnn Real\nAce Alias\n50\n120\n1\n1\n";

std::size_t Occurrences(const std::string& text, std::string_view part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// The program has not ended yet (it is not reaped: the terminal collects it later).
bool StillRunning(pid_t program) {
  siginfo_t info{};
  return waitid(P_PID, static_cast<id_t>(program), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

class ClosingMessages : public TempDirectoryTest<::testing::TestWithParam<DriverCase>> {
 protected:
  ClosingMessages() : TempDirectoryTest("astrolux-closing") {}
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(TempDirectoryTest::SetUp());
    fs::remove_all(Directory);
    fs::copy(fs::path(ASTROLUX_SOURCE_DIR) / "data", Directory);
    fs::create_symlink(ASTROLUX_BINARY, Directory / "astrolux");
    fs::create_directories(Directory / "node1");
    WriteFile(Directory / "node1" / "door32.sys", SynchronetDoor32);
    Configure("");
  }
  // The shipped DOOR.CFG (BBSTYPE SYSOP: --dropfile= wins), with the driver of the test and
  // the changes given.
  void Configure(const std::string& maxTime) {
    std::string config = ReadFile(fs::path(ASTROLUX_SOURCE_DIR) / "data" / "DOOR.CFG");
    if (!maxTime.empty()) config.replace(config.find("\r\nMAXTIME 999\r\n"), 14, "\r\nMAXTIME " + maxTime + "\r\n");
    WriteFile(Directory / "DOOR.CFG", config + GetParam().ConfigLine + "\r\n");
  }
  // Synchronet's command line, its %f and %# filled in, on a pty left in line mode.
  bool Start(PtyTerminal& caller) {
    caller.SpeakCp437();
    const std::string command = "./astrolux --dropfile=" + (Directory / "node1" / "door32.sys").string() + " /N1";
    return caller.Start({"/bin/sh", "-c", command}, Directory);
  }
  static void ExpectExitZero(PtyTerminal& caller) {
    const auto status = caller.WaitForExit(20s);
    ASSERT_TRUE(status.has_value()) << caller.ScreenText();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  }
  // No message meant for the sysop reached the caller: the shipped BBSTYPE SYSOP beside
  // --dropfile= is one the door gives at every start. The shipped log has it instead, and the
  // event of the call's end.
  void ExpectTheSysopsMessagesInTheLog(const PtyTerminal& caller, const std::string& end) const {
    EXPECT_EQ(caller.BytesReceived().find("BBSTYPE SYSOP"), std::string::npos) << caller.BytesReceived();
    const std::string log = ReadFile(Directory / "ASTROLUX.LOG");
    EXPECT_NE(log.find("event=note text=The%20configuration%20names%20a%20local%20logon%20(BBSTYPE%20SYSOP)"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(end), std::string::npos) << log;
  }
};

TEST_P(ClosingMessages, TheTimeLimitEndGivesTheCallerItsMessageOnce) {
  Configure("0");  // no minute at all: the first key wait ends the call
  PtyTerminal caller(24, 80);
  ASSERT_TRUE(Start(caller));
  ASSERT_NO_FATAL_FAILURE(ExpectExitZero(caller));
  EXPECT_EQ(Occurrences(caller.BytesReceived(), "(*** Time limit exceeded ***)"), 1u) << caller.BytesReceived();
  ExpectTheSysopsMessagesInTheLog(caller, "event=time_limit");
}

TEST_P(ClosingMessages, TheLastPilotRefusalReachesTheCallerWholeOnceAndBeforeItsPause) {
  {  // the first call: the pilot plays and quits
    PtyTerminal caller(24, 80);
    ASSERT_TRUE(Start(caller));
    ASSERT_TRUE(caller.WaitForPrompt(" Press a Key ... ")) << caller.ScreenText();
    caller.SendKeys(" ");
    ASSERT_TRUE(caller.WaitForPrompt(" --> ")) << caller.ScreenText();
    caller.SendKeys("q");
    ASSERT_TRUE(caller.WaitForPrompt(" List Pilot Rankings <Y/n> ")) << caller.ScreenText();
    caller.SendKeys("n");
    ASSERT_NO_FATAL_FAILURE(ExpectExitZero(caller));
  }
  const std::string refusal = " YOU JUST PLAYED.  GIVE SOMEONE ELSE A CHANCE!\r\n";
  PtyTerminal caller(24, 80);
  ASSERT_TRUE(Start(caller));
  ASSERT_TRUE(caller.WaitForPrompt(" Press a Key ... ")) << caller.ScreenText();
  caller.SendKeys(" ");
  ASSERT_TRUE(caller.WaitFor([&] { return caller.BytesReceived().find(refusal) != std::string::npos; }))
      << caller.BytesReceived();
  EXPECT_TRUE(StillRunning(caller.ProcessId())) << "the text came only with the end of the door";
  ASSERT_NO_FATAL_FAILURE(ExpectExitZero(caller));
  EXPECT_EQ(Occurrences(caller.BytesReceived(), "YOU JUST PLAYED"), 1u) << caller.BytesReceived();
  ExpectTheSysopsMessagesInTheLog(caller, "event=note text=YOU%20JUST%20PLAYED.%20%20GIVE%20SOMEONE%20ELSE%20A%20CHANCE!");
}

INSTANTIATE_TEST_SUITE_P(BothDrivers, ClosingMessages, BothDrivers(), DriverName);

}  // namespace
