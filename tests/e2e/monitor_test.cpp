// The sysop's monitor of a headless node, as a sysop uses it: the node is the built program
// with its caller on standard I/O (a pty, read with libvterm, is the caller's terminal, so
// the node has no local screen), and `astrolux --watch=N` runs in tmux, the sysop's own
// terminal. The monitor shows the node's local screen live, its keys act as the sysop's at
// the node's console, and the node plays on when it detaches.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "door/platform/node_monitor.h"
#include "tests/support/door_process.h"
#include "tests/support/door_run.h"
#include "tests/support/loopback_port.h"
#include "tests/support/pty_terminal.h"
#include "tests/support/tmux_session.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::vector<std::string> TextRows(const std::string& screen, std::size_t count) {
  std::vector<std::string> rows;
  std::istringstream in(screen);
  for (std::string row; rows.size() < count && std::getline(in, row);) {
    row.erase(row.find_last_not_of(' ') + 1);
    rows.push_back(row);
  }
  rows.resize(count);
  return rows;
}

// The rows above the node's status line: the caller's 24 rows as the monitor shows them.
bool SameScreen(PtyTerminal& caller, const Tmux& sysop) {
  return TextRows(caller.ScreenText(), 24) == TextRows(sysop.Screen(), 24);
}

struct MonitoredNode : TempDirectoryTest<> {
  MonitoredNode() : TempDirectoryTest("astrolux-monitor") {}
  PtyTerminal Caller{24, 80};
  Tmux Sysop;

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(TempDirectoryTest::SetUp());
    InstallGame(Directory, "", DoorSys("38400"));
    Caller.SpeakCp437();
    // A BBS caller's terminal clears its screen at a form feed, as the node's screen does.
    Caller.UseFilters(
        [](std::string_view in) {
          std::string out;
          for (const char c : in) out += c == '\f' ? std::string("\x1b[2J\x1b[H") : std::string(1, c);
          return out;
        },
        [](std::string_view keys) { return std::string(keys); });
  }
  bool StartNode() { return Caller.Start({ASTROLUX_BINARY, "/N3"}, Directory); }
  std::string Tool(const std::string& arguments) const {
    return CommandOutput("cd '" + Directory.string() + "' && '" + ASTROLUX_BINARY + "' " + arguments + " 2>&1");
  }
  void StartMonitor() {
    Sysop.Run("new-session -d -x 80 -y 26 -c '" + Directory.string() + "' -e TERM=xterm-256color -e LANG=C.UTF-8 '" +
              ASTROLUX_BINARY + " --watch=3; sleep 60'");
  }
};

TEST_F(MonitoredNode, ShowsTheNodeLiveChatsWithTheCallerAndDetachesWhileTheNodePlaysOn) {
  ASSERT_TRUE(StartNode());
  ASSERT_TRUE(Caller.WaitForPrompt(" Press a Key ... ")) << Caller.ScreenText();
  StartMonitor();
  // Within a second: the title and the node's status line, with the monitor's hint under it.
  EXPECT_TRUE(Until(Caller, [&] {
    const std::string screen = Sysop.Screen();
    return Holds(screen, "Astrolux #1  Frontier Sweeper") && Holds(screen, "JOHN SMITH") &&
           Holds(screen, "Node 3") && Holds(screen, "Ctrl-] detaches");
  }, 1s)) << Sysop.Screen();
  ASSERT_TRUE(Until(Caller, [&] { return SameScreen(Caller, Sysop); })) << Sysop.Screen();

  // Each screen the caller gets: the base menu after his key.
  Caller.SendKeys(" ");
  ASSERT_TRUE(Caller.WaitForPrompt(" --> ")) << Caller.ScreenText();
  ASSERT_TRUE(Until(Caller, [&] { return SameScreen(Caller, Sysop); }))
      << Caller.ScreenText() << "\n---\n" << Sysop.Screen();
  EXPECT_NE(Tool("--nodes").find("JOHN SMITH"), std::string::npos) << Tool("--nodes");
  EXPECT_NE(Tool("--nodes").find("base menu"), std::string::npos) << Tool("--nodes");

  // Alt-C from the monitor: the sysop's chat; what he types reaches the caller.
  Sysop.Keys("M-c");
  ASSERT_TRUE(Until(Caller, [&] { return Holds(Caller.ScreenText(), "Chat mode enabled. ESC exits."); }))
      << Caller.ScreenText();
  Sysop.Keys("'hello pilot'");
  ASSERT_TRUE(Until(Caller, [&] { return Holds(Caller.ScreenText(), "hello pilot"); })) << Caller.ScreenText();
  Caller.SendKeys("hi");
  ASSERT_TRUE(Until(Caller, [&] { return Holds(Sysop.Screen(), "hello pilothi"); })) << Sysop.Screen();
  Sysop.Keys("Escape");
  // The chat echoes its ESC as it ends (a left arrow on the local screen).
  ASSERT_TRUE(Until(Caller, [&] { return Holds(Sysop.Screen(), "hello pilothi\u2190"); })) << Sysop.Screen();

  // Alt-D from the monitor: refused on the monitor's hint line; no shell, the node plays on.
  Sysop.Keys("M-d");
  EXPECT_TRUE(Until(Caller, [&] { return Holds(Sysop.Screen(), "no shell from a monitor"); })) << Sysop.Screen();
  EXPECT_FALSE(Holds(Caller.ScreenText(), "Sysop dropping to Dos")) << Caller.ScreenText();

  // Detached, the monitor exits and the caller plays on to the end of his call.
  Sysop.Keys("C-]");
  ASSERT_TRUE(Until(Caller, [&] { return Holds(Sysop.Screen(), "Detached from node 3; it plays on."); }))
      << Sysop.Screen();
  Caller.SendKeys("Q");
  ASSERT_TRUE(Caller.WaitForPrompt(" List Pilot Rankings <Y/n> ")) << Caller.ScreenText();
  Caller.SendKeys("n");
  const auto status = Caller.WaitForExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  EXPECT_FALSE(fs::exists(Directory / NodeSocketName(3))) << "the socket goes with the node";
}

// Another user is refused (the folder is the node user's alone, and the node checks the
// peer's credentials besides); the node plays on undisturbed.
TEST_F(MonitoredNode, AnotherUserIsRefusedAndTheNodePlaysOn) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the monitor as another user";
  ASSERT_TRUE(StartNode());
  ASSERT_TRUE(Caller.WaitForPrompt(" Press a Key ... ")) << Caller.ScreenText();
  struct stat folder {}, socket {};
  ASSERT_EQ(stat((Directory / "nodes").c_str(), &folder), 0);
  ASSERT_EQ(stat((Directory / NodeSocketName(3)).c_str(), &socket), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  EXPECT_EQ(socket.st_mode & 0777, 0600u);

  const std::string game = Directory.string();
  const pid_t other = fork();
  if (other == 0) {
    if (chdir(game.c_str()) != 0 || setgid(65534) != 0 || setuid(65534) != 0) _exit(100);
    execl(ASTROLUX_BINARY, ASTROLUX_BINARY, "--watch=3", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(other, &status, 0), other);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;

  Caller.SendKeys(" ");
  EXPECT_TRUE(Caller.WaitForPrompt(" --> ")) << Caller.ScreenText();
}

// A node killed outright leaves its socket; nothing answers on it, so --nodes leaves it out,
// and the next node of that number replaces it.
TEST_F(MonitoredNode, ASocketLeftByAKilledNodeIsReplacedByTheNextNode) {
  ASSERT_TRUE(StartNode());
  ASSERT_TRUE(Caller.WaitForPrompt(" Press a Key ... ")) << Caller.ScreenText();
  kill(Caller.ProcessId(), SIGKILL);
  EXPECT_TRUE(Caller.WaitForExit().has_value());
  EXPECT_TRUE(fs::exists(Directory / NodeSocketName(3)));
  EXPECT_NE(Tool("--nodes").find("No node is running in this game directory."), std::string::npos)
      << Tool("--nodes");

  PtyTerminal next(24, 80);
  next.SpeakCp437();
  ASSERT_TRUE(next.Start({ASTROLUX_BINARY, "/N3"}, Directory));
  ASSERT_TRUE(next.WaitForPrompt(" Press a Key ... ")) << next.ScreenText();
  const std::string listed = Tool("--nodes");
  EXPECT_NE(listed.find("   3  JOHN SMITH"), std::string::npos) << listed;
  EXPECT_NE(listed.find("stdio"), std::string::npos) << listed;
}

// The node's own reason for ending reaches its monitor, the last-pilot refusal as much as
// the door's ends.
TEST_F(MonitoredNode, AMonitorIsToldWhyTheNodeEnded) {
  WriteFile(Directory / "LASTPLYR.DAT", "JOHN SMITH\r\n");
  ASSERT_TRUE(StartNode());
  ASSERT_TRUE(Caller.WaitForPrompt(" Press a Key ... ")) << Caller.ScreenText();
  StartMonitor();
  ASSERT_TRUE(Until(Caller, [&] { return Holds(Sysop.Screen(), "Ctrl-] detaches"); })) << Sysop.Screen();
  Caller.SendKeys(" ");
  EXPECT_TRUE(Until(Caller, [&] { return Holds(Sysop.Screen(), "Node 3: YOU JUST PLAYED.  GIVE SOMEONE ELSE A CHANCE!"); }))
      << Sysop.Screen();
}

// A node on a listen: line whose caller has not come yet: --nodes lists it as waiting, and a
// monitor shows its screen, where it says where it waits.
TEST_F(MonitoredNode, ANodeWaitingForItsTelnetCallerIsListedAsWaitingAndCanBeWatched) {
  const int port = FreeLoopbackPort();
  ASSERT_GT(port, 0);
  DoorLaunch launch;
  launch.Command = {ASTROLUX_BINARY, "/N3", "--com1=listen:127.0.0.1:" + std::to_string(port)};
  launch.Directory = Directory;
  const pid_t node = StartDoor(launch);
  ASSERT_GT(node, 0);
  const auto within = [](auto seen) {
    for (int tries = 0; tries < 200; ++tries, std::this_thread::sleep_for(50ms)) {
      if (seen()) return true;
    }
    return false;
  };
  ASSERT_TRUE(within([&] { return fs::exists(Directory / NodeSocketName(3)); }));
  // Asked once the node publishes: a node that serves no monitor while it waits is left out.
  const std::string listed = Tool("--nodes");
  EXPECT_NE(listed.find("waiting"), std::string::npos) << listed;
  EXPECT_NE(listed.find("   3  JOHN SMITH"), std::string::npos) << listed;
  EXPECT_NE(listed.find("listen"), std::string::npos) << listed;
  StartMonitor();
  EXPECT_TRUE(within([&] {
    const std::string screen = Sysop.Screen();
    return Holds(screen, "Waiting for a telnet caller on 127.0.0.1:" + std::to_string(port)) &&
           Holds(screen, "Ctrl-] detaches");
  })) << Sysop.Screen();
  kill(node, SIGTERM);
  EXPECT_TRUE(WaitForDoor(node, 10s).Ended);
  EXPECT_TRUE(within([&] { return Holds(Sysop.Screen(), "Node 3: "); })) << Sysop.Screen();
}

}  // namespace

// Who may watch.
TEST(MonitorRules, OnlyTheNodesUserOrRootMayWatch) {
  EXPECT_TRUE(MonitorPeerAllowed(1000, 1000));
  EXPECT_TRUE(MonitorPeerAllowed(0, 1000));
  EXPECT_FALSE(MonitorPeerAllowed(1001, 1000));
  EXPECT_FALSE(MonitorPeerAllowed(65534, 0));
}
