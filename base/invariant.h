#pragma once
// Checks of the rules the comments state where a fault would go unseen for a long time (who
// writes a ring index, room before a run into a ring, a chip's register rules), asserted
// where the rule is kept, as a device model asserts its own. They are compiled into the
// sanitizer build (ASTROLUX_CHECK_INVARIANTS, which ASTROLUX_SANITIZE sets) and out of every
// other: there the condition is not even evaluated, so the release build pays nothing.
//
// A broken rule names itself on standard error and aborts: it is a fault of the program, not
// of its input, and nothing after it can be trusted.

#if defined(ASTROLUX_CHECK_INVARIANTS)

constexpr bool InvariantsChecked = true;

[[noreturn]] void InvariantBroken(const char* rule, const char* condition, const char* file, int line);

#define ASTROLUX_INVARIANT(condition, rule) \
  ((condition) ? static_cast<void>(0) : InvariantBroken(rule, #condition, __FILE__, __LINE__))

#else

constexpr bool InvariantsChecked = false;

// Not evaluated; sizeof keeps the names it uses from counting as unused.
#define ASTROLUX_INVARIANT(condition, rule) static_cast<void>(sizeof((condition) ? 1 : 0))

#endif
