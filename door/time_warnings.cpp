#include "door/time_warnings.h"

#include <array>
#include <cstdint>
#include <string>

#include "session/door_session.h"
#include "door/notice_line.h"
#include "base/number_text.h"
#include "door/time_limit.h"

namespace {

// The minutes a warning is given at, from the first to the last.
constexpr std::array<std::int16_t, 3> WarningMinutes = {5, 2, 1};

std::uint8_t Bit(std::size_t index) { return static_cast<std::uint8_t>(1U << index); }

std::string WarningText(std::int16_t minutes) {
  return " *** " + NumberText(minutes) + (minutes == 1 ? " minute" : " minutes") + " left ***";
}

}  // namespace

// Each warning the minutes have come down to is given once; one line says the minutes as they
// are, so a caller who starts with 3 minutes is told 3. Minutes the sysop gives back arm the
// warnings above them again. Without the status line the time never runs out: no warnings.
void WatchTimeWarnings() {
  if (!Session.TimeWarnings || !Session.StatusLineOn || NoticesHeld()) return;
  const std::int16_t left = MinutesLeft();
  if (left < 1) return;  // the time-limit end comes instead
  bool due = false;
  for (std::size_t i = 0; i < WarningMinutes.size(); ++i) {
    if (left > WarningMinutes[i]) {
      Session.TimeWarningsGiven = static_cast<std::uint8_t>(Session.TimeWarningsGiven & ~Bit(i));
    } else if ((Session.TimeWarningsGiven & Bit(i)) == 0) {
      Session.TimeWarningsGiven = static_cast<std::uint8_t>(Session.TimeWarningsGiven | Bit(i));
      due = true;
    }
  }
  if (due) WriteNotice(WarningText(left));
}
