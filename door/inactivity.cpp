#include "door/inactivity.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "door/door_console.h"
#include "session/door_session.h"
#include "door/notice_line.h"
#include "base/number_text.h"
#include "door/platform/clock.h"
#include "door/platform/door_log.h"
#include "door/platform/process.h"

namespace {

constexpr std::int32_t SecondsOfADay = 24 * 3600;

constexpr std::string_view TimedOut = "(*** Inactivity time-out ***)";

std::int32_t SecondOf(const TimeOfDay& now) { return (now.Hour * 60 + now.Minute) * 60 + now.Second; }

std::int32_t SecondOfTheDay() { return SecondOf(GetTimeOfDay()); }

// Seconds since the last key, at the given second of the day; the count starts at the
// first look (the door's first key wait). The door looks at least once a minute while it
// waits, so the step from one look to the next is never a day; across midnight it goes round.
std::int32_t IdleSecondsAt(std::int32_t now) {
  if (Session.LastLookSecond < 0) return Session.IdleSeconds;
  return Session.IdleSeconds + (now - Session.LastLookSecond + SecondsOfADay) % SecondsOfADay;
}

// A look: the count goes on from here.
std::int32_t SecondsWithoutKey() {
  const std::int32_t now = SecondOfTheDay();
  Session.IdleSeconds = IdleSecondsAt(now);
  Session.LastLookSecond = now;
  return Session.IdleSeconds;
}

std::int32_t LimitSeconds() { return Session.InactivityMinutes * 60; }

// One minute before the limit; for a limit of one minute, half-way.
std::int32_t WarningSeconds() {
  return Session.InactivityMinutes == 1 ? 30 : LimitSeconds() - 60;
}

// The time the call has left as the warning goes out: half a minute for a limit of one
// minute, less for a warning a picture held back.
std::string StillThere(std::int32_t secondsLeft) {
  const std::string left = secondsLeft >= 60  ? "one minute"
                           : secondsLeft == 1 ? "1 second"
                                              : NumberText(secondsLeft) + " seconds";
  return " *** Are you still there? Press a key, or the call ends in " + left + ". ***";
}

}  // namespace

void NoteKey() {
  Session.LastLookSecond = SecondOfTheDay();
  Session.IdleSeconds = 0;
  Session.InactivityWarned = false;
}

bool InactivityLimitReached() {
  return Session.InactivityMinutes != 0 && SecondsWithoutKey() >= LimitSeconds();
}

// The count goes up when a second of the clock begins; the warning is due once (and not
// given while notices are held), the end at the limit.
int MsUntilInactivityDue() {
  if (Session.InactivityMinutes == 0) return -1;
  const TimeOfDay now = GetTimeOfDay();
  const std::int32_t idle = IdleSecondsAt(SecondOf(now));
  const std::int32_t next = !Session.InactivityWarned && idle < WarningSeconds() ? WarningSeconds() : LimitSeconds();
  return std::max<std::int32_t>(0, (next - idle) * 1000 - now.Hundredth * 10);
}

void WatchInactivity() {
  if (Session.InactivityMinutes == 0) return;
  const std::int32_t idle = SecondsWithoutKey();
  if (idle >= LimitSeconds()) EndForInactivity();
  if (Session.InactivityWarned || NoticesHeld() || idle < WarningSeconds()) return;
  Session.InactivityWarned = true;
  WriteNotice(StillThere(LimitSeconds() - idle));  // the sysop reads it on the local screen
}

void EndForInactivity() {
  WriteLog("inactivity", {{"minutes", std::to_string(Session.InactivityMinutes)}});
  WriteOwnLine(TimedOut);
  DoorWriteLine("");
  SysopMessage(TimedOut, SysopLog::ByItsEvent);
  ProgramEnd(0);
}
