#pragma once
// The clock of the league's commands: UTC, or the time ASTROLUX_LEAGUE_NOW gives (seconds
// since 1970), read by these commands alone, so a test can let days pass.

#include <cstdint>
#include <string>

std::int64_t LeagueNowUtc();
// Milliseconds since 1970 on the same clock: the start of a sender's sequence.
std::uint64_t LeagueClockMs();
// "2026-11-03 04:00 UTC"
std::string UtcText(std::int64_t utc);
// "2026-11-03"
std::string UtcDate(std::int64_t utc);
