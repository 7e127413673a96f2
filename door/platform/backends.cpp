#include "door/platform/backends.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <random>

namespace {

struct flock RegionOf(const LockRequest& request) {
  struct flock region {};
  region.l_type = request.Shared ? F_RDLCK : F_WRLCK;
  region.l_whence = SEEK_SET;
  region.l_start = static_cast<off_t>(request.Start);
  region.l_len = static_cast<off_t>(request.Length);
  return region;
}

LockWaitEnd LockWaitEndOf(int error) {
  return (error == EAGAIN || error == EACCES || error == EINTR || error == EDEADLK) ? LockWaitEnd::Busy
                                                                                     : LockWaitEnd::Failed;
}

int MillisecondsSince(const timespec& before) {
  timespec after{};
  clock_gettime(CLOCK_MONOTONIC, &after);
  return static_cast<int>((after.tv_sec - before.tv_sec) * 1000 + (after.tv_nsec - before.tv_nsec) / 1'000'000);
}

void EndsALockWait(int) {}  // the signal itself is the point: it cuts the system's wait short

// An end signal's handler cuts a blocking lock wait short (CutLockWaitShort): the wait in
// progress is marked, with its timer, and a signal that came just before it began is noted,
// so that the wait does not begin at all.
std::atomic<bool> LockWaitBlocking{false};
std::atomic<bool> LockWaitCut{false};
timer_t BlockingTimer{};

// The timer that ends one stretch of a blocking lock wait: a signal to this thread alone
// (another thread of the door would take a signal meant for the process), caught without
// SA_RESTART, so that the wait returns. It ticks on, in case a tick came before the wait began.
struct LockWaitTimer {
  timer_t Timer{};
  bool Made = false;
  LockWaitTimer() {
    static const bool caught = [] {
      struct sigaction action {};
      action.sa_handler = EndsALockWait;
      sigemptyset(&action.sa_mask);
      return sigaction(SIGRTMIN, &action, nullptr) == 0;
    }();
    sigevent event{};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = SIGRTMIN;
    event._sigev_un._tid = gettid();
    Made = caught && timer_create(CLOCK_MONOTONIC, &event, &Timer) == 0;
  }
  ~LockWaitTimer() {
    if (Made) timer_delete(Timer);
  }
  LockWaitTimer(const LockWaitTimer&) = delete;
  LockWaitTimer& operator=(const LockWaitTimer&) = delete;
  void Set(int milliseconds) {
    const timespec every{milliseconds / 1000, (milliseconds % 1000) * 1'000'000L};
    const itimerspec ticks{every, every};
    timer_settime(Timer, 0, &ticks, nullptr);
  }
};

// Draws nothing and has no keys: the screen of a door whose terminal is the caller's line.
struct HeadlessScreen final : ScreenBackend {
  void Present(const VideoAdapter&) override {}
  void PollKeys() override {}
  bool Drawing() const override { return false; }
};

struct HostClock final : ClockBackend {
  TimeOfDay Now() override {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    tm local{};
    localtime_r(&ts.tv_sec, &local);
    return {local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(ts.tv_nsec / 10'000'000)};
  }
  void Sleep(int milliseconds) override {
    if (milliseconds <= 0) return;
    timespec rest{milliseconds / 1000, (milliseconds % 1000) * 1'000'000L};
    // After a signal nanosleep leaves the unslept time in rest, so the loop still completes the
    // full pause.
    while (nanosleep(&rest, &rest) != 0 && errno == EINTR) {
    }
  }
  InputWait WaitForInput(int milliseconds, const int* fds, int count) override {
    pollfd set[16];
    int n = 0;
    for (int i = 0; i < count && n < 16; ++i) set[n++] = {fds[i], POLLIN, 0};
    timespec before{}, after{};
    clock_gettime(CLOCK_MONOTONIC, &before);
    const int ready = poll(set, static_cast<nfds_t>(n), milliseconds);
    clock_gettime(CLOCK_MONOTONIC, &after);
    InputWait result;
    // Zero means the time ran out; a signal gives -1 and so counts as woken.
    result.Woken = ready != 0;
    result.FirstReady = ready < 0 || (n > 0 && set[0].revents != 0);
    for (int i = 0; i < n; ++i) {
      if (set[i].revents != 0) result.Ready |= 1u << i;
    }
    // The nanosecond part may be negative: from 1.999 s to 2.001 s is 1000 - 998 = 2 ms.
    result.WaitedMs = static_cast<int>((after.tv_sec - before.tv_sec) * 1000 +
                                       (after.tv_nsec - before.tv_nsec) / 1'000'000);
    return result;
  }
};

struct HostRandom final : RandomBackend {
  // The fixed seed makes every run draw the same sequence until Seed is called.
  std::mt19937 Generator{5489u};
  void Seed(std::uint32_t seed) override { Generator.seed(seed); }
  std::int32_t Next(std::int32_t n) override {
    return std::uniform_int_distribution<std::int32_t>(0, n - 1)(Generator);
  }
};

SpeakerBackend* SoundDevice = nullptr;

struct HostSpeaker final : SpeakerBackend {
  void ToneOn(int frequencyHz) override {
    if (SoundDevice != nullptr) SoundDevice->ToneOn(frequencyHz);
  }
  void ToneOff() override {
    if (SoundDevice != nullptr) SoundDevice->ToneOff();
  }
};

HeadlessScreen Headless;
HostClock RealClock;
HostSpeaker RealSpeaker;
HostRandom RealRandom;

PlatformBackends HostBackends() { return {&Headless, &RealClock, &RealSpeaker, &RealRandom}; }

PlatformBackends Current = HostBackends();

}  // namespace

LockWaitEnd TryLockNow(const LockRequest& request) {
  struct flock region = RegionOf(request);
  return fcntl(request.Fd, F_SETLK, &region) == 0 ? LockWaitEnd::Held : LockWaitEndOf(errno);
}

LockWaitEnd ClockBackend::WaitForLock(const LockRequest& request, int milliseconds, int& waitedMs) {
  waitedMs = 0;
  static thread_local LockWaitTimer timer;
  if (milliseconds <= 0) return TryLockNow(request);
  timespec before{};
  clock_gettime(CLOCK_MONOTONIC, &before);
  if (!timer.Made) {  // no way to cut a blocking wait short: a try, then a pause
    const LockWaitEnd end = TryLockNow(request);
    if (end == LockWaitEnd::Busy) Sleep(milliseconds);
    waitedMs = MillisecondsSince(before);
    return end;
  }
  struct flock region = RegionOf(request);
  timer.Set(milliseconds);
  BlockingTimer = timer.Timer;
  LockWaitBlocking = true;
  int result = -1, error = EINTR;
  if (!LockWaitCut.exchange(false)) {
    result = fcntl(request.Fd, F_SETLKW, &region);
    error = errno;
  }
  LockWaitBlocking = false;
  timer.Set(0);
  if (result != 0 && error == EDEADLK) Sleep(milliseconds);  // never spins, should the system see a cycle
  waitedMs = MillisecondsSince(before);
  return result == 0 ? LockWaitEnd::Held : LockWaitEndOf(error);
}

void CutLockWaitShort() {
  LockWaitCut = true;
  if (!LockWaitBlocking) return;
  const itimerspec soon{{0, 1'000'000}, {0, 1'000}};  // at once, then every millisecond till it returns
  timer_settime(BlockingTimer, 0, &soon, nullptr);
}

PlatformBackends& Platform() { return Current; }

void UsePlatformBackends(const PlatformBackends& backends) { Current = backends; }

void UseHostBackends() { Current = HostBackends(); }

void UseHostSoundDevice(SpeakerBackend* device) { SoundDevice = device; }
