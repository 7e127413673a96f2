#pragma once
// The caller's warnings before his time runs out (TIMEWARN): a line when 5, 2 and 1 minutes
// are left, once each, at the next key wait.

// At a key wait: the warning now due, if any.
void WatchTimeWarnings();
