/*
 * Forwards seeding and drawing to the platform's random back-end; Randomize seeds with hundredths
 * since midnight, so 00:01:00.05 gives 6005.
 */
#include "door/platform/random.h"

#include "door/platform/backends.h"
#include "door/platform/clock.h"

void Randomize() {
  const TimeOfDay t = GetTimeOfDay();
  RandomSeed(static_cast<std::uint32_t>(((t.Hour * 60 + t.Minute) * 60 + t.Second) * 100 + t.Hundredth));
}

void RandomSeed(std::uint32_t seed) { Platform().Random->Seed(seed); }

std::int32_t Random(std::int32_t n) { return n < 1 ? 0 : Platform().Random->Next(n); }
