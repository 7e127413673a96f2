#pragma once
// The caller's time: minutes left, the status line on the bottom row of the local screen,
// the time-limit end and the end on loss of carrier.

#include <cstdint>

struct ElapsedSpan {
  std::int32_t Hours, Minutes, Seconds;
};

ElapsedSpan ElapsedTime(std::int32_t nowHour, std::int32_t nowMinute, std::int32_t nowSecond,
                        std::int32_t startHour, std::int32_t startMinute, std::int32_t startSecond);
// Held within 16 bits, however many minutes the BBS and the sysop gave.
std::int16_t MinutesLeft();
// Whole minutes since the call's start time.
std::int32_t MinutesUsed();
// The sysop's extra minutes (negative: minutes taken), the caller's total held at 32767.
void AdjustCallersTime(std::int32_t minutes);
void RecordStartTime();
void UpdateStatusLine();
[[noreturn]] void CarrierLost();
// The caller's time is used up (the status line's check, made in every key wait).
bool TimeLimitReached();
// The same, for a wait outside the key wait: only with the status line on, as in the key
// wait (STATUS OFF means no time limit).
bool CallersTimeUsedUp();
// Milliseconds until MinutesLeft next moves: the time limit and the warnings before it can
// fall due no sooner.
int MsUntilMinutesLeftMove();
// Tells the caller and the sysop that his time is used up and ends the program.
[[noreturn]] void EndForTimeLimit();
// A remote caller's carrier is gone.
bool CarrierGone();
// Ends the door as CarrierLost does when a remote caller's carrier is gone; for waits
// outside the key wait (a lock another node holds).
void WatchCarrier();
