#pragma once
// The program's usage for a sysop at a Linux shell: what --help (or -h) prints.

#include <string>
#include <string_view>
#include <vector>

// Whether a parameter asks for the usage.
bool UsageAsked();
// The usage text: the switches, the lines a port can stand on and where the README tells more.
std::string_view UsageText();
// Prints the usage on standard output and ends the program with exit code 0. Needs no
// terminal and no configuration file: a sysop asks before anything is set up.
[[noreturn]] void PrintUsage();

// Whether a parameter is a switch the usage lists: --NAME or --NAME=VALUE, NAME as the usage
// spells it (case counts, as it does where the switches are read), --comN= for N from 1 to 4.
// A parameter that does not start with "--" is no switch and gives false.
bool KnownSwitch(std::string_view parameter);
// The command line's switches that the usage does not list, each as --NAME without its value
// (a mistyped switch may carry anything, even a password), in the command line's order.
std::vector<std::string> UnknownSwitches();
// Names each of them in the door log (event unknown_switch); the door goes on without them.
void LogUnknownSwitches();
