#pragma once
// The DOOR32.SYS drop file that the Linux BBS programs write for native doors: 11 lines,
// among them the caller's line as a handle the door checks before it believes it.

#include "setup/setup_text.h"

// Prints its opening message, reads DOOR32.SYS in DropPath (one that cannot be opened stops
// the door), fills the caller fields, and takes the handle of line 2 as the caller's line
// when it is a connected socket of this process.
void LoadDoor32Sys();

// Fills the caller fields from the lines of the file. Every call is remote, whatever line 1
// says: the writers disagree on it, and a local call has no drop file of this kind.
void ReadDoor32Sys(const TextLines& text);
// The handle of line 2 (-1 when it reads as none).
int Door32Handle(const TextLines& text);
