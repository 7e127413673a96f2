#pragma once
// The program's usage for a sysop at a Linux shell: what --help (or -h) prints.

#include <string>
#include <string_view>
#include <vector>

// Whether a parameter asks for the usage.
bool UsageAsked();
// The usage text: the switches, the lines a port can stand on and where the README tells more.
std::string_view UsageText();
// The command line's parameters that start with "--" and are no switch the usage lists
// ("--comm1=" for "--com1="), each as given ("--NAME=" for one with a value): the door
// ignores them, and --check names them.
std::vector<std::string> UnknownSwitches();
// Prints the usage on standard output and ends the program with exit code 0. Needs no
// terminal and no configuration file: a sysop asks before anything is set up.
[[noreturn]] void PrintUsage();
