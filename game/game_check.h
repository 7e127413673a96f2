#pragma once
// astrolux --check: the door's set-up as a node with this command line would meet it
// (door/door_check.h), then the game's own files in the game directory: there, readable, in a
// directory this user may replace them in, the pilots they hold and what their reader would
// repair, the score files' lock tried without waiting, and the screen files. One line each on
// standard output, OK or what to fix; exit code 0 when a call would start, 1 otherwise.

// Whether the command line asks for the check.
bool CheckAsked();
[[noreturn]] void RunSetUpCheck();
