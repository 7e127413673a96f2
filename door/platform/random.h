#pragma once
// The one random generator of the program, seeded once from the clock.

#include <cstdint>

void Randomize();                       // seeds from the time of day
void RandomSeed(std::uint32_t seed);
std::int32_t Random(std::int32_t n);    // uniform 0 to n - 1; 0 when n is below 1
