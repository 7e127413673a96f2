// The program entry: the game runs as one whole program on the host's platform; the sysop's
// node tools (--nodes, --watch=N) and the league's commands run instead of a call.

#include <string>
#include <vector>

#include "door/platform/node_monitor.h"
#include "door/platform/node_watch.h"
#include "door/platform/process.h"
#include "game/game_main.h"
#include "league/league_commands.h"
#include "league/league_screen.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  if (NodeToolAsked(arguments)) return ProgramRun(arguments, RunNodeTool);
  if (LeagueCommandAsked(arguments)) return ProgramRun(arguments, RunLeagueCommand);
  AllowNodeMonitor();
  UseLeagueMenuChoice();
  return ProgramRun(arguments, GameMain);
}
