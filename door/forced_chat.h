#pragma once
// The sysop's chat with the caller: every key from either side is echoed on both screens,
// the caller's in yellow and the sysop's in light blue, with word wrap, until ESC.

void ForcedChat();
