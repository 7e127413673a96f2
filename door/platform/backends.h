#pragma once
// The seams where the host meets the emulated PC. Each service has a host back-end and a
// test back-end; the modules above the platform never see which one is in use.

#include <cstdint>

#include "door/platform/time_of_day.h"

struct VideoAdapter;

struct ScreenBackend {
  virtual ~ScreenBackend() = default;
  virtual void Present(const VideoAdapter& video) = 0;  // draw the cells as they stand
  virtual void PollKeys() = 0;                          // move arrived keys to the keyboard queue
  virtual int KeyDescriptor() const { return -1; }      // readable when keys arrive
  // After an idle wait: whether the key descriptor was found readable (or the wait was cut
  // short by a signal), so that a quiet pass need not ask the terminal again.
  virtual void AfterIdleWait(bool keysMayWait) { static_cast<void>(keysMayWait); }
  virtual bool Drawing() const = 0;                     // the sysop sees this screen
  virtual void Suspend() {}                             // hand the host terminal to a child
  virtual void Resume() {}                              // and take it back
  virtual void Shutdown() {}                            // give the host terminal back for good
};

// What a wait for input found: whether the first descriptor is readable (a wait cut short
// by a signal counts as readable: the signal may be a resize), how long it took, and
// whether anything at all ended it before its time.
struct InputWait {
  bool FirstReady = false;
  bool Woken = false;
  int WaitedMs = 0;
  std::uint32_t Ready = 0;  // bit i: descriptor i was found readable
};

// A lock on a stretch of an open file, as the system's record locks take it.
struct LockRequest {
  int Fd = -1;
  bool Shared = false;  // a reader's lock, which others may hold too
  long long Start = 0, Length = 0;  // a length of 0 goes to the end of the file, however long
};
enum class LockWaitEnd : std::uint8_t { Held, Busy, Failed };

struct ClockBackend {
  virtual ~ClockBackend() = default;
  virtual TimeOfDay Now() = 0;
  virtual void Sleep(int milliseconds) = 0;
  // Waits up to the given time for one of the descriptors to become readable.
  virtual InputWait WaitForInput(int milliseconds, const int* fds, int count) = 0;
  // Waits up to the given time for the lock (Busy: another holds it still), and says how
  // long it waited. The host's blocks in the system, which hands the lock on the moment its
  // holder lets go; an end signal cuts the wait short.
  // No time (0 ms) is a try that does not wait.
  virtual LockWaitEnd WaitForLock(const LockRequest& request, int milliseconds, int& waitedMs);
};

// A try for the lock that does not wait.
LockWaitEnd TryLockNow(const LockRequest& request);
// For an end signal's handler (async-signal-safe): the host's lock wait now blocking ends
// within a millisecond, and one about to begin does not block.
void CutLockWaitShort();

struct SpeakerBackend {
  virtual ~SpeakerBackend() = default;
  virtual void ToneOn(int frequencyHz) = 0;
  virtual void ToneOff() = 0;
};

// The device the host's speaker sounds on: the sysop's sound device while speaker.h has one
// open, else nullptr, and the host speaker stays silent; the callers keep the timings either
// way.
void UseHostSoundDevice(SpeakerBackend* device);

struct RandomBackend {
  virtual ~RandomBackend() = default;
  virtual void Seed(std::uint32_t seed) = 0;
  virtual std::int32_t Next(std::int32_t n) = 0;  // 0 to n - 1, n at least 1
};

struct PlatformBackends {
  ScreenBackend* Screen;
  ClockBackend* Clock;
  SpeakerBackend* Speaker;
  RandomBackend* Random;
};

// The back-ends in use. Until the program installs others, the headless screen, the real
// clock, the host speaker and the real generator serve.
PlatformBackends& Platform();
void UsePlatformBackends(const PlatformBackends& backends);
void UseHostBackends();

// The terminal screen: from this call on the host terminal shows the local screen and its
// keys reach the keyboard. Called once the door knows the terminal is not the caller's line.
// Gives false (and stays headless) when standard input and output are no terminal.
bool StartTerminalScreen();
