// A busy board: fifty nodes in one game directory at once, each the built program with no
// local terminal, waiting for its own telnet caller on its own port. Every caller plays a
// whole game with fights and quits, and asks for the rankings at the end. Afterwards every
// pilot is on file exactly once, with the score that pilot's game ended with.
// The line "load: ..." gives the processor time all the nodes took and the slowest game.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/door_run.h"
#include "tests/support/door_process.h"
#include "tests/support/load_board.h"

namespace fs = std::filesystem;

namespace {

constexpr int NodeCount = 50;

// Fifty different names, as the drop file delivers them: upper case, first and last.
std::vector<std::string> PilotNames() {
  const std::vector<std::string> first = {"ADA", "BEA", "CY", "DEE", "EVE",
                                          "FAY", "GUS", "HAL", "IVY", "JO"};
  const std::vector<std::string> last = {"NORTH", "SOUTH", "EAST", "WEST", "MIDDLE"};
  return FirstAndLastNames(first, last);
}

TEST(Load, FiftyNodesAtOnceKeepEveryPilotOnFileOnceWithTheScoreTheGameEndedWith) {
  const fs::path game = NewTempDirectory("astrolux-load");
  ASSERT_FALSE(game.empty());
  InstallGameWithConfig(game, "BBSTYPE DOORSYS\r\nBBSNAME Test Board\r\n");

  const std::vector<std::string> pilots = PilotNames();
  const std::vector<int> ports = DistinctFreePorts(NodeCount);
  std::vector<BoardNode> nodes;
  for (int n = 1; n <= NodeCount; ++n) {
    const std::string& pilot = pilots[static_cast<std::size_t>(n - 1)];
    nodes.push_back({n, pilot, MakeNodeDirectory(game, n, pilot), ports[static_cast<std::size_t>(n - 1)]});
  }

  std::vector<BoardNodeResult> results(nodes.size());
  std::vector<std::thread> callers;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    callers.emplace_back([&, i] { PlayBoardNode(game, nodes[i], results[i]); });
  }
  for (std::thread& caller : callers) caller.join();

  double cpu = 0, slowest = 0;
  int won = 0, lost = 0;
  std::map<std::string, int> ranked;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const BoardNodeResult& result = results[i];
    const std::string& pilot = nodes[i].Pilot;
    cpu += result.End.CpuSeconds;
    slowest = std::max(slowest, result.Game.count());
    won += result.FightWon ? 1 : 0;
    lost += result.Lost ? 1 : 0;
    EXPECT_TRUE(result.Connected) << pilot << " found no door on port " << nodes[i].Port;
    EXPECT_TRUE(result.End.ExitedWith(0))
        << pilot << ": ended " << result.End.Ended << ", status " << result.End.Status << "\n"
        << ReadFile(nodes[i].Directory / "stderr.txt") << result.LastScreen;
    EXPECT_GE(result.RankedScore, 0) << pilot << " never saw the rankings:\n" << result.LastScreen;
    ranked[pilot] = result.RankedScore;
  }
  std::printf("load: %d nodes, total CPU %.1f s, slowest game %.1f s (%d won a fight, %d lost)\n",
              NodeCount, cpu, slowest, won, lost);

  const FiledRoster filed = ReadFiledRoster(game);
  EXPECT_EQ(filed.Fault, "");
  EXPECT_EQ(filed.Pilots, ranked);

  std::error_code ignored;
  fs::remove_all(game, ignored);
}

}  // namespace
