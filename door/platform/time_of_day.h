#pragma once
// The time of day as the PC's clock gives it, down to hundredths: what the clock's back-ends
// answer and the clock hands on.

struct TimeOfDay {
  int Hour = 0, Minute = 0, Second = 0, Hundredth = 0;
};
