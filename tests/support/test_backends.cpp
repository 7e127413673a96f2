#include "tests/support/test_backends.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "door/platform/keyboard.h"
#include "door/platform/process.h"

TestClock* ActiveTestClock = nullptr;
TestLine* ActiveTestLine = nullptr;
TestScreen* ActiveTestScreen = nullptr;

namespace {

constexpr std::int64_t DayMs = 24LL * 3600 * 1000;
// Virtual time a program may wait for input after every scripted input is used up: past it
// the test has not scripted what the program waits for, and the run is ended.
constexpr std::int64_t StarvationLimitMs = 120'000;

std::int64_t Now() { return ActiveTestClock != nullptr ? ActiveTestClock->NowMs : 0; }

// Takes the front chunk of a script once its delay, counted from the first look, has passed.
bool TakeDueChunk(std::deque<ScriptChunk>& script, std::int64_t& dueAt, ScriptChunk& chunk) {
  if (script.empty()) return false;
  if (dueAt < 0) dueAt = Now() + script.front().DelayMs;
  if (Now() < dueAt) return false;
  chunk = std::move(script.front());
  script.pop_front();
  dueAt = -1;
  return true;
}

bool ScriptsExhausted() {
  const bool keysDone = ActiveTestScreen == nullptr || ActiveTestScreen->Exhausted();
  const bool lineDone = ActiveTestLine == nullptr || ActiveTestLine->Incoming.empty();
  return keysDone && lineDone;
}

}  // namespace

TimeOfDay TestClock::Now() {
  const std::int64_t ms = NowMs % DayMs;
  return {static_cast<int>(ms / 3'600'000), static_cast<int>(ms / 60'000 % 60),
          static_cast<int>(ms / 1000 % 60), static_cast<int>(ms / 10 % 100)};
}

void TestClock::Sleep(int milliseconds) {
  if (OnSleep) OnSleep(milliseconds);
  if (milliseconds > 0) NowMs += milliseconds;
}

InputWait TestClock::WaitForInput(int milliseconds, const int*, int) {
  ++Waits;
  // While scripted input is still to come, each wait is one millisecond that ends with
  // input, so that keys and caller bytes arrive exactly when the script has them due.
  if (!ScriptsExhausted()) {
    NowMs += 1;
    IdleMs = 0;
    return {true, true, 1};
  }
  if (WhenStarved) {  // a scripted caller that answers what it sees
    WhenStarved();
    if (!ScriptsExhausted()) {
      NowMs += 1;
      IdleMs = 0;
      return {true, true, 1};
    }
  }
  NowMs += milliseconds;
  IdleMs += milliseconds;
  if (IdleMs > StarvationLimitMs) {
    IdleMs = 0;
    ADD_FAILURE() << "the program waits for input the test did not script";
    ProgramEnd(250);
  }
  return {false, false, milliseconds};
}

LockWaitEnd TestClock::WaitForLock(const LockRequest& request, int milliseconds, int& waitedMs) {
  if (BeforeLockTry) BeforeLockTry(request);
  const LockWaitEnd end = TryLockNow(request);
  waitedMs = end == LockWaitEnd::Busy ? std::max(milliseconds, 0) : 0;
  NowMs += waitedMs;
  return end;
}

void TestClock::SetTime(int hour, int minute, int second) {
  NowMs = ((hour * 60LL + minute) * 60 + second) * 1000;
}

// The sysop types a chunk as fast as the door reads it: what the keyboard has no room for
// yet comes at the next look, so a script is never cut by the keyboard's bound.
void TestScreen::PollKeys() {
  while (!Typed.empty() && KeyboardPush(Typed.front())) Typed.pop_front();
  if (!Typed.empty()) return;
  ScriptChunk chunk;
  if (!TakeDueChunk(Keys, NextKeyAtMs, chunk)) return;
  Typed.assign(chunk.Items.begin(), chunk.Items.end());
  while (!Typed.empty() && KeyboardPush(Typed.front())) Typed.pop_front();
}

void TestSpeaker::ToneOn(int frequencyHz) { Tones.push_back({frequencyHz, Now(), -1}); }

void TestSpeaker::ToneOff() {
  if (!Tones.empty() && Tones.back().OffMs < 0) Tones.back().OffMs = Now();
}

std::int32_t TestRandom::Next(std::int32_t n) {
  Asked.push_back(n);
  if (Values.empty()) {
    Faults.push_back("no scripted value left for Random(" + std::to_string(n) + ")");
    return 0;
  }
  const std::int32_t value = Values.front();
  Values.pop_front();
  if (value < 0 || value >= n) {
    Faults.push_back("scripted value " + std::to_string(value) + " does not fit Random(" +
                     std::to_string(n) + ")");
    return 0;
  }
  return value;
}

void TestLine::Deliver() {
  if (!Received.empty() || !Carrier) return;
  ScriptChunk chunk;
  if (!TakeDueChunk(Incoming, NextChunkAtMs, chunk)) return;
  for (std::uint16_t byte : chunk.Items) Received.push_back(static_cast<std::uint8_t>(byte));
  if (chunk.DropCarrier) Carrier = false;
}
