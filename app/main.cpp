// The program entry: the game runs as one whole program on the host's platform; the sysop's
// node tools (--nodes, --watch=N) and the league's commands run instead of a call. Whatever it
// runs, a program started as root in another user's game directory becomes that user first,
// before it opens anything.

#include <cstdio>
#include <string>
#include <vector>

#include "door/platform/directory_owner.h"
#include "door/platform/node_monitor.h"
#include "door/platform/node_watch.h"
#include "door/platform/process.h"
#include "game/game_main.h"
#include "league/league_commands.h"
#include "league/league_screen.h"

int main(int argc, char** argv) {
  const OwnerSwitch owner = BecomeGameDirectoryOwner();
  if (!owner.Failure.empty()) {
    std::fprintf(stderr, "%s\n", owner.Failure.c_str());
    return 0;  // a set-up error: BBS programs may act on a door's exit code
  }
  std::vector<std::string> arguments(argv + 1, argv + argc);
  if (NodeToolAsked(arguments)) return ProgramRun(arguments, RunNodeTool);
  if (LeagueCommandAsked(arguments)) return ProgramRun(arguments, RunLeagueCommand);
  AllowNodeMonitor();
  UseLeagueMenuChoice();
  return ProgramRun(arguments, GameMain);
}
