#pragma once
// A busy board's pieces: the pilots' names, a port for every node, each node's drop file
// and launch in one game directory, and its caller playing a whole game. The nodes listen on
// this test process's own loopback address (OwnLoopbackAddress): a port probed free on
// 127.0.0.1 may be probed by another test process too, and then a caller of one board
// plays a node of the other, each saving the other's games.

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/door_process.h"
#include "tests/support/door_run.h"
#include "tests/support/loopback_port.h"
#include "tests/support/patrol_player.h"
#include "tests/support/telnet_caller.h"

// Every first name with every last one, as the drop file delivers them (upper case, first
// and last): all first names with the first last name, then with the second, and so on.
inline std::vector<std::string> FirstAndLastNames(const std::vector<std::string>& first,
                                                  const std::vector<std::string>& last) {
  std::vector<std::string> names;
  for (const std::string& l : last) {
    for (const std::string& f : first) names.push_back(f + " " + l);
  }
  return names;
}

// The pilot files holding these pilots with these scores, in this order.
inline void WriteRosterFiles(const std::filesystem::path& game, const std::vector<std::string>& names,
                             const std::vector<int>& scores) {
  std::string nameLines, scoreLines;
  for (std::size_t i = 0; i < names.size(); ++i) {
    nameLines += names[i] + "\r\n";
    scoreLines += std::to_string(scores[i]) + "\r\n";
  }
  WriteFile(game / "NUM_NAME.DAT", std::to_string(names.size()) + "\r\n");
  WriteFile(game / "NAMES.DAT", nameLines);
  WriteFile(game / "SCORES.DAT", scoreLines);
}

// The pilots on file with their scores, and what is wrong with the files: a count other than
// the lines of names and of scores, a name filed twice (empty when nothing is).
struct FiledRoster {
  std::map<std::string, int> Pilots;
  std::string Fault;
};

inline FiledRoster ReadFiledRoster(const std::filesystem::path& game) {
  const std::vector<std::string> count = Lines(ReadFile(game / "NUM_NAME.DAT"));
  const std::vector<std::string> names = Lines(ReadFile(game / "NAMES.DAT"));
  const std::vector<std::string> scores = Lines(ReadFile(game / "SCORES.DAT"));
  FiledRoster filed;
  if (count != std::vector<std::string>{std::to_string(names.size())} || scores.size() != names.size()) {
    filed.Fault = "count " + (count.empty() ? std::string("none") : count[0]) + ", " + std::to_string(names.size()) +
                  " names, " + std::to_string(scores.size()) + " scores\n";
  }
  for (std::size_t i = 0; i < names.size() && i < scores.size(); ++i) {
    if (!filed.Pilots.emplace(names[i], std::atoi(scores[i].c_str())).second) filed.Fault += names[i] + " twice\n";
  }
  return filed;
}

// Ports free now on the board's address and all different, so that no two nodes listen on
// the same one.
inline std::vector<int> DistinctFreePorts(int count) {
  std::set<int> taken;
  std::vector<int> ports;
  while (static_cast<int>(ports.size()) < count) {
    const int port = FreeLoopbackPort(OwnLoopbackAddress());
    if (port > 0 && taken.insert(port).second) ports.push_back(port);
  }
  return ports;
}

// Makes node `number`'s directory below the game directory, with the DOOR.SYS of its pilot;
// gives the directory.
inline std::filesystem::path MakeNodeDirectory(const std::filesystem::path& game, int number,
                                               const std::string& pilot) {
  const std::filesystem::path directory = game / ("node" + std::to_string(number));
  std::filesystem::create_directory(directory);
  WriteFile(directory / "DOOR.SYS", DoorSys("38400", "Y", pilot));
  return directory;
}

// Node `number` as a BBS starts it: in the game directory, waiting for its telnet caller on
// `port` of the board's address, its drop file in its own directory and its standard error
// there too.
inline DoorLaunch NodeLaunch(const std::filesystem::path& game, int number, int port) {
  const std::filesystem::path directory = game / ("node" + std::to_string(number));
  DoorLaunch launch;
  launch.Command = {ASTROLUX_BINARY, "--com1=listen:" + OwnLoopbackHost() + ":" + std::to_string(port),
                    "/P" + directory.string(), "/N" + std::to_string(number)};
  launch.Directory = game;
  launch.ErrorFile = directory / "stderr.txt";
  return launch;
}

struct BoardNode {
  int Number = 0;
  std::string Pilot;
  std::filesystem::path Directory;  // holds its DOOR.SYS and the program's standard error
  int Port = 0;
};

struct BoardNodeResult {
  bool Connected = false;
  DoorEnd End;
  int RankedScore = -1;  // the pilot's score in the rankings at the end of his game
  bool FightWon = false, Lost = false;
  std::chrono::duration<double> Game{};
  std::string LastScreen;
};

// Starts the node and plays its caller's whole game with fights, the rankings at the end. When
// given, `atBaseMenu` runs once the pilot first stands at the base menu (his score read from
// the roster), and the game goes on when it returns.
inline void PlayBoardNode(const std::filesystem::path& game, const BoardNode& node, BoardNodeResult& result,
                          const std::function<void()>& atBaseMenu = {}) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t door = StartDoor(NodeLaunch(game, node.Number, node.Port));
  if (door < 0) return;
  {
    TelnetCaller caller;
    result.Connected = caller.Connect(node.Port, std::chrono::seconds(30), OwnLoopbackAddress());
    if (result.Connected) {
      PatrolPlayer player(caller.Screen());
      player.ListRankings = true;
      player.PilotName = node.Pilot;
      if (atBaseMenu) player.StopAt = " --> ";
      for (int steps = 0; steps < 3000;) {
        if (player.Step()) {
          ++steps;
        } else if (player.Stopped) {
          player.StopAt.clear();
          player.Stopped = false;
          atBaseMenu();
        } else {
          break;
        }
      }
      player.Note(caller.Screen().ScreenText());
      result.RankedScore = player.RankedScore;
      result.FightWon = player.FightWon;
      result.Lost = player.Lost;
      result.LastScreen = caller.Screen().ScreenText();
    }
  }
  result.End = WaitForDoor(door, std::chrono::seconds(60));
  result.Game = std::chrono::steady_clock::now() - start;
}
