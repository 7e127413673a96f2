/*
 * Compiled only when ASTROLUX_CHECK_INVARIANTS is defined; supplies the function a failed
 * ASTROLUX_INVARIANT check calls.
 */
#include "base/invariant.h"

#include <cstdio>
#include <cstdlib>

#if defined(ASTROLUX_CHECK_INVARIANTS)

void InvariantBroken(const char* rule, const char* condition, const char* file, int line) {
  std::fprintf(stderr, "Invariant broken: %s (%s, %s:%d)\n", rule, condition, file, line);
  std::fflush(stderr);
  std::abort();
}

#endif
