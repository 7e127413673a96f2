#pragma once
// The test back-ends of the platform: scripted local keys and caller bytes, scripted random
// values, a virtual clock and the speaker's tones. The caller's side of the port (TestLine)
// is plain data here; the session fixture (test_platform.h) serves the port from it.

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "door/platform/backends.h"

// Input that becomes available once everything before it has been read, after a delay in
// virtual milliseconds counted from that moment.
struct ScriptChunk {
  int DelayMs = 0;
  std::vector<std::uint16_t> Items;  // keystrokes, or caller bytes in the low byte
  bool DropCarrier = false;          // caller line: the caller hangs up here
};

struct TestClock final : ClockBackend {
  std::int64_t NowMs = 12LL * 3600 * 1000;  // virtual time of day, from midnight
  std::int64_t IdleMs = 0;                  // virtual time spent in idle waits
  int Waits = 0;                            // waits for input so far
  TimeOfDay Now() override;
  void Sleep(int milliseconds) override;
  InputWait WaitForInput(int milliseconds, const int* fds, int count) override;
  // Another process holds the lock (a test's child): each wait is a try, and the time it
  // would have waited passes on the virtual clock.
  LockWaitEnd WaitForLock(const LockRequest& request, int milliseconds, int& waitedMs) override;
  // Runs before each try for a lock: a test plays what another node does meanwhile.
  std::function<void(const LockRequest&)> BeforeLockTry;
  void SetTime(int hour, int minute, int second = 0);
  // Called at the start of every pause (Sleep), with its length.
  std::function<void(int)> OnSleep;
  // Called when the program waits and every script is used up: it may script more input.
  std::function<void()> WhenStarved;
};

struct TestScreen final : ScreenBackend {
  std::deque<ScriptChunk> Keys;
  std::deque<std::uint16_t> Typed;  // keys of a chunk that is due, not yet in the keyboard
  std::int64_t NextKeyAtMs = -1;  // when the front chunk arrives, once the queue is empty
  // Runs whenever the program shows its screen (before every wait), so that a test can look
  // at a screen that is gone again once the program ends.
  std::function<void()> OnPresent;
  void Present(const VideoAdapter&) override {
    if (OnPresent) OnPresent();
  }
  void PollKeys() override;
  bool Drawing() const override { return Draws; }
  bool Exhausted() const { return Keys.empty() && Typed.empty(); }
  bool Draws = true;  // false: a headless node, whose local screen nobody sees
};

struct Tone {
  int FrequencyHz;
  std::int64_t OnMs, OffMs;
};
struct TestSpeaker final : SpeakerBackend {
  std::vector<Tone> Tones;
  void ToneOn(int frequencyHz) override;
  void ToneOff() override;
};

struct TestRandom final : RandomBackend {
  std::deque<std::int32_t> Values;  // the results of Random(n), in order
  std::vector<std::string> Faults;  // scripted values that ran out or did not fit
  std::vector<std::int32_t> Asked;  // the n of every call
  void Seed(std::uint32_t) override {}
  std::int32_t Next(std::int32_t n) override;
};

// The caller's side of a remote session: serves the port interface for both driver kinds.
struct TestLine {
  std::deque<ScriptChunk> Incoming;
  std::deque<std::uint8_t> Received;  // arrived at the door, not yet read
  std::int64_t NextChunkAtMs = -1;
  std::string Sent;                  // every byte the door sent, in order
  std::size_t Flushed = 0;           // how much of Sent the last flush of the port saw go
  bool Carrier = true;
  bool Open = false;
  int Purges = 0;
  std::uint32_t Speed = 0;
  void Deliver();
};

extern TestClock* ActiveTestClock;
extern TestScreen* ActiveTestScreen;
extern TestLine* ActiveTestLine;
