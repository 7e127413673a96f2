#include "setup/drop_files.h"

#include <array>

#include "door/door_session.h"
#include "door/video_utils.h"
#include "setup/door32_sys.h"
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

}  // namespace

void LoadDropFile() {
  // A drop file that names no port leaves the configured one in force.
  Session.BaudRate = 0;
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
    Session.MinutesAllowed = static_cast<std::int16_t>(Session.MaxTime);
  }
}
