// The caller's time through the built program: a caller who walks away from a terminal that
// keeps answering on its own (its answers whole, or split after their ESC by a slow link) is
// ended at the inactivity limit, and a BBS's "unlimited" time
// plays as 32767 minutes, the sysop's Up key included.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>

#include "tests/support/door_process.h"
#include "tests/support/door_run.h"
#include "tests/support/loopback_port.h"
#include "tests/support/pty_terminal.h"
#include "tests/support/telnet_caller.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

bool SendAll(int fd, const std::string& bytes) {
  return send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

class CallersTime : public TempDirectoryTest<::testing::Test> {
 protected:
  CallersTime() : TempDirectoryTest("astrolux-time") {}
};

// How the caller's terminal answers: each answer whole, or split after its ESC as a slow
// link delivers it.
struct Answering {
  friend std::ostream& operator<<(std::ostream& out, const Answering& a) { return out << a.Name; }
  const char* Name;
  bool SplitAfterEscape;
};

class TerminalAnswers : public CallersTime, public ::testing::WithParamInterface<Answering> {
 protected:
  bool Answer(int fd, const std::string& before, const std::string& answer) const {
    if (!GetParam().SplitAfterEscape) return SendAll(fd, before + answer);
    if (!SendAll(fd, before + answer.substr(0, 1))) return false;
    std::this_thread::sleep_for(60ms);
    return SendAll(fd, answer.substr(1));
  }
};

// The terminal answers every cursor position request and, as a client keeping its connection
// alive, sends a telnet NOP with a position report every three seconds: none of it is a key.
TEST_P(TerminalAnswers, ACallerWhoseTerminalKeepsAnsweringIsEndedAtTheInactivityLimit) {
  InstallGame(Directory, "", DoorSys("19200"));
  const std::string namesBefore = ReadFile(Directory / "NAMES.DAT");
  const int port = TelnetCaller::FreePort();
  ASSERT_GT(port, 0);
  DoorLaunch launch;
  launch.Command = {ASTROLUX_BINARY, "--com1=listen:127.0.0.1:" + std::to_string(port), "--inactivity=1"};
  launch.Directory = Directory;
  const pid_t door = StartDoor(launch);
  ASSERT_GT(door, 0);
  const int fd = ConnectToLoopback(port, 10s);
  ASSERT_GE(fd, 0);
  const auto connected = Clock::now();
  const std::string answer = "\x1b[24;80R";
  std::string received;
  std::size_t answeredUpTo = 0;
  auto nextChatter = connected;
  auto closedAt = connected;
  for (;;) {
    ASSERT_LT(Clock::now() - connected, 100s) << "the door never ended the call:\n" << received;
    if (Clock::now() >= nextChatter) {
      ASSERT_TRUE(Answer(fd, "\xff\xf1", answer));
      nextChatter += 3s;
    }
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, 100) <= 0) continue;
    char buffer[4096];
    const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) {
      closedAt = Clock::now();
      break;
    }
    received.append(buffer, static_cast<std::size_t>(n));
    for (std::size_t at; (at = received.find("\x1b[6n", answeredUpTo)) != std::string::npos;) {
      Answer(fd, "", answer);
      answeredUpTo = at + 4;
    }
  }
  close(fd);
  const DoorEnd end = WaitForDoor(door, 20s);
  ASSERT_TRUE(end.Ended);
  EXPECT_TRUE(end.ExitedWith(0)) << end.Status;
  const auto lasted = std::chrono::duration_cast<std::chrono::seconds>(closedAt - connected).count();
  EXPECT_GE(lasted, 59);
  EXPECT_LE(lasted, 66);
  // Half-way through a limit of one minute: about 30 seconds left, as the warning says.
  const std::size_t warning = received.find(" *** Are you still there? Press a key, or the call ends in ");
  ASSERT_NE(warning, std::string::npos) << received;
  std::smatch said;
  const std::string rest = received.substr(warning);
  ASSERT_TRUE(std::regex_search(rest, said, std::regex("^[^\r]* ends in (\\d+) seconds\\. \\*\\*\\*\r\n"))) << rest;
  EXPECT_GE(std::stoi(said[1]), 25);
  EXPECT_LE(std::stoi(said[1]), 30);
  EXPECT_NE(received.find("(*** Inactivity time-out ***)\r\n", warning), std::string::npos) << received;
  EXPECT_EQ(ReadFile(Directory / "NAMES.DAT"), namesBefore) << "nothing of the call is saved";
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalAnswers,
                         ::testing::Values(Answering{"Whole", false}, Answering{"SplitAfterTheEscape", true}),
                         [](const auto& p) { return std::string(p.param.Name); });

// The minutes the status line shows: the number before the colon of its last field.
int StatusMinutes(const PtyTerminal& local) {
  const std::string status = local.Row(24);
  const std::size_t colon = status.rfind(':');
  if (colon == std::string::npos) return -1;
  const std::size_t start = status.find_last_of(' ', colon) + 1;
  return std::stoi(status.substr(start, colon - start));
}

// DOOR.SYS with 40000 minutes and DOOR32.SYS with 2000000, MAXTIME above both: the
// caller has 32767 minutes, the sysop's Up key adds none and does not end the call.
TEST_F(CallersTime, UnlimitedTimeOfTheBbsPlaysAs32767MinutesWithTheSysopsUpKey) {
  const struct {
    const char* Type;
    const char* File;
    std::string Content;
  } cases[] = {
      {"DOORSYS", "DOOR.SYS", DoorSys("19200", "10", "JOHN SMITH", "40000")},
      {"DOOR32", "DOOR32.SYS", Door32Sys("2", "-1", "2000000", "1", "\r\n")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.File);
    InstallGameWithConfig(Directory,
                          std::string("BBSTYPE ") + c.Type + "\r\nBBSNAME Test Board\r\nMAXTIME 65535\r\n");
    WriteFile(Directory / c.File, c.Content);
    const int port = TelnetCaller::FreePort();
    ASSERT_GT(port, 0);
    PtyTerminal local(25, 80);
    ASSERT_TRUE(local.Start({ASTROLUX_BINARY, "--com1=listen:127.0.0.1:" + std::to_string(port)}, Directory));
    ASSERT_TRUE(local.WaitFor([&] { return local.ScreenText().find("Waiting for a telnet caller") != std::string::npos; }))
        << local.ScreenText();
    EXPECT_NE(local.ScreenText().find("   Time left: 32767"), std::string::npos) << local.ScreenText();
    TelnetCaller telnet;
    ASSERT_TRUE(telnet.Connect(port)) << local.ScreenText();
    PtyTerminal& caller = telnet.Screen();
    ASSERT_TRUE(caller.WaitForPrompt(" Press a Key ... ")) << caller.ScreenText();
    ASSERT_TRUE(local.WaitForPrompt(" Press a Key ... ")) << local.ScreenText();
    EXPECT_EQ(StatusMinutes(local), 32766) << local.Row(24);
    local.SendKeys("\x1b[A");  // the sysop's Up key
    caller.SendKeys(" ");
    ASSERT_TRUE(caller.WaitForPrompt(" --> ")) << caller.ScreenText();
    ASSERT_TRUE(local.WaitForPrompt(" --> ")) << local.ScreenText();
    EXPECT_EQ(StatusMinutes(local), 32766) << local.Row(24);
    ASSERT_NO_FATAL_FAILURE(QuitAtTheBaseMenu(caller, local));
    EXPECT_EQ(caller.ScreenText().find("Time limit exceeded"), std::string::npos) << caller.ScreenText();
  }
}

}  // namespace
