#pragma once
// The wait of the sysop's own boxes (the help box) for one keystroke at the local keyboard,
// the console's or a monitor's; the caller's bytes wait for the game meanwhile. A box left
// open must never hold a node whose caller has gone, so the wait watches what the key wait
// watches, each ending the door as it does there: the end signals, the carrier and the
// caller's time. A box opened from a monitor closes when that monitor goes.

// True for a keystroke (an extended key taken whole); false when the monitor whose key
// opened the box has gone.
bool WaitForSysopKeystroke();
