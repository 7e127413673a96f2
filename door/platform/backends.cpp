#include "door/platform/backends.h"

#include <poll.h>
#include <time.h>

#include <cerrno>
#include <random>

namespace {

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
    result.Woken = ready != 0;
    result.FirstReady = ready < 0 || (n > 0 && set[0].revents != 0);
    for (int i = 0; i < n; ++i) {
      if (set[i].revents != 0) result.Ready |= 1u << i;
    }
    result.WaitedMs = static_cast<int>((after.tv_sec - before.tv_sec) * 1000 +
                                       (after.tv_nsec - before.tv_nsec) / 1'000'000);
    return result;
  }
};

struct HostRandom final : RandomBackend {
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

PlatformBackends& Platform() { return Current; }

void UsePlatformBackends(const PlatformBackends& backends) { Current = backends; }

void UseHostBackends() { Current = HostBackends(); }

void UseHostSoundDevice(SpeakerBackend* device) { SoundDevice = device; }
