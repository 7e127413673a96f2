#pragma once
// The sysop keys that reach outside the game (the shell, the caller's minutes) and whether
// the one pressed may act. On Linux the console of a session that a drop file made local
// may be the caller's own pty: there these keys need SYSOPSHELL in DOOR.CFG.

#include <cstdint>

// Where a key came from.
enum class KeySource : std::uint8_t {
  Console,  // the terminal the door was started on
};

// False when the extended key (by scan code) reaches outside the game and its source may
// not use it in this session; every other key is allowed.
bool OutsideKeyAllowed(std::uint8_t scanCode, KeySource source);

// The note on the local screen for a key that was not allowed.
void RefuseOutsideKey();
