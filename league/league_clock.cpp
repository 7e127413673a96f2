/*
 * Gives the league one source of time, the environment's seconds when they are set and the system
 * clock otherwise, and writes such seconds as UTC text.
 */
#include "league/league_clock.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "door/platform/process.h"

namespace {

bool SetNow(std::int64_t& seconds) {
  const std::string text = GetEnvironment("ASTROLUX_LEAGUE_NOW");
  if (text.empty()) return false;
  // Text that does not begin with a number reads as 0, the start of 1970.
  seconds = std::strtoll(text.c_str(), nullptr, 10);
  return true;
}

std::tm Utc(std::int64_t utc) {
  const auto t = static_cast<std::time_t>(utc);
  std::tm parts{};
  gmtime_r(&t, &parts);
  return parts;
}

}  // namespace

std::int64_t LeagueNowUtc() {
  std::int64_t seconds = 0;
  if (SetNow(seconds)) return seconds;
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::uint64_t LeagueClockMs() {
  std::int64_t seconds = 0;
  // A set time stands still: 1800000000 gives 1800000000000 at each call, so sequences need a step
  // of their own.
  if (SetNow(seconds)) return static_cast<std::uint64_t>(seconds) * 1000;
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

std::string UtcText(std::int64_t utc) {
  const std::tm t = Utc(utc);
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d UTC", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                t.tm_min);
  return text;
}

// Ten characters hold the date while the year has four digits.
std::string UtcDate(std::int64_t utc) { return UtcText(utc).substr(0, 10); }
