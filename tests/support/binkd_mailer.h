#pragma once
// A real binkd mailer for a board of a TestLeague: its configuration in the board's folder
// (its outbound and secure inbound those of LEAGUE.CFG, a free loopback port, a log), the
// hub's binkd started as a server and stopped by its process id, and a member's poll of the
// hub, run to its end. binkd's exit code says nothing of a session (it is 0 after a refused
// password too), so tests look at the files.

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/door_process.h"
#include "tests/support/league_boards.h"
#include "tests/support/loopback_port.h"

inline std::string BinkdProgram() {
  for (const char* path : {"/usr/sbin/binkd", "/usr/bin/binkd"}) {
    if (std::filesystem::exists(path)) return path;
  }
  return {};
}

// The session password between the hub and a member.
inline std::string PasswordFor(const LeagueBoard& member) { return "pw-" + member.Label; }

class BinkdMailer {
 public:
  BinkdMailer(const LeagueBoard& board, int port) : Board(board), Port(port) {}
  ~BinkdMailer() { Stop(); }
  BinkdMailer(const BinkdMailer&) = delete;
  BinkdMailer& operator=(const BinkdMailer&) = delete;

  const LeagueBoard& Board;
  int Port;
  std::filesystem::path Config() const { return Board.Root / "binkd.conf"; }
  std::filesystem::path LogFile() const { return Board.Root / "binkd.log"; }

  // `nodes`: the node lines (other boards' addresses, where to call them, passwords).
  void Configure(const std::string& nodes) const {
    const std::filesystem::path r = Board.Root;
    std::filesystem::create_directories(r / "inbound-unsecure");
    std::filesystem::create_directories(r / "inbound-temp");
    WriteFile(Config(),
              "domain league " + Board.Outbound.string() + " " + std::to_string(Board.Address.Zone) + "\n"
              "address " + Board.AddressText() + "@league\n"
              "sysname \"" + Board.Name + "\"\nsysop \"Sysop\"\nlocation \"Loopback\"\nnodeinfo 115200,TCP,BINKP\n"
              "iport " + std::to_string(Port) + "\nbindaddr 127.0.0.1\n"
              "log " + LogFile().string() + "\nloglevel 4\nconlog 0\n"
              "inbound " + Board.Inbound.string() + "\ninbound-nonsecure " + (r / "inbound-unsecure").string() + "\n"
              "temp-inbound " + (r / "inbound-temp").string() + "\npid-file " + (r / "binkd.pid").string() + "\n"
              "send-if-pwd\ntry 10\nhold 1\n" + nodes);
  }

  // The hub's server: started in the foreground of its own process, waiting on its port.
  bool Serve() {
    DoorLaunch launch;
    launch.Command = {BinkdProgram(), "-s", Config().string()};
    launch.Directory = Board.Root;
    launch.ErrorFile = Board.Root / "binkd-server.err";
    server_ = StartDoor(launch);
    if (server_ <= 0) return false;
    const int fd = ConnectToLoopback(Port, std::chrono::seconds(10));  // listening now
    if (fd < 0) return false;
    ::close(fd);
    return true;
  }
  void Stop() {
    if (server_ <= 0) return;
    ::kill(server_, SIGTERM);
    if (!WaitForDoor(server_, std::chrono::seconds(10)).Ended) KillDoor(server_);
    server_ = -1;
  }

  // One call to the hub, to the end of its session; true when binkd ended in time.
  bool Poll(const LeagueBoard& hub) const {
    DoorLaunch launch;
    launch.Command = {BinkdProgram(), "-p", "-P", hub.AddressText() + "@league", Config().string()};
    launch.Directory = Board.Root;
    launch.ErrorFile = Board.Root / "binkd-poll.err";
    return WaitForDoor(StartDoor(launch), std::chrono::seconds(60)).Ended;
  }

 private:
  pid_t server_ = -1;
};

// The mailers of a whole league on free loopback ports: the hub answers every member with
// its password, and each member calls the hub (with `wrongPassword`, that member's is wrong).
struct LeagueMailers {
  explicit LeagueMailers(TestLeague& league) {
    Hub = std::make_unique<BinkdMailer>(league.Hub, FreeLoopbackPort());
    std::string hubNodes;
    for (const LeagueBoard& m : league.Members) {
      hubNodes += "node " + m.AddressText() + "@league - " + PasswordFor(m) + "\n";
      Members.push_back(std::make_unique<BinkdMailer>(m, FreeLoopbackPort()));
    }
    Hub->Configure(hubNodes);
    for (std::size_t i = 0; i < league.Members.size(); ++i) SetPassword(league, i, PasswordFor(league.Members[i]));
  }
  void SetPassword(TestLeague& league, std::size_t member, const std::string& password) const {
    Members[member]->Configure("node " + league.Hub.AddressText() + "@league 127.0.0.1:" + std::to_string(Hub->Port) + " " +
                               password + "\n");
  }
  std::unique_ptr<BinkdMailer> Hub;
  std::vector<std::unique_ptr<BinkdMailer>> Members;
};
