#pragma once
// The caller on standard input and output, the way BBS programs on Linux run native doors.

#include "door/platform/lines/host_line.h"

// The one line on descriptors 0 and 1. The carrier is lost at the end of input, a hang-up,
// or a write the other side no longer takes.
HostLine* StdioLine();
// Back to a caller who is present (tests, program start).
void StdioLineReset();
