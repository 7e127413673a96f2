#pragma once
// Time of day, delays, and the short wait of one key-wait pass.

#include <cstdint>

struct TimeOfDay {
  int Hour = 0, Minute = 0, Second = 0, Hundredth = 0;
};

TimeOfDay GetTimeOfDay();
void Delay(int milliseconds);
// One idle pass: shows pending screen changes and waits up to about 1 ms for input from
// the keyboard or the caller's line. Waiting this way costs almost no processor time.
void IdleWait();

// Descriptors whose readiness ends an idle wait (the keyboard, the caller's line).
void WakeOnDescriptor(int fd);
void StopWakingOnDescriptor(int fd);
