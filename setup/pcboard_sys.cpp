#include "setup/pcboard_sys.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <string>
#include <string_view>

#include "session/door_session.h"
#include "session/video_utils.h"
#include "setup/configuration.h"
#include "setup/drop_files.h"
#include "setup/drop_trace.h"
#include "setup/name_splits.h"
#include "setup/setup_findings.h"
#include "setup/setup_text.h"

namespace {

// The record as a reader reads it: every byte it looks at is marked, so that the trace shows
// those and withholds the rest (PCBoard keeps the caller's password in the record).
struct RecordReading {
  const PcBoardRecord& Bytes;
  std::bitset<PcBoardRecordSize> Looked;

  std::uint8_t At(std::size_t offset) {
    Looked.set(offset);
    return Bytes[offset];
  }
  std::string_view Field(std::size_t offset, std::size_t size) {
    for (std::size_t at = offset; at < offset + size; ++at) Looked.set(at);
    return {reinterpret_cast<const char*>(Bytes.data()) + offset, size};
  }
  double Time(std::size_t offset) {
    Field(offset, 4);
    return std::trunc(MbfSingle(&Bytes[offset]));
  }
};

PcBoardRecord ReadRecord(std::string_view fileName, std::string_view failure) {
  PcBoardRecord record{};
  std::size_t got = 0;
  const std::string name = Session.DropPath.Str() + DropFileToOpen(fileName);
  NoteSetupSource(HostPath(name));
  if (ReadFileBytes(name, record.data(), record.size(), got) != DosOk) ReportSetupError(failure);
  if (got < record.size()) ReportSetupError("System file PCBOARD.SYS is too short");
  return record;
}

// Only the first two digits count, and a later match overrides an earlier one: "12" gives 1200,
// "19" gives 19200. Anything unmatched, such as the 'L' of a local logon, stays at 300.
std::uint32_t PcBoard12Speed(char first, char second) {
  std::uint32_t speed = 300;
  if (first == '1' && second == '2') speed = 1200;
  if (first == '2') speed = 2400;
  if (first == '4') speed = 4800;
  if (first == '9') speed = 9600;
  if (first == '1' && second == '9') speed = 19200;
  return speed;
}

// Minutes left from the three times of the record: seconds left = B - (C - A), each time
// without its fraction, rounded to whole minutes and kept within 0 to 255.
std::int16_t PcBoard12Minutes(RecordReading& record) {
  const double a = record.Time(72);
  const double b = record.Time(76);
  const double c = record.Time(80);
  const double minutes = std::round((b - (c - a)) / 60);
  return static_cast<std::int16_t>(std::clamp(minutes, 0.0, 255.0));
}

// Blanks and NULs go from both ends, but a name keeps at least one character.
std::string_view TrimName(std::string_view name) {
  const auto padding = [](char c) { return c == ' ' || c == '\0'; };
  while (name.size() > 1 && padding(name.front())) name.remove_prefix(1);
  while (name.size() > 1 && padding(name.back())) name.remove_suffix(1);
  return name;
}

// "Y" is ANSI; "N" and "7" (7-bit) are plain, and so is anything else.
std::uint8_t PcBoard14Graphics(std::uint8_t mode) { return mode == 'Y' ? 2 : 0; }

}  // namespace

double MbfSingle(const std::uint8_t* bytes) {
  if (bytes[3] == 0) return 0.0;
  const std::uint32_t mantissa = static_cast<std::uint32_t>(bytes[0]) |
                                 static_cast<std::uint32_t>(bytes[1]) << 8 |
                                 static_cast<std::uint32_t>(bytes[2] & 0x7F) << 16;
  // The leading 1 of the mantissa is not stored, and 8388608 is 2 to the 23rd. Bytes 00 00 20 84
  // (hex) give 1 + 0.25, times 2 to the power 132 - 129, which is 10.
  const double value = std::ldexp(1.0 + mantissa / 8388608.0, bytes[3] - 129);
  return (bytes[2] & 0x80) != 0 ? -value : value;
}

namespace {

void ReadLayout12(RecordReading& record) {
  Session.AccessLevel = 0;
  Session.LocalMode = false;
  // A blank or a NUL ends the first name; the later words run together as the last name.
  std::string name(record.Field(14, 25));
  std::replace(name.begin(), name.end(), '\0', ' ');
  SplitNameJoined(name, Session.UserFirstName, Session.UserLastName);
  const char first = static_cast<char>(record.At(10));
  Session.BaudRate = PcBoard12Speed(first, static_cast<char>(record.At(11)));
  if (first == 'L') Session.LocalMode = true;
  Session.GraphicsLevel = record.At(57) == '0' ? 1 : 3;
  Session.MinutesAllowed = PcBoard12Minutes(record);
}

void ReadLayout14(RecordReading& record) {
  Session.UserFirstName = record.Field(25, 15);
  const std::string_view fullName = record.Field(84, 25);
  const std::size_t blank = fullName.find(' ');
  Session.UserLastName = blank == std::string_view::npos ? fullName : fullName.substr(blank + 1);
  Session.ComPort = ByteNumber(record.Field(125, 1));
  Session.BaudRate = SpeedNumber(TrimTrailingBlanks(record.Field(13, 5)));
  if (Session.BaudRate == 0) Session.ComPort = 0;
  Session.GraphicsLevel = static_cast<std::uint8_t>(PcBoard14Graphics(record.At(11)) + 1);
  Session.MinutesAllowed = static_cast<std::int16_t>(record.At(109) | record.At(110) << 8);
  Session.UserFirstName = UpperCase(TrimName(Session.UserFirstName));
  Session.UserLastName = UpperCase(TrimName(Session.UserLastName));
  Session.AccessLevel = 50;
  Session.LocalMode = Session.BaudRate == 0 || Session.ComPort == 0;
}

// Reads the record in DropPath with the reader of its layout, and traces it as read.
void LoadRecord(std::string_view fileName, std::string_view failure, void (*reader)(RecordReading& record)) {
  const PcBoardRecord bytes = ReadRecord(fileName, failure);
  RecordReading record{bytes, {}};
  reader(record);
  TraceDropRecord(DropFileToOpen(fileName), bytes, record.Looked);
}

}  // namespace

void ReadPcBoard12(const PcBoardRecord& record) {
  RecordReading reading{record, {}};
  ReadLayout12(reading);
}

void ReadPcBoard14(const PcBoardRecord& record) {
  RecordReading reading{record, {}};
  ReadLayout14(reading);
}

void LoadPcBoard12() { LoadRecord("PCBOARD.SYS", "Can't read system file PCBOARD.SYS", ReadLayout12); }

void LoadPcBoard14() { LoadRecord("PCBoard.Sys", "... Unable to open pcboard.sys file...", ReadLayout14); }
