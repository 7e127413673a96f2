#pragma once
// Time of day, delays, and the short wait of one key-wait pass.

#include <cstdint>

struct TimeOfDay {
  int Hour = 0, Minute = 0, Second = 0, Hundredth = 0;
};

TimeOfDay GetTimeOfDay();

// Today's date on the host's calendar, as DOS's GetDate gave it.
struct CalendarDate {
  int Year = 0, Month = 0, Day = 0;
};
CalendarDate GetDate();
void Delay(int milliseconds);
// Shows pending changes of the local screen now; every wait below does so first.
void PresentScreen();
// One idle pass: shows pending screen changes and waits about 1 ms for input from the
// keyboard or the caller's line, so that 1000 passes come to about a second. Waking the
// host 1000 times a second costs more than a waiting node should, so quiet passes are
// bunched: one blocking wait of up to IdleBunchMs stands for that many passes, and the
// passes it stands for then return at once. Input ends a blocking wait as soon as it comes.
constexpr int IdleBunchMs = 100;
void IdleWait();
// A pass of a wait for the local keyboard alone (the sysop's help box, a local logon): the
// caller's line is not read meanwhile, nor polled (a line with unread input would end every
// wait at once and keep the node spinning); the waiting box asks for its carrier itself.
void IdleWaitForKeys();

