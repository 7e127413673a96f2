// A remote session over telnet without a BBS: the built program waits on a TCP port
// (--com1=listen:...), a caller connects with a telnet client and a code page 437 terminal,
// and the sysop watches the door's own screen in another terminal. Once with each driver.
// What the caller sees and what the sysop sees must be the same, cell by cell.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/door_run.h"
#include "tests/support/patrol_player.h"
#include "tests/support/pty_terminal.h"
#include "tests/support/screen_compare.h"
#include "tests/support/telnet_caller.h"

namespace fs = std::filesystem;

namespace {

class TelnetSession : public DriverGameTest {
 protected:
  TelnetSession() : DriverGameTest("astrolux-telnet", "19200", "Y") {}
};

TEST_P(TelnetSession, TheCallerSeesWhatTheSysopSeesPlaysAFightQuitsAndTheScoreIsSaved) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    Install();
    const int port = TelnetCaller::FreePort();
    ASSERT_GT(port, 0);
    PtyTerminal local(25, 80);
    ASSERT_TRUE(local.Start({ASTROLUX_BINARY, "--com1=listen:127.0.0.1:" + std::to_string(port)},
                            Directory));
    TelnetCaller telnet;
    ASSERT_TRUE(telnet.Connect(port)) << local.ScreenText();
    PtyTerminal& caller = telnet.Screen();

    ASSERT_TRUE(caller.WaitForPrompt(" Press a Key ... ")) << caller.ScreenText();
    ASSERT_TRUE(local.WaitForPrompt(" Press a Key ... ")) << local.ScreenText();
    EXPECT_EQ(Difference(caller, local, 24), "") << "the title screen\ncaller:\n"
                                                 << caller.ScreenText() << "\nlocal:\n"
                                                 << local.ScreenText();
    EXPECT_NE(local.Row(24).find("JOHN SMITH"), std::string::npos) << "the status line";

    PatrolPlayer player(caller);
    player.Watching = &local;  // the door must never wait on the sysop's terminal
    bool comparedPicture = false;
    while (player.Step()) {
      // The first sector prompt stands below the launch pictures, drawn by the door's ANSI.
      if (!comparedPicture && player.SectorsFlown == 1) {
        ASSERT_TRUE(local.WaitForPrompt(" Which Sector (0-Base) 1-100 > ")) << local.ScreenText();
        EXPECT_EQ(Difference(caller, local, 24), "") << "the launch\ncaller:\n"
                                                     << caller.ScreenText() << "\nlocal:\n"
                                                     << local.ScreenText();
        comparedPicture = true;
      }
    }
    player.Note(caller.ScreenText());
    const auto status = local.WaitForExit(std::chrono::seconds(20));
    ASSERT_TRUE(status.has_value()) << local.ScreenText();
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
    if (player.Lost) continue;

    EXPECT_TRUE(comparedPicture);
    ExpectFightWonAndScoreSaved(player, Directory);
    return;
  }
  FAIL() << "the pilot was lost in every one of ten games";
}

// A node may listen long before its caller comes: his 60 minutes start when he connects.
TEST_P(TelnetSession, TheCallersTimeStartsWhenHeConnects) {
  const int port = TelnetCaller::FreePort();
  ASSERT_GT(port, 0);
  PtyTerminal local(25, 80);
  ASSERT_TRUE(local.Start({ASTROLUX_BINARY, "--com1=listen:127.0.0.1:" + std::to_string(port)},
                          Directory));
  ASSERT_TRUE(local.WaitFor([&] { return local.ScreenText().find("Waiting for a telnet caller") != std::string::npos; }))
      << local.ScreenText();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(4);
  while (std::chrono::steady_clock::now() < until) local.ReadAvailable();  // the node waits
  TelnetCaller telnet;
  ASSERT_TRUE(telnet.Connect(port)) << local.ScreenText();
  ASSERT_TRUE(local.WaitForPrompt(" Press a Key ... ")) << local.ScreenText();
  // The status line ends with the minutes left and the seconds of the running minute.
  const std::string status = local.Row(24);
  const std::size_t colon = status.rfind(':');
  ASSERT_NE(colon, std::string::npos) << status;
  const std::size_t start = status.find_last_of(' ', colon) + 1;
  const int shown = std::stoi(status.substr(start, colon - start)) * 60 + std::stoi(status.substr(colon + 1));
  EXPECT_GE(shown, 60 * 60 - 2) << "the time the node waited was taken from the caller: " << status;
}

// The terminal is the sysop's once the drop file has named a port on another line: he sees
// the information screen and the note of a node that waits, drawn as the local screen.
TEST_P(TelnetSession, TheSysopSeesTheStartWhileTheNodeWaitsForItsCaller) {
  const int port = TelnetCaller::FreePort();
  ASSERT_GT(port, 0);
  PtyTerminal local(25, 80);
  const std::string address = "127.0.0.1:" + std::to_string(port);
  ASSERT_TRUE(local.Start({ASTROLUX_BINARY, "--com1=listen:" + address}, Directory));
  ASSERT_TRUE(local.WaitFor([&] {
    const std::string text = local.ScreenText();
    return local.AlternateScreen() && text.find("Current System Information") != std::string::npos &&
           text.find("Waiting for a telnet caller on " + address) != std::string::npos;
  })) << local.ScreenText();
  EXPECT_NE(local.ScreenText().find("        User: JOHN SMITH"), std::string::npos) << local.ScreenText();
}

// A BBS that accepted the caller itself hands the connection over as a descriptor.
TEST_P(TelnetSession, ABbsHandsTheDoorTheCallersTelnetConnection) {
  Install();
  const int port = TelnetCaller::FreePort();
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 1), 0);
  TelnetCaller telnet;
  ASSERT_TRUE(telnet.Connect(port));
  const int connection = accept(listener, nullptr, nullptr);  // inherited by the door
  close(listener);
  ASSERT_GE(connection, 0);

  PtyTerminal local(25, 80);
  const bool started = local.Start(
      {ASTROLUX_BINARY, "/N1", "--com1=telnet:" + std::to_string(connection)}, Directory);
  close(connection);
  ASSERT_TRUE(started);
  PtyTerminal& caller = telnet.Screen();
  ASSERT_TRUE(caller.WaitForPrompt(" Press a Key ... ")) << caller.ScreenText();
  caller.SendKeys(" ");
  ASSERT_TRUE(caller.WaitForPrompt(" --> ")) << caller.ScreenText();
  local.ReadAvailable();
  ASSERT_NO_FATAL_FAILURE(QuitAtTheBaseMenu(caller, local));
  EXPECT_EQ(ReadFile(Directory / "NAMES.DAT"), "JOHN SMITH\r\n");
}

INSTANTIATE_TEST_SUITE_P(BothDrivers, TelnetSession,
                         BothDrivers(), DriverName);

}  // namespace
