#pragma once
// The drop-file step: the reader (or local logon) for the session's BbsType fills the caller
// fields, which are then made consistent.

// Run once by DoorInit, after the configuration and before the information screen.
void LoadDropFile();

// What follows every reader: upper-case names, node at least 1, AnsiColour from the
// graphics level, the minutes bounded by MaxTime.
void MakeCallerFieldsConsistent();
