/*
 * Picks the logon step for the session's BbsType and brings the caller fields it leaves into a
 * common form. LoadDropFile looks the reader up in a table indexed by BbsType; the reader works on
 * the shared Session, so MakeCallerFieldsConsistent has to run after it. The name functions go the
 * other way, from a file name to a BbsType, and DropFilesIn uses that mapping to filter a
 * directory.
 */
#include "setup/drop_files.h"

#include <array>
#include <string>

#include "session/door_session.h"
#include "session/video_utils.h"
#include "door/platform/files.h"
#include "setup/door32_sys.h"
#include "setup/setup_findings.h"
#include "setup/local_logons.h"
#include "setup/pcboard_sys.h"
#include "setup/text_drop_files.h"

namespace {

using DropFileReader = void (*)();
// Indexed by BbsType; value 6 is not assigned and has no reader.
constexpr std::array<DropFileReader, BbsTypeCount> DropFileReaders = {
    MaintenanceLogon, LocalLogon,      SysopLogon,    LoadDorinfo, LoadPcBoard12,
    LoadChainTxt,     nullptr,         LoadDorinfo,   LoadInfoBbs, LoadCallinfoBbs,
    LoadPcBoard14,    LoadDoorSys,     LoadSfdoorsDat, LoadJumperDat, LoadDoor32Sys,
};

struct DropFileKind {
  std::string_view Name;
  BbsType Type;
};
// Names must be in upper case, because the name looked up is upper-cased first. DORINFO is matched
// by IsDorinfoName instead, as its node part varies.
constexpr DropFileKind DropFileKinds[] = {
    {"DOOR.SYS", DoorSys},       {"DOOR32.SYS", Door32},      {"CHAIN.TXT", Wwiv},
    {"CALLINFO.BBS", Wildcat},   {"INFO.BBS", Phoenix},       {"SFDOORS.DAT", Spitfire},
    {"JUMPER.DAT", TwoAm},       {"PCBOARD.SYS", PcBoard14},
};

bool IsAlphanumeric(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'); }

// DORINFO, the node (decimal, hexadecimal, or 0 for node 10: the BBS programs differ), .DEF.
bool IsDorinfoName(std::string_view name) {
  // Head and tail take 11 characters, so names of 12 to 14 pass and the node has one to three. The
  // length test comes first because the substr arithmetic below would wrap on a shorter name.
  constexpr std::string_view head = "DORINFO", tail = ".DEF";
  if (name.size() <= head.size() + tail.size() || name.size() > head.size() + tail.size() + 3) {
    return false;
  }
  if (name.substr(0, head.size()) != head || name.substr(name.size() - tail.size()) != tail) {
    return false;
  }
  const std::string_view node = name.substr(head.size(), name.size() - head.size() - tail.size());
  for (char c : node) {
    if (!IsAlphanumeric(c)) return false;
  }
  return true;
}

}  // namespace

bool BbsTypeForDropFile(std::string_view fileName, std::uint8_t configured, std::uint8_t& type) {
  const std::string name = UpperCase(fileName);
  if (IsDorinfoName(name)) {
    type = configured == QuickBbs ? QuickBbs : Rbbs;
    return true;
  }
  for (const DropFileKind& kind : DropFileKinds) {
    if (name != kind.Name) continue;
    // PCBOARD.SYS has one entry for two readers: configured as PcBoard12 it stays PcBoard12, and
    // with any other setting it gives PcBoard14.
    type = kind.Type == PcBoard14 && configured == PcBoard12 ? PcBoard12 : kind.Type;
    return true;
  }
  return false;
}

std::vector<std::string> DropFilesIn(std::string_view directory) {
  std::vector<std::string> found;
  for (const std::string& name : FileNamesIn(directory)) {
    std::uint8_t type = 0;
    // Only the yes or no counts here; Local merely fills the configured argument, and the type is
    // dropped.
    if (BbsTypeForDropFile(name, Local, type)) found.push_back(name);
  }
  return found;
}

std::string DropFileToOpen(std::string_view readerName) {
  return Session.DropFileName.Empty() ? std::string(readerName) : Session.DropFileName.Str();
}

void LoadDropFile() {
  // A drop file that names no port leaves the configured one in force.
  Session.BaudRate = 0;
  // The range test must precede the lookup. A type out of range or without a reader reads nothing,
  // yet the fields are still made consistent.
  if (Session.BbsType < BbsTypeCount && DropFileReaders[Session.BbsType] != nullptr) {
    DropFileReaders[Session.BbsType]();
  }
  MakeCallerFieldsConsistent();
}

void MakeCallerFieldsConsistent() {
  Session.UserFirstName = UpperCase(Session.UserFirstName);
  Session.UserLastName = UpperCase(Session.UserLastName);
  if (Session.NodeNumber == 0) Session.NodeNumber = 1;
  Session.AnsiColour = Session.GraphicsLevel >= 3;
  // Signed minutes against unsigned MaxTime: a negative value stays as it is.
  if (static_cast<int>(Session.MinutesAllowed) > static_cast<int>(Session.MaxTime)) {
    // Noted before the assignment, so the message gives the caller's own figure: 300 minutes under
    // a MaxTime of 120 are reported as 300, then become 120.
    NoteSetupMend("the caller's " + std::to_string(Session.MinutesAllowed) + " minutes are held to MAXTIME " +
                  std::to_string(Session.MaxTime));
    // The narrowing loses nothing, since MaxTime is here below a value that already fitted 16
    // signed bits.
    Session.MinutesAllowed = static_cast<std::int16_t>(Session.MaxTime);
  }
  const std::string name = Session.UserFirstName.Str() + " " + Session.UserLastName.Str();
  if (PrintableName(name) != name) NoteSetupMend("the caller's name holds control characters: each is kept as \".\"");
}
