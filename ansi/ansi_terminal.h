#pragma once
// The local ANSI terminal: shows the bytes of screen files on the local screen, so that the
// sysop sees what the caller sees.

#include <string_view>

void AnsiWrite(std::string_view text);
