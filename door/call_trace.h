#pragma once
// The sysop's trace of a call that goes wrong: --trace=FILE, or the environment's
// ASTROLUX_TRACE=FILE (read once), which names one file per node, FILE.N for node N, so that
// every node of a board started with it keeps its own. ASTROLUX_TRACE_MACHINE=1 beside
// either adds the emulated machine's port accesses, interrupts and serial-service calls. Off
// without both; what goes in, and how the file is made, is in door/platform/trace.h.

// In DoorInit, before the configuration is read: the trace starts. Its file is opened once
// the node is known, so that the environment's name can carry it.
void StartCallTrace();
// The drop file is read and the node known: the file opens (a note for the sysop and a log
// line when it cannot), and the settings in force go in. The exit path calls it as well, for
// a door that ends before.
void OpenCallTrace();
