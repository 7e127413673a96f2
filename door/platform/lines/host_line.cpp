/*
 * Runs one program-wide hook before the end check, so an end signalled during the hook keeps
 * AwaitRoom from blocking.
 */
#include "door/platform/lines/host_line.h"

#include "door/platform/process.h"

namespace {

RoomWaitHook RoomWaitWatch = nullptr;

}  // namespace

bool RoomWaitPass() {
  if (RoomWaitWatch != nullptr) RoomWaitWatch();
  return !EndSignalled();
}

bool HostLine::WaitForRoom(int ms) {
  if (!RoomWaitPass()) return false;
  AwaitRoom(ms);
  return true;
}

void SetRoomWaitHook(RoomWaitHook hook) { RoomWaitWatch = hook; }
