#include "door/platform/clock.h"

#include <algorithm>
#include <vector>

#include "door/platform/backends.h"
#include "door/platform/process.h"
#include "door/platform/screen.h"

namespace {
std::vector<int> WakeDescriptors;

void PresentScreen() {
  if (!Video.Dirty) return;
  Platform().Screen->Present(Video);
  Video.Dirty = false;
}
}  // namespace

TimeOfDay GetTimeOfDay() { return Platform().Clock->Now(); }

void Delay(int milliseconds) {
  PresentScreen();
  Platform().Clock->Sleep(milliseconds);
}

void IdleWait() {
  PresentScreen();
  int fds[8];
  int count = 0;
  const int keys = Platform().Screen->KeyDescriptor();
  if (keys >= 0) fds[count++] = keys;
  for (int fd : WakeDescriptors) {
    if (count < 8) fds[count++] = fd;
  }
  Platform().Clock->WaitForInput(1, fds, count);
  ActOnPendingSignals();
}

void WakeOnDescriptor(int fd) {
  if (std::find(WakeDescriptors.begin(), WakeDescriptors.end(), fd) == WakeDescriptors.end()) {
    WakeDescriptors.push_back(fd);
  }
}

void StopWakingOnDescriptor(int fd) {
  WakeDescriptors.erase(std::remove(WakeDescriptors.begin(), WakeDescriptors.end(), fd),
                        WakeDescriptors.end());
}
