// The program entry: the game runs as one whole program on the host's platform.

#include <string>
#include <vector>

#include "door/platform/process.h"
#include "game/game_main.h"

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  return ProgramRun(arguments, GameMain);
}
