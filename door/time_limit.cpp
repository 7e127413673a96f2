#include "door/time_limit.h"

#include <algorithm>
#include <limits>
#include <string>
#include <string_view>

#include "comm/port.h"
#include "door/door_console.h"
#include "session/door_session.h"
#include "base/number_text.h"
#include "door/platform/clock.h"
#include "door/platform/door_log.h"
#include "door/platform/process.h"
#include "door/platform/screen.h"
#include "session/video_utils.h"

namespace {

constexpr std::int32_t MostMinutes = std::numeric_limits<std::int16_t>::max();
constexpr std::int32_t FewestMinutes = std::numeric_limits<std::int16_t>::min();

// The caller's minutes with the sysop's, held within what 16 bits give: a BBS's "unlimited"
// must never wrap to a time that ends the call at once.
std::int32_t MinutesGiven() {
  return std::clamp<std::int32_t>(Session.MinutesAllowed + Session.TimeAdjust, FewestMinutes, MostMinutes);
}

ElapsedSpan ElapsedAt(const TimeOfDay& now) {
  return ElapsedTime(now.Hour, now.Minute, now.Second, Session.StartHour, Session.StartMinute,
                     Session.StartSecond);
}

ElapsedSpan ElapsedSinceStart() { return ElapsedAt(GetTimeOfDay()); }

// Writes on the status row without reaching its last column: a character there would wrap
// the cursor and scroll the whole screen while the window covers it.
void WriteStatusText(int column, std::string_view text) {
  if (column < 1) column = 1;
  if (column > ScreenColumns - 1) return;
  ConsoleGotoXY(column, Session.ScreenRows);
  ConsoleWrite(text.substr(0, static_cast<std::size_t>(ScreenColumns - column)));
}

void DrawNameAndLabel() {
  ConsoleGotoXY(1, Session.ScreenRows);
  ConsoleClearToEndOfLine();
  WriteStatusText(1, CallerFullName());
  const std::string label =
      Session.ProgramName.Str() + " - Node " + NumberText(Session.NodeNumber);
  WriteStatusText(40 - static_cast<int>(label.size() / 2), label);
  Session.StatusRedraw = false;
}

// Minutes and seconds left, the seconds running from 60 down to 1; the blanks wipe what a
// longer earlier value left.
void DrawTimeLeft() {
  const ElapsedSpan e = ElapsedSinceStart();
  const std::int32_t minutes = MinutesGiven() - 1 - (e.Hours * 60 + e.Minutes);
  const std::int32_t seconds = 60 - e.Seconds;
  WriteStatusText(70, NumberText(minutes) + ":" + NumberText(seconds) + "   ");
}

}  // namespace

ElapsedSpan ElapsedTime(std::int32_t nowHour, std::int32_t nowMinute, std::int32_t nowSecond,
                        std::int32_t startHour, std::int32_t startMinute, std::int32_t startSecond) {
  if (nowHour < startHour) nowHour += 24;
  std::int32_t d = (nowHour * 3600 + nowMinute * 60 + nowSecond) -
                   (startHour * 3600 + startMinute * 60 + startSecond);
  ElapsedSpan span{0, 0, 0};
  if (d >= 3600) span.Hours = d / 3600;
  d -= (d / 3600) * 3600;
  if (d >= 60) span.Minutes = d / 60;
  d -= (d / 60) * 60;
  span.Seconds = d;
  return span;
}

std::int16_t MinutesLeft() {
  const ElapsedSpan e = ElapsedSinceStart();
  return static_cast<std::int16_t>(
      std::clamp<std::int32_t>(MinutesGiven() - (e.Hours * 60 + e.Minutes), FewestMinutes, MostMinutes));
}

std::int32_t MinutesUsed() {
  const ElapsedSpan e = ElapsedSinceStart();
  return e.Hours * 60 + e.Minutes;
}

void AdjustCallersTime(std::int32_t minutes) {
  const std::int32_t given = std::clamp<std::int32_t>(MinutesGiven() + minutes, FewestMinutes, MostMinutes);
  Session.TimeAdjust = static_cast<std::int16_t>(
      std::clamp<std::int32_t>(given - Session.MinutesAllowed, FewestMinutes, MostMinutes));
}

void RecordStartTime() {
  const TimeOfDay now = GetTimeOfDay();
  Session.StartHour = static_cast<std::uint16_t>(now.Hour);
  Session.StartMinute = static_cast<std::uint16_t>(now.Minute);
  Session.StartSecond = static_cast<std::uint16_t>(now.Second);
}

void UpdateStatusLine() {
  const int column = ConsoleWhereX();
  const int row = ConsoleWhereY();
  HideCursor();
  ConsoleSetWindow(1, 1, ScreenColumns, Session.ScreenRows);
  const std::int16_t foreground = Session.LocalForeground;
  const std::int16_t background = Session.LocalBackground;
  SetLocalForeground(Session.StatusForeground);
  SetLocalBackground(Session.StatusBackground);
  if (Session.StatusRedraw) DrawNameAndLabel();
  DrawTimeLeft();
  SetLocalForeground(foreground);
  SetLocalBackground(background);
  ConsoleSetWindow(1, 1, ScreenColumns, Session.ScreenRows - 1);
  ConsoleGotoXY(column, row);
  ShowCursor();
  if (TimeLimitReached()) EndForTimeLimit();
}

bool TimeLimitReached() { return MinutesLeft() < 1; }

bool CallersTimeUsedUp() { return Session.StatusLineOn && TimeLimitReached(); }

// The elapsed minutes move when its seconds come round to 0, at the start of a second of
// the clock.
int MsUntilMinutesLeftMove() {
  const TimeOfDay now = GetTimeOfDay();
  return (60 - ElapsedAt(now).Seconds) * 1000 - now.Hundredth * 10;
}

// Written once the text window, cursor and colours are back, so that the local copy lands
// where every other line does and not on the status row. It follows whatever stands on the
// line, a prompt say, as the door has always written it; the door's own notices take a line
// of their own instead.
void EndForTimeLimit() {
  constexpr std::string_view TimeLimitExceeded = "(*** Time limit exceeded ***)";
  WriteLog("time_limit");
  DoorWriteLine(TimeLimitExceeded);
  DoorWriteLine("");
  SysopMessage(TimeLimitExceeded, SysopLog::ByItsEvent);  // the sysop reads it also once the door has ended
  ProgramEnd(0);
}

void CarrierLost() {
  WriteLog("carrier_lost");
  ConsoleWriteLineEnd();
  ConsoleWrite("Carrier Dropped, returning to BBS.");
  ConsoleWriteLineEnd();
  SysopMessage("Carrier Dropped, returning to BBS.", SysopLog::ByItsEvent);
  ProgramEnd(0);
}

bool CarrierGone() { return !Session.LocalMode && !ComCarrierPresent(); }

void WatchCarrier() {
  if (CarrierGone()) CarrierLost();
}
