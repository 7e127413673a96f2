// Several nodes of one BBS in one game directory at once: each copy of the built program
// serves its own caller on standard I/O, with its own drop file, and all of them read and
// write the shared pilot files. Whatever the order of their saves, every pilot must be on
// file once, with the score that pilot's game ended with.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/door_run.h"
#include "tests/support/patrol_player.h"
#include "tests/support/pty_terminal.h"

namespace fs = std::filesystem;

namespace {

// The defaults count as failures: a node that never starts keeps Ended false and both numbers at
// -1, which the checks for exit code 0 and a score of at least 0 reject.
struct NodeResult {
  bool Ended = false;
  int ExitCode = -1;
  int RankedScore = -1;
  std::string LastScreen;
};

// Runs on a thread of its own and reports only through result, leaving the checks to the test
// after the join.
void PlayNode(const fs::path& game, const fs::path& node, int number, const std::string& pilot,
              NodeResult& result) {
  PtyTerminal caller(24, 80);
  caller.SpeakCp437();
  // Number and directory are joined to their switches without a space: node 2 gets "/N2" and a
  // "/P" argument ending in "node2".
  const std::vector<std::string> argv = {ASTROLUX_BINARY, "/P" + node.string(),
                                         "/N" + std::to_string(number)};
  if (!caller.Start(argv, game)) return;
  PatrolPlayer player(caller);
  player.ListRankings = true;
  player.PilotName = pilot;
  for (int steps = 0; steps < 2000 && player.Step();) ++steps;
  player.Note(caller.ScreenText());
  // The screen is copied because the terminal ends with this function, while the failure messages
  // are written later.
  result.LastScreen = caller.ScreenText();
  result.RankedScore = player.RankedScore;
  const auto status = caller.WaitForExit(std::chrono::seconds(30));
  result.Ended = status.has_value() && WIFEXITED(*status);
  if (result.Ended) result.ExitCode = WEXITSTATUS(*status);
}

TEST(ManyNodes, FourCallersAtOnceLeaveEveryPilotOnFileWithTheirScore) {
  std::string pattern = (fs::temp_directory_path() / "astrolux-nodes-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path game = pattern;
  fs::copy(fs::path(ASTROLUX_SOURCE_DIR) / "data", game);
  std::ofstream(game / "DOOR.CFG", std::ios::binary) << "BBSTYPE DOORSYS\r\nBBSNAME Test Board\r\n";

  const std::vector<std::string> pilots = {"ADA NODEONE", "BEA NODETWO", "CY NODETHREE",
                                           "DEE NODEFOUR"};
  // Sized before the first thread starts and not resized afterwards, so the references handed out
  // stay valid. Each thread writes its own element, which needs no lock.
  std::vector<NodeResult> results(pilots.size());
  std::vector<std::thread> nodes;
  for (std::size_t i = 0; i < pilots.size(); ++i) {
    const fs::path node = game / ("node" + std::to_string(i + 1));
    fs::create_directory(node);
    // The temporary stream closes at the end of this statement, so the drop file is complete
    // before its node starts.
    std::ofstream(node / "DOOR.SYS", std::ios::binary) << DoorSys("2400", "Y", pilots[i]);
    // std::thread copies its arguments, so the loop's local path may go out of scope; std::ref is
    // needed for the result to reach the vector.
    nodes.emplace_back(PlayNode, game, node, static_cast<int>(i + 1), pilots[i], std::ref(results[i]));
  }
  for (std::thread& node : nodes) node.join();

  std::map<std::string, int> ranked;
  for (std::size_t i = 0; i < pilots.size(); ++i) {
    EXPECT_TRUE(results[i].Ended) << pilots[i] << ":\n" << results[i].LastScreen;
    EXPECT_EQ(results[i].ExitCode, 0) << pilots[i];
    EXPECT_GE(results[i].RankedScore, 0) << pilots[i] << " never saw the rankings:\n"
                                         << results[i].LastScreen;
    ranked[pilots[i]] = results[i].RankedScore;
  }
  const std::vector<std::string> names = Lines(ReadFile(game / "NAMES.DAT"));
  const std::vector<std::string> scores = Lines(ReadFile(game / "SCORES.DAT"));
  EXPECT_EQ(Lines(ReadFile(game / "NUM_NAME.DAT")), std::vector<std::string>{"4"});
  // The sizes must match before the loop below uses one index for both files.
  ASSERT_EQ(names.size(), pilots.size()) << ReadFile(game / "NAMES.DAT");
  ASSERT_EQ(scores.size(), pilots.size()) << ReadFile(game / "SCORES.DAT");
  // A pilot filed twice cannot hide here: four lines with one name repeated give three entries,
  // which differ from the four in ranked. The map also makes the order of the saves irrelevant.
  std::map<std::string, int> filed;
  for (std::size_t i = 0; i < names.size(); ++i) filed[names[i]] = std::stoi(scores[i]);
  EXPECT_EQ(filed, ranked);

  std::error_code ignored;
  fs::remove_all(game, ignored);
}

}  // namespace
