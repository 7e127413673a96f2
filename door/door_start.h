#pragma once
// The start of the layers under the door, once at program start, before DoorInit.

// In the door library's order: the internal UART driver clears its port table, the port
// interface takes the internal driver with port 1 selected (not opened), the video utilities
// take their screen buffer, and the local ANSI terminal resets and writes its start-up lines
// on the local screen.
void DoorStart();
