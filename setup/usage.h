#pragma once
// The program's usage for a sysop at a Linux shell: what --help (or -h) prints.

#include <string_view>

// Whether a parameter asks for the usage.
bool UsageAsked();
// The usage text: the switches, the lines a port can stand on and where the README tells more.
std::string_view UsageText();
// Prints the usage on standard output and ends the program with exit code 0. Needs no
// terminal and no configuration file: a sysop asks before anything is set up.
[[noreturn]] void PrintUsage();
