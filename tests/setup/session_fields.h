#pragma once
// The session fields the set-up writes, as one readable text, so that a test compares them
// all at once and a failure shows which field differs.

#include <sstream>
#include <string>

#include "session/door_session.h"

inline std::string ConfigurationFields(const DoorSession& s) {
  std::ostringstream out;
  out << "BbsType=" << int(s.BbsType) << " ComPort=" << int(s.ComPort)
      << " NodeNumber=" << int(s.NodeNumber) << " DropPath=[" << s.DropPath.View() << "]"
      << " SysopFirstName=[" << s.SysopFirstName.View() << "] SysopLastName=["
      << s.SysopLastName.View() << "] BbsName=[" << s.BbsName.View() << "]"
      << " MaxTime=" << s.MaxTime << " QuietMode=" << s.QuietMode
      << " LocalColour=" << s.LocalColour << " StatusForeground=" << int(s.StatusForeground)
      << " StatusBackground=" << int(s.StatusBackground) << " StatusLineOn=" << s.StatusLineOn
      << " ColorOneFlag=" << s.ColorOneFlag << " TallScreen=" << s.TallScreen
      << " UseFossil=" << s.UseFossil << " SysopShell=" << s.SysopShell
      << " SpeakerChoice=[" << s.SpeakerChoice.View() << "]"
      << " InactivityMinutes=" << s.InactivityMinutes << " TimeWarnings=" << s.TimeWarnings
      << " Door32RealNames=" << s.Door32RealNames << " Door32Seconds=" << s.Door32Seconds;
  return out.str();
}

inline std::string CallerFields(const DoorSession& s) {
  std::ostringstream out;
  out << "UserFirstName=[" << s.UserFirstName.View() << "] UserLastName=["
      << s.UserLastName.View() << "] AccessLevel=" << s.AccessLevel
      << " MinutesAllowed=" << s.MinutesAllowed << " ComPort=" << int(s.ComPort)
      << " BaudRate=" << s.BaudRate << " NodeNumber=" << int(s.NodeNumber)
      << " LocalMode=" << s.LocalMode << " GraphicsLevel=" << int(s.GraphicsLevel)
      << " AnsiColour=" << s.AnsiColour;
  return out.str();
}

// The caller fields a drop file gives, written as a test expects them.
struct CallerValues {
  const char* First;
  const char* Last;
  int Access, Minutes, Port, Baud, Local, Graphics;
};

inline std::string CallerFields(const CallerValues& v, int node = 1) {
  DoorSession s;
  s.UserFirstName = v.First;
  s.UserLastName = v.Last;
  s.AccessLevel = static_cast<std::uint16_t>(v.Access);
  s.MinutesAllowed = static_cast<std::int16_t>(v.Minutes);
  s.ComPort = static_cast<std::uint8_t>(v.Port);
  s.BaudRate = static_cast<std::uint32_t>(v.Baud);
  s.NodeNumber = static_cast<std::uint8_t>(node);
  s.LocalMode = v.Local != 0;
  s.GraphicsLevel = static_cast<std::uint8_t>(v.Graphics);
  s.AnsiColour = v.Graphics >= 3;
  return CallerFields(s);
}

// The local screen's text without the empty rows below the last one written.
inline std::string WrittenRows(std::string screenText) {
  screenText.erase(screenText.find_last_not_of('\n') + 1);
  return screenText;
}
