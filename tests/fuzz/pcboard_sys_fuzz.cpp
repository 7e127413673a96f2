// Any bytes as a PCBOARD.SYS record, read in both layouts: every time field is a finite
// number, the minutes of the old layout stay within 0 to 255, the graphics level is plain or
// ANSI, and the new layout's local mode follows its speed and port. Bytes past the input are
// zero; a file too short for the record never reaches the readers (the loader stops first).
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "session/door_session.h"
#include "setup/pcboard_sys.h"

namespace {

bool PlainOrAnsi(std::uint8_t level) { return level == 1 || level == 3; }

void CheckTimeFields(const PcBoardRecord& record) {
  for (std::size_t at = 0; at + 4 <= record.size(); ++at) {
    if (!std::isfinite(MbfSingle(&record[at]))) std::abort();
  }
}

void CheckOldLayout(const PcBoardRecord& record) {
  Session = DoorSession{};
  ReadPcBoard12(record);
  if (Session.MinutesAllowed < 0 || Session.MinutesAllowed > 255) std::abort();
  if (!PlainOrAnsi(Session.GraphicsLevel)) std::abort();
}

void CheckNewLayout(const PcBoardRecord& record) {
  Session = DoorSession{};
  ReadPcBoard14(record);
  if (!PlainOrAnsi(Session.GraphicsLevel)) std::abort();
  if (Session.LocalMode != (Session.BaudRate == 0 || Session.ComPort == 0)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  PcBoardRecord record{};
  std::copy_n(data, std::min(size, record.size()), record.begin());
  CheckTimeFields(record);
  CheckOldLayout(record);
  CheckNewLayout(record);
  return 0;
}
