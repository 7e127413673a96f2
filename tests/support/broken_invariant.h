#pragma once
// For the tests that break an invariant on purpose and expect its assertion: where the build
// does not check invariants (base/invariant.h) they skip, saying why.

#include "base/invariant.h"

inline constexpr const char* InvariantsCompiledOut =
    "the invariant checks are compiled out of this build (the sanitizer build has them)";
