/*
 * Holds the one session record and derives from it, at each call, the texts shown for the caller
 * and the drop file. It also keeps the game's current place, which DoorSetPlace stores and passes
 * on to the node monitor.
 */
#include "session/door_session.h"

#include "door/platform/node_monitor.h"

DoorSession Session;

// Indexed by the BbsType value, as is the next table; the entry for the unassigned 6 keeps Rbbs
// (7) and those after it in step.
const std::array<BoundedString<15>, BbsTypeCount> BbsSoftwareNames = {
    "Maint",   "Local",      "Sysop",   "QBBS",     "PCBoard 12", "WWIV",     "n/a",
    "RBBS 16+", "Phoenix", "Wildcat", "PCBoard 14", "DOORSYS", "Spitfire", "2am-bbs",
    "DOOR32",
};

const std::array<BoundedString<15>, BbsTypeCount> BbsDropFileNames = {
    "n/a",          "n/a",      "n/a",          "DORINFOx.DEF", "PCBOARD.SYS", "CHAIN.TXT", "",
    "DORINFOx.DEF", "INFO.BBS", "CALLINFO.BBS", "PCBOARD.SYS",  "DOOR.SYS",    "SFDOORS.DAT",
    "JUMPER.DAT",   "DOOR32.SYS",
};

bool OwnLogon() {
  return Session.BbsType == Maint || Session.BbsType == Local || Session.BbsType == Sysop;
}

std::string PrintableName(std::string_view name) {
  std::string printable(name);
  for (char& c : printable) {
    // Where char is signed, a byte from 128 up would be negative and count as below 32, turning
    // accented letters into dots.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) c = '.';
  }
  return printable;
}

std::string CallerFullName() {
  if (Session.UserFirstName.Empty() && !Session.UserLastName.Empty()) {
    return PrintableName(Session.UserLastName.View());
  }
  return PrintableName(Session.UserFirstName.Str() + " " + Session.UserLastName.Str());
}

std::string CallerLastName() { return PrintableName(Session.UserLastName.View()); }

std::string DisplayedDropFileName() {
  if (!Session.DropFileName.Empty()) return Session.DropFileName.Str();
  // BbsType is a plain byte in the session, so it is checked before it is used as an index.
  std::string name = Session.BbsType < BbsTypeCount ? BbsDropFileNames[Session.BbsType].Str() : "";
  const char digit = static_cast<char>('0' + Session.NodeNumber);
  for (char& c : name) {
    // Only the small x is the placeholder: node 3 gives DORINFO3.DEF, while CHAIN.TXT keeps its
    // capital X.
    if (c == 'x') c = digit;
  }
  return name;
}

namespace {
BoundedString<30> Place = "start";
}  // namespace

void DoorSetPlace(std::string_view place) {
  Place = place;
  MonitorSetPlace(Place);
}

// Previous is filled before the body sets the new place. Nested ones must end in reverse order, as
// scopes do, for the right place to come back.
DoorPlaceFor::DoorPlaceFor(std::string_view place) : Previous(Place) { DoorSetPlace(place); }

DoorPlaceFor::~DoorPlaceFor() { DoorSetPlace(Previous); }
