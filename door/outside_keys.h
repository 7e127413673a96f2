#pragma once
// The sysop keys that reach outside the game (the shell, the caller's minutes) and whether
// the one pressed may act. On Linux the console of a session that a drop file made local
// may be the caller's own pty: there these keys need SYSOPSHELL in DOOR.CFG. A monitor of a
// headless node is the sysop's (its user was checked), but a shell would start on the
// node's side, out of his reach: the shell key is refused to it.

#include <cstdint>

#include "door/platform/keyboard.h"

// False when the extended key (by scan code) reaches outside the game and its source may
// not use it in this session; every other key is allowed.
bool OutsideKeyAllowed(std::uint8_t scanCode, KeySource source);

// The note for a key that was not allowed, where its source sees it: the local screen, or
// the monitor's own hint line.
void RefuseOutsideKey(KeySource source);
