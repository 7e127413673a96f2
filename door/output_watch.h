#pragma once
// What the door watches while its output waits for room: a caller who types but never reads
// must not hold the node past his time, his hang-up or an end signal. Every pass of a wait
// for room, in either serial driver and in every line, calls WatchWhileOutputWaits.

// Makes WatchWhileOutputWaits the lines' room-wait hook (start-up).
void WatchOutputWaits();
// Each check the key wait makes, in the same order, each ending the door the same way. Once
// the end path runs, or while game files are written, a check that is due only stops the
// waits for room (EndWithoutWaiting), so the end cannot hang on the caller either.
void WatchWhileOutputWaits();
