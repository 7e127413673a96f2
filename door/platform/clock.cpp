#include "door/platform/clock.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <ctime>

#include "door/platform/backends.h"
#include "door/platform/video_memory.h"

namespace {

constexpr int MostServices = 8;
constexpr int MostDescriptors = 16;  // the keyboard's and every service's

std::array<const IdleService*, MostServices> Services{};
int ServiceCount = 0;
int PassesWaitedFor = 0;  // passes the last blocking wait already stood for
std::array<int, 2> WakePipe = {-1, -1};  // what WakeIdleWait writes and every wait watches

// What the pipe holds is read away: whoever woke the wait has noted why.
void EmptyWakePipe() {
  char bytes[64];
  while (WakePipe[0] >= 0 && read(WakePipe[0], bytes, sizeof bytes) > 0) {
  }
}

template <typename Action>
void ForEachService(Action action) {
  for (int i = 0; i < ServiceCount; ++i) action(*Services[static_cast<std::size_t>(i)]);
}

// What one wait watches: the keyboard's descriptor first, when there is one, then the wake
// pipe, then the services' in their order, each service's from First on.
struct WaitSet {
  std::array<int, MostDescriptors> Fds{};
  int Count = 0;
  bool Keys = false;
  int Wake = -1;  // where the wake pipe stands, -1 for nowhere
  std::array<int, MostServices> First{}, Counts{};
};

// The wake pipe and the services' descriptors, after what the set holds already.
void AddServices(WaitSet& set, bool localKeysOnly) {
  if (WakePipe[0] >= 0) {
    set.Wake = set.Count;
    set.Fds[static_cast<std::size_t>(set.Count++)] = WakePipe[0];
  }
  for (int i = 0; i < ServiceCount; ++i) {
    const IdleService& service = *Services[static_cast<std::size_t>(i)];
    const auto at = static_cast<std::size_t>(i);
    set.First[at] = set.Count;
    if (service.Descriptors && (service.WatchedForLocalKeys || !localKeysOnly)) {
      set.Count += service.Descriptors(set.Fds.data() + set.Count, MostDescriptors - set.Count);
    }
    set.Counts[at] = set.Count - set.First[at];
  }
}

WaitSet Watched(bool localKeysOnly) {
  WaitSet set;
  const int keys = Platform().Screen->KeyDescriptor();
  set.Keys = keys >= 0;
  if (set.Keys) set.Fds[static_cast<std::size_t>(set.Count++)] = keys;
  AddServices(set, localKeysOnly);
  return set;
}

InputWait WaitFor(const WaitSet& set, int milliseconds) {
  return Platform().Clock->WaitForInput(milliseconds, set.Fds.data(), set.Count);
}

void SetQuiet(bool quiet) {
  ForEachService([quiet](const IdleService& service) {
    if (service.SetQuiet) service.SetQuiet(quiet);
  });
}

// No quiet passes are left: the services look at their descriptors again at once.
void LookAgain() {
  PassesWaitedFor = 0;
  SetQuiet(false);
}

// Each service takes what came, told whether one of its descriptors was found readable.
void AfterWait(const WaitSet& set, const InputWait& wait) {
  if (set.Wake >= 0 && (wait.Ready & (1u << set.Wake)) != 0) EmptyWakePipe();
  for (int i = 0; i < ServiceCount; ++i) {
    const IdleService& service = *Services[static_cast<std::size_t>(i)];
    const auto at = static_cast<std::size_t>(i);
    const int count = set.Counts[at];
    const std::uint32_t mask = count > 0 ? ((1u << count) - 1) << set.First[at] : 0;
    if (service.AfterWait) service.AfterWait((wait.Ready & mask) != 0);
  }
}

// How long a wait may block: no longer than most, nor than the first service's deadline.
int WaitLimit(int most) {
  int limit = std::clamp(most, 0, LongestIdleWaitMs);
  ForEachService([&limit](const IdleService& service) {
    const int due = service.MsUntilDue ? service.MsUntilDue() : -1;
    if (due >= 0) limit = std::min(limit, due);
  });
  return limit;
}

// The end of a pass: the screen learns whether keys may wait, and what the services noted
// (the end signals) is acted on.
void EndOfPass(bool keysMayWait) {
  Platform().Screen->AfterIdleWait(keysMayWait);
  ForEachService([](const IdleService& service) {
    if (service.EndOfPass) service.EndOfPass();
  });
}

}  // namespace

bool ServeInIdleWaits(const IdleService& service) {
  const auto end = Services.begin() + ServiceCount;
  if (std::find(Services.begin(), end, &service) == end && ServiceCount < MostServices) {
    Services[static_cast<std::size_t>(ServiceCount++)] = &service;
  }
  return true;
}

void PrepareIdleWake() {
  if (WakePipe[0] < 0 && pipe2(WakePipe.data(), O_NONBLOCK | O_CLOEXEC) != 0) WakePipe = {-1, -1};
}

void WakeIdleWait() {
  const int saved = errno;
  const char byte = 0;
  if (WakePipe[1] >= 0 && write(WakePipe[1], &byte, 1) < 0) {
    // full: a byte already waits there, and one is enough
  }
  errno = saved;
}

void HandOnOutput() {
  ForEachService([](const IdleService& service) {
    if (service.HandOn) service.HandOn();
  });
}

void PresentScreen() {
  if (!Video.Dirty) return;
  VideoRowsInOrder(Video);  // the back-end and the monitors read the memory row by row
  Platform().Screen->Present(Video);
  ForEachService([](const IdleService& service) {
    if (service.Presented) service.Presented();
  });
  Video.Dirty = false;
}

TimeOfDay GetTimeOfDay() { return Platform().Clock->Now(); }

CalendarDate GetDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

void Delay(int milliseconds) {
  PresentScreen();
  HandOnOutput();  // the caller sees the text before the pause
  Platform().Clock->Sleep(milliseconds);
  // The interrupts of a pause have run by its end: what the caller sent meanwhile (the
  // rest of an escape sequence, say) is in the driver's ring. The lines look afresh.
  LookAgain();
  AfterWait(WaitSet{}, InputWait{});
}

// The services watched while only local keys are awaited still take what arrives at the end
// of each wait (the internal driver's UART what the caller sends).
void IdleWaitForKeys(int mostMs) {
  PresentScreen();
  HandOnOutput();
  LookAgain();
  const WaitSet set = Watched(true);
  const InputWait wait = WaitFor(set, WaitLimit(mostMs));
  AfterWait(set, wait);
  EndOfPass(!set.Keys || wait.FirstReady);
}

bool IdleWaitFor(int fd, int mostMs) {
  WaitSet set;
  set.Fds[static_cast<std::size_t>(set.Count++)] = fd;
  AddServices(set, true);
  const InputWait wait = WaitFor(set, WaitLimit(mostMs));
  AfterWait(set, wait);
  return (wait.Ready & 1u) != 0;
}

void IdleWait(int passesUntilDue) {
  PresentScreen();
  bool held = false;
  ForEachService([&held](const IdleService& service) { held = held || (service.HoldsInput && service.HoldsInput()); });
  if (held && PassesWaitedFor > 0) LookAgain();  // bytes the descriptors do not show
  if (PassesWaitedFor > 0) {
    // The rest of a quiet wait's passes: nothing has arrived on any descriptor, so the
    // services need not look at theirs until the last of these passes.
    if (--PassesWaitedFor == 0) SetQuiet(false);
    EndOfPass(false);  // the next blocking wait sees any key at once
    return;
  }
  HandOnOutput();
  const WaitSet set = Watched(false);
  const int limit = held ? 0 : WaitLimit(passesUntilDue);
  const InputWait wait = WaitFor(set, limit);
  // A wait that input ended is one pass; a quiet one stood for every millisecond it took.
  PassesWaitedFor = wait.Woken || limit == 0 ? 0 : std::clamp(wait.WaitedMs, 1, limit) - 1;
  // Quiet for the passes this wait stands for; after input the services look at once.
  SetQuiet(PassesWaitedFor > 0);
  AfterWait(set, wait);
  EndOfPass(!set.Keys || wait.FirstReady);
}
