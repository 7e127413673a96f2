#pragma once
// The one record of the running door session: the caller, the line, the time, the
// configuration and the console's own fields. One instance for the whole run.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/bounded_string.h"

// Which drop file or logon describes the caller. Value 6 is not assigned.
enum BbsType : std::uint8_t {
  Maint = 0,
  Local = 1,
  Sysop = 2,
  QuickBbs = 3,
  PcBoard12 = 4,
  Wwiv = 5,
  Rbbs = 7,
  Phoenix = 8,
  Wildcat = 9,
  PcBoard14 = 10,
  DoorSys = 11,
  Spitfire = 12,
  TwoAm = 13,
  Door32 = 14,
};
constexpr int BbsTypeCount = 15;

extern const std::array<BoundedString<15>, BbsTypeCount> BbsSoftwareNames;
extern const std::array<BoundedString<15>, BbsTypeCount> BbsDropFileNames;

struct DoorSession {
  // Caller and line (drop-file step or local logon).
  std::uint8_t BbsType = 0;
  BoundedString<30> UserFirstName;
  BoundedString<30> UserLastName;
  std::uint16_t AccessLevel = 0;
  std::int16_t MinutesAllowed = 0;
  std::uint8_t ComPort = 0;
  std::uint32_t BaudRate = 0;  // whole: today's lines run at 115200 and above
  std::uint8_t NodeNumber = 0;
  bool LocalMode = false;
  std::uint8_t GraphicsLevel = 0;
  bool AnsiColour = false;

  // Configuration (configuration file and command line).
  BoundedString<30> SysopFirstName;
  BoundedString<30> SysopLastName;
  BoundedString<80> BbsName;
  std::uint16_t MaxTime = 0;
  bool QuietMode = false;
  bool LocalColour = false;
  std::uint8_t StatusForeground = 0;
  std::uint8_t StatusBackground = 0;
  bool StatusLineOn = false;
  bool ColorOneFlag = false;
  bool TallScreen = false;
  bool UseFossil = false;
  bool SysopShell = false;  // the console may shell out and give minutes in any local session
  // DOOR32.SYS: the pilot is the real name of line 6, not the alias of line 7 (REALNAMES);
  // line 9 is seconds, whoever wrote it (DOOR32SECONDS).
  bool Door32RealNames = false;
  bool Door32Seconds = false;
  Text255 DropPath;
  // The drop file's own name when the command line or the search for it settled one (empty:
  // the reader's name); the readers open it and the information screen shows it.
  Text255 DropFileName;
  Text255 SpeakerChoice;  // as the sysop wrote it: empty, "off", "alsa" or "alsa:DEVICE"

  // Console output.
  std::int16_t LineCount = 0;
  bool PagingOn = false;
  bool LocalAnsi = false;
  std::int16_t LocalForeground = 0;
  std::int16_t LocalBackground = 0;
  std::int16_t DefaultForeground = 0;
  std::int16_t DefaultBackground = 0;

  // Console input.
  bool LastKeyRemote = false;
  char PushedBackKey = 0;
  // Keys read with PushedBackKey and handed out after it, in order: the bytes that came after
  // an ESC the door held for a terminal's answer, when they turned out to be keys.
  BoundedString<40> PushedBackRest;
  Text255 StackedCommands;
  std::int16_t TimeAdjust = 0;
  bool SysopKeyLast = false;  // the last key taken was the sysop's: the caller's goes next

  // Time limit and status line.
  BoundedString<60> ProgramName = "Your Door Name";  // until the game names itself
  bool StatusRedraw = false;

  // The caller's activity and the time warnings (configuration: INACTIVITY, TIMEWARN).
  std::uint16_t InactivityMinutes = 0;  // 0: no inactivity limit
  bool TimeWarnings = false;
  // The idle count: seconds since the last key, added up look by look (the clock gives only
  // the second of the day, so a difference alone would go round every 24 hours).
  std::int32_t LastLookSecond = -1;  // second of the day of the last look; -1: not yet looked
  std::int32_t IdleSeconds = 0;
  bool InactivityWarned = false;
  std::uint8_t TimeWarningsGiven = 0;  // one bit per warning, in the order of the minutes

  // Start-up and shutdown.
  std::uint16_t StartupTextMode = 0;
  std::uint8_t ScreenRows = 0;
  std::uint16_t StartHour = 0, StartMinute = 0, StartSecond = 0;
  bool FossilActive = false;
};

extern DoorSession Session;

// Where the game is, for the sysop's list of running nodes: a short text the game sets at
// each change ("base menu", "patrol", ...).
void DoorSetPlace(std::string_view place);
// A place for as long as a display or a chat lasts; the one before it comes back after it.
struct DoorPlaceFor {
  explicit DoorPlaceFor(std::string_view place);
  ~DoorPlaceFor();
  DoorPlaceFor(const DoorPlaceFor&) = delete;
  DoorPlaceFor& operator=(const DoorPlaceFor&) = delete;
  BoundedString<30> Previous;
};

// One of the door's own logons (maintenance, local, sysop): no drop file describes the
// caller, the sysop started the door at his console.
bool OwnLogon();
// A name from a drop file or the keyboard as it may be shown: bytes below 32 and 127 become
// ".", so a name can never break a line of a game file or send a control sequence.
std::string PrintableName(std::string_view name);
// The caller's full name (first name, one blank, last name; a caller with only a last name
// is that name alone) and last name, printable.
std::string CallerFullName();
std::string CallerLastName();
// The drop-file name of the session's BbsType for display, with the node digit for "x".
std::string DisplayedDropFileName();
