// What others put where a node's monitor lives. The node runs in a game directory another
// user can write (a folder the BBS shares, say), as root where the tests run as root, and
// that user (nobody, through setpriv; the tests' own user where they do not run as root)
// plants a link, a file or a folder of his own named
// nodes: the node changes nothing of it, removes nothing but a socket, has no monitor, says
// so, and the call plays on. And a listener no node of ours holds, or one that sends what no
// node sends, reaches the sysop's terminal with nothing that could act on it.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/headless_node.h"
#include "tests/support/monitor_peer.h"
#include "tests/support/other_user.h"
#include "tests/support/tmux_session.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

bool RunningAsRoot() { return geteuid() == 0; }

// Runs a shell command (without single quotes) in the directory as the other user, or as the
// tests' own user when they do not run as root; true when it succeeded.
bool AsTheOtherUser(const OtherUser& other, const fs::path& directory, const std::string& command) {
  std::string line = "cd '" + directory.string() + "' &&";
  const std::vector<std::string> shell = {"sh", "-c", command};
  for (const std::string& word : RunningAsRoot() ? other.Running(shell) : shell) line += " '" + word + "'";
  return std::system(line.c_str()) == 0;
}

struct Entry {
  bool Exists = false;
  mode_t Mode = 0;  // type and permissions, as lstat gives them
  uid_t Owner = 0;
};

Entry Look(const fs::path& path) {
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0) return {};
  return {true, status.st_mode, status.st_uid};
}

struct PlantCase {
  const char* Name;
  bool NodesOfTheNodesUser;  // nodes/ is the node user's, left open to all (0777) by a sysop
  const char* Plant;         // what the other user does in the game directory
  const char* Note;          // the sysop is told
  bool NeedsAnotherUser;
};

class PlantedFolder : public HeadlessNode, public ::testing::WithParamInterface<PlantCase> {
 protected:
  PlantedFolder() : HeadlessNode("astrolux-planted") {}
};

TEST_P(PlantedFolder, IsLeftAsItIsAndTheCallPlaysOnWithoutAMonitor) {
  const PlantCase& c = GetParam();
  const OtherUser other = Nobody();
  if (c.NeedsAnotherUser && !other.Missing.empty()) GTEST_SKIP() << other.Missing;
  if (RunningAsRoot() && !other.Missing.empty()) GTEST_SKIP() << other.Missing;
  // A folder of the node's user that the link points at, with a file under the socket's name.
  const fs::path victim = Directory / "victim";
  fs::create_directory(victim);
  WriteFile(victim / "3.sock", "the node user's own file");
  fs::permissions(victim, fs::perms(0755));
  fs::permissions(Directory, fs::perms(0755));
  fs::permissions(Game, fs::perms(0777));
  if (c.NodesOfTheNodesUser) {
    fs::create_directory(Game / "nodes");
    fs::permissions(Game / "nodes", fs::perms(0777));
  }
  ASSERT_TRUE(AsTheOtherUser(other, Game, c.Plant)) << c.Plant;
  const Entry nodes = Look(Game / "nodes"), socket = Look(Socket());

  ASSERT_NO_FATAL_FAILURE(StartNode());
  EXPECT_NE(Errors().find(std::string("No monitor for this node: ") + c.Note), std::string::npos) << Errors();
  ExpectTheCallerAnswered();

  // Nothing the other user planted changed, and the folder it points at is as it was.
  const Entry nodesAfter = Look(Game / "nodes"), socketAfter = Look(Socket());
  EXPECT_EQ(nodesAfter.Mode, c.NodesOfTheNodesUser ? (S_IFDIR | 0700) : nodes.Mode) << std::oct << nodesAfter.Mode;
  EXPECT_EQ(socketAfter.Exists, socket.Exists);
  EXPECT_EQ(socketAfter.Mode, socket.Mode) << std::oct << socketAfter.Mode;
  EXPECT_EQ(Look(victim).Mode, S_IFDIR | 0755u);
  EXPECT_EQ(ReadFile(victim / "3.sock"), "the node user's own file");
  EXPECT_FALSE(MonitorPeer().Connect(Socket(), 200ms)) << "a monitor was served";
  ExpectTheNodeEndsWhenTheCallerHangsUp();
}

INSTANTIATE_TEST_SUITE_P(
    ByAnotherUser, PlantedFolder,
    ::testing::Values(PlantCase{"LinkToAFolder", false, "ln -s ../victim nodes", "nodes is a link or a file", false},
                      PlantCase{"File", false, "touch nodes && chmod 644 nodes", "nodes is a link or a file", false},
                      PlantCase{"FolderOfItsOwn", false, "mkdir nodes && chmod 777 nodes",
                                "the folder nodes/ belongs to another user", true},
                      PlantCase{"LinkAsTheSocket", true, "ln -s ../../victim/3.sock nodes/3.sock",
                                "nodes/3.sock is there and is no socket", false},
                      PlantCase{"FileAsTheSocket", true, "echo planted > nodes/3.sock",
                                "nodes/3.sock is there and is no socket", false}),
    [](const auto& c) { return std::string(c.param.Name); });

// A listener in a node's place, as a test writes one: the hello and, once asked to watch,
// the end text it is given, to every monitor or lister that connects.
class PlantedListener {
 public:
  PlantedListener(const fs::path& path, std::string hello, std::string ended)
      : Hello(MonitorFrame(FrameKind::Hello, hello)), Ended(MonitorFrame(FrameKind::Ended, ended)) {
    Fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    Listening = bind(Fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(Fd, 4) == 0;
    if (Listening) Thread = std::thread([this] { Serve(); });
  }
  ~PlantedListener() {
    Stop = true;
    shutdown(Fd, SHUT_RDWR);
    if (Thread.joinable()) Thread.join();
    close(Fd);
  }
  PlantedListener(const PlantedListener&) = delete;
  PlantedListener& operator=(const PlantedListener&) = delete;
  bool Listening = false;

 private:
  void Serve() {
    while (!Stop) {
      const int peer = accept(Fd, nullptr, nullptr);
      if (peer < 0) return;
      send(peer, Hello.data(), Hello.size(), MSG_NOSIGNAL);
      char watch[5];
      if (recv(peer, watch, sizeof watch, MSG_WAITALL) == sizeof watch) send(peer, Ended.data(), Ended.size(), MSG_NOSIGNAL);
      close(peer);
    }
  }
  std::string Hello, Ended;
  int Fd = -1;
  std::atomic<bool> Stop{false};
  std::thread Thread;
};

// What a planted node sends to try the sysop's terminal: a title (OSC), a bell, a clear, and
// a CSI in its 8-bit form.
const std::string Hostile = "\x1b]0;owned\x07" "\x1b[2J" "\x9b" "31m";
constexpr std::string_view Shown = "?]0;owned??[2J?31m";

bool HasControls(std::string_view text) {
  return text.find_first_of(std::string("\x1b\x07\x9b", 3)) != std::string_view::npos;
}

class WatchingAPlantedSocket : public HeadlessNode {
 protected:
  WatchingAPlantedSocket() : HeadlessNode("astrolux-listener") {}
  std::string Tool(const std::string& arguments) const {
    return CommandOutput("cd '" + Game.string() + "' && '" + ASTROLUX_BINARY + "' " + arguments + " 2>&1");
  }
};

// A listener of the sysop's own user sends what no node sends: the node list and the end of
// the watch show it as printable characters only.
TEST_F(WatchingAPlantedSocket, TextFromTheNodeIsShownOnlyAsPrintableCharacters) {
  fs::create_directory(Game / "nodes");
  PlantedListener planted(Socket(), "node=3\ncaller=" + Hostile + "\nminutes=9\nplace=x\nline=stdio\n",
                          "Ended " + Hostile + "\n");
  ASSERT_TRUE(planted.Listening);

  const std::string listed = Tool("--nodes");
  EXPECT_NE(listed.find(Shown), std::string::npos) << listed;
  EXPECT_FALSE(HasControls(listed)) << listed;

  PtyTerminal sysop(26, 80);
  ASSERT_TRUE(sysop.Start({ASTROLUX_BINARY, "--watch=3"}, Game));
  const auto status = sysop.WaitForExit(10s);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
  // What the monitor prints once it has given the terminal back.
  const std::string& bytes = sysop.BytesReceived();
  const std::size_t end = bytes.rfind("Node 3: ");
  ASSERT_NE(end, std::string::npos) << bytes;
  EXPECT_EQ(bytes.substr(end, 8 + 6 + Shown.size()), "Node 3: Ended " + std::string(Shown));
  EXPECT_FALSE(HasControls(std::string_view(bytes).substr(end))) << bytes.substr(end);
}

// A listener of another user in the node's place (anyone may put one where a folder lets
// him): the monitor and the node list take nothing from it.
TEST_F(WatchingAPlantedSocket, AListenerOfAnotherUserIsNoNode) {
  const OtherUser other = Nobody();
  if (!other.Missing.empty()) GTEST_SKIP() << other.Missing;
  fs::permissions(Directory, fs::perms(0755));
  fs::create_directory(Game / "nodes");
  fs::permissions(Game / "nodes", fs::perms(0777));
  struct Reaped {
    pid_t Pid;
    ~Reaped() {
      if (Pid <= 0) return;
      kill(Pid, SIGKILL);
      waitpid(Pid, nullptr, 0);
    }
  };
  const pid_t listenerProcess = fork();
  if (listenerProcess == 0) {
    if (setgid(other.Group) != 0 || setuid(other.User) != 0) _exit(100);
    PlantedListener planted(Socket(), "node=3\ncaller=" + Hostile + "\n", Hostile);
    if (!planted.Listening) _exit(101);
    pause();
    _exit(0);
  }
  const Reaped listener{listenerProcess};
  ASSERT_GT(listenerProcess, 0);
  const auto end = std::chrono::steady_clock::now() + 10s;
  while (!fs::exists(Socket()) && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(20ms);
  ASSERT_EQ(Look(Socket()).Owner, other.User);

  PtyTerminal sysop(26, 80);
  ASSERT_TRUE(sysop.Start({ASTROLUX_BINARY, "--watch=3"}, Game));
  const auto status = sysop.WaitForExit(10s);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
  EXPECT_NE(sysop.ScreenText().find("is held by another user"), std::string::npos) << sysop.ScreenText();
  EXPECT_FALSE(HasControls(sysop.BytesReceived())) << sysop.BytesReceived();
  EXPECT_NE(Tool("--nodes").find("No node is running in this game directory."), std::string::npos) << Tool("--nodes");
}

// A listener in a node's place that never accepts (a node that hangs, or one planted):
// once its queue is full a connect would wait for ever. The node list leaves it out, the
// monitor says it does not answer, and a node starting on that number takes it as held.
TEST_F(WatchingAPlantedSocket, AListenerThatNeverAcceptsHoldsNoTool) {
  fs::create_directory(Game / "nodes");
  const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, Socket().c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 0), 0);
  std::vector<int> queued;
  for (int tries = 0; tries < 16; ++tries) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(fd);
      break;
    }
    queued.push_back(fd);
  }
  ASSERT_FALSE(queued.empty());
  ASSERT_LT(queued.size(), 16u) << "the listener's queue never filled";

  const std::string listed = Tool("--nodes; echo \"exit $?\"");
  EXPECT_NE(listed.find("No node is running in this game directory.\nexit 0"), std::string::npos) << listed;

  PtyTerminal sysop(26, 80);
  ASSERT_TRUE(sysop.Start({ASTROLUX_BINARY, "--watch=3"}, Game));
  const auto status = sysop.WaitForExit(20s);
  ASSERT_TRUE(status.has_value()) << "the monitor waits for a node that never accepts";
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << *status;
  EXPECT_NE(sysop.ScreenText().find("Node 3 does not answer"), std::string::npos) << sysop.ScreenText();

  ASSERT_NO_FATAL_FAILURE(StartNode());
  EXPECT_NE(Errors().find("another running node publishes"), std::string::npos) << Errors();
  ExpectTheNodeEndsWhenTheCallerHangsUp();
  for (const int fd : queued) close(fd);
  close(listener);
}

}  // namespace
