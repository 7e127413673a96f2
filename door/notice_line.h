#pragma once
// The door's own notices to the caller at a key wait (his time, his inactivity): each on a
// line of its own, to the caller and the local screen alike.

#include <string_view>

// Starts a fresh line first when the cursor stands inside one, then writes the text as a
// line. For the inactivity end.
void WriteOwnLine(std::string_view text);
// WriteOwnLine, then what the caller has typed of the line being read, so that he sees it
// again and goes on typing where he was. For the notices the call goes on after.
void WriteNotice(std::string_view text);
// A notice is due but held: while a file is shown, a notice would break into the picture.
bool NoticesHeld();
