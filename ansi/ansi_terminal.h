#pragma once
// The local ANSI terminal: interprets the escape sequences of screen files for the local
// screen, so that the sysop sees what the caller sees.

#include <string_view>

void AnsiStart();
void AnsiWrite(std::string_view text);
