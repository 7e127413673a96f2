#pragma once
// The sysop's tools for the nodes of a game directory, run instead of a call and before any
// set-up: --nodes lists the running nodes, --watch=N shows node N's local screen live, status
// line included, and types the sysop's keys on its local keyboard.

#include <string>
#include <vector>

// Whether the command line asks for one of the tools.
bool NodeToolAsked(const std::vector<std::string>& arguments);
// The program entry for the tools; ends the program with the tool's exit code.
void RunNodeTool();
