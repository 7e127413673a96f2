#pragma once
// A machine test's start: the platform's clock replaced by the test's, the machine (chips,
// vectors, flag) as at power-on.

#include "door/platform/backends.h"
#include "door/platform/machine/interrupts.h"

// Puts `clock` in as the platform's clock and resets the machine; gives the back-ends as
// they were, for the test to put back at its end (UsePlatformBackends).
inline PlatformBackends UseClockOnFreshMachine(ClockBackend& clock) {
  const PlatformBackends saved = Platform();
  PlatformBackends backends = saved;
  backends.Clock = &clock;
  UsePlatformBackends(backends);
  MachineReset();
  return saved;
}
