#pragma once
// Showing a screen file to the caller and on the local screen: the richest variant the
// caller's terminal can show, its bytes sent unchanged, long plain files paged, and the
// display paused or aborted by the caller's or the sysop's control keys.

#include <array>
#include <string_view>

#include "base/bounded_string.h"

constexpr int DisplayLevelCount = 5;
// The extension tried for each graphics level; levels 1 and 0 try the bare name.
extern const std::array<std::string_view, DisplayLevelCount> DisplayExtensions;

// Shows the file of that name: a name without a dot gets the extension of the caller's level,
// falling back level by level. A missing file is reported to the caller and the screen.
void DisplayFile(const Text255& name);
