#pragma once
// The league's commands, as a BBS's timed event runs them in the game directory, with no
// caller and no drop file: --league-keygen=FILE, --league-export (a member),
// --league-merge (the hub), --league-import (a member), and --bulletin=FILE --league.
// Each holds the league's lock, so two runs at once take turns, and reads the pilot files
// under the nodes' lock, so it may run while nodes play.

#include <string>
#include <vector>

bool LeagueCommandAsked(const std::vector<std::string>& arguments);
// Runs the command the parameters name and ends the program: 0 when it did its work (a
// refused packet is logged and moved aside, and the run goes on), 1 when it could not.
void RunLeagueCommand();
