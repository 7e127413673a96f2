#pragma once
// Time of day, delays, and the short wait of one key-wait pass, with what the waits serve.

#include "door/platform/time_of_day.h"

TimeOfDay GetTimeOfDay();

// Today's date on the host's calendar, as DOS's GetDate gave it.
struct CalendarDate {
  int Year = 0, Month = 0, Day = 0;
};
CalendarDate GetDate();
void Delay(int milliseconds);
// Shows pending changes of the local screen now; every wait below does so first.
void PresentScreen();
// One idle pass of the key wait: shows pending screen changes and waits about 1 ms for input
// from the keyboard or the caller's line, so that 1000 passes come to about a second. A
// waiting node must not wake the host for every pass, so quiet passes are bunched: one
// blocking wait lasts until input comes, the key wait's next pass that does more than look
// for a key (passesUntilDue from now), or the first deadline of a service the waits serve,
// at most LongestIdleWaitMs; it stands for a pass for every millisecond it took, and the
// passes it stands for then return at once. Input or an end signal ends it as soon as it comes.
constexpr int LongestIdleWaitMs = 60'000;
void IdleWait(int passesUntilDue);
// A pass of a wait for the local keyboard alone (the sysop's help box, a local logon): the
// caller's line is not read meanwhile, nor polled (a line with unread input would end every
// wait at once and keep the node spinning); the waiting box asks for its carrier itself, and
// so gives the most it may sleep. It blocks until a key, a signal, a service's deadline or
// mostMs.
void IdleWaitForKeys(int mostMs = LongestIdleWaitMs);
// A wait of the platform's own for one descriptor (a listening line for its caller), up to
// mostMs: what a wait for local keys watches besides the keys is served meanwhile (the
// monitors, the signals). True when fd was found readable.
bool IdleWaitFor(int fd, int mostMs);

// What the waits serve besides the local keyboard: the caller's lines, the emulated machine,
// the node's monitors, the end signals. Each registers its table of operations once (any
// entry may be empty) and is served by every wait from then on; the waits know none of them.
struct IdleService {
  // Also watched by a wait for the local keys alone (a monitor's keys are local keys).
  bool WatchedForLocalKeys = false;
  // Before every wait: hands on what it holds for the host (the caller's output).
  void (*HandOn)() = nullptr;
  // Input already taken from its descriptors and held: a wait must not block.
  bool (*HoldsInput)() = nullptr;
  // The descriptors a wait watches for it (at most max, written to fds); how many.
  int (*Descriptors)(int* fds, int max) = nullptr;
  // From here on the passes are quiet ones that a blocking wait stood for (true), or
  // descriptors must be looked at again (false): see HostLine::SetQuiet.
  void (*SetQuiet)(bool quiet) = nullptr;
  // After every wait and every delay: takes what came; ready says that one of its
  // descriptors was found readable.
  void (*AfterWait)(bool ready) = nullptr;
  // The end of every pass, quiet ones too: acts on what it noted (it may end the program).
  void (*EndOfPass)() = nullptr;
  // The local screen has just been presented.
  void (*Presented)() = nullptr;
  // How soon it must be served again, in ms from now (AfterWait runs then); -1 while nothing
  // of its own falls due. A wait blocks no longer than the first deadline.
  int (*MsUntilDue)() = nullptr;
};
// Registers a service (the table must outlive the program); a table registered again is
// served once. Gives true, so that a file can register as it starts.
bool ServeInIdleWaits(const IdleService& service);
// For a signal handler: ends the wait under way, or the next one, at once, by a byte in a
// pipe every wait watches, so that a signal between a wait's last look and its poll does not
// wait for the deadline. Safe in a handler; PrepareIdleWake makes the pipe, and must have
// run before a handler that wakes is installed.
void PrepareIdleWake();
void WakeIdleWait();
// Every service hands on what it holds for the host now: before every wait, and before the
// door stands still for another program.
void HandOnOutput();
