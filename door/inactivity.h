#pragma once
// The caller's inactivity (INACTIVITY n): minutes without a key from the caller or the sysop
// end the call, with a warning one minute before. Only what reaches the game as a key counts:
// a terminal's answers and the telnet line's own traffic never reach the key wait.

// A key has come: the count starts again and a warning given is cleared.
void NoteKey();
// At a key wait: the warning when it is due, the end at the limit.
void WatchInactivity();
// The limit is set and reached (the waits for room end the call on it too).
bool InactivityLimitReached();
// Milliseconds until the warning or the end falls due, as WatchInactivity counts (a key
// starts them again); -1 when no limit is set.
int MsUntilInactivityDue();
// Tells the caller and the sysop and ends the program as the time limit does.
[[noreturn]] void EndForInactivity();
