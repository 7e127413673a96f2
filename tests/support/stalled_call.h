#pragma once
// A caller on each kind of line the built program takes, who may type but never read: the
// door as a bare process with the caller's ends of his line, his keys typed from a thread of
// his own, and the moment the door's output stands still on his full line. The
// stalled-caller test and benchmark share it.

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "tests/support/caller_line.h"
#include "tests/support/door_process.h"

enum class CallLine { StdioPty, StdioPipes, Socket, Telnet, Listen, Tty };

// One call: the door and the caller's ends of his line. He writes to Keys and could read
// from Screen. The door is killed with the call, unless the test has collected it (Door -1).
struct StalledCall {
  pid_t Door = -1;
  int Keys = -1;
  int Screen = -1;
  std::unique_ptr<CallerLine> Modem;

  StalledCall() = default;
  ~StalledCall();
  StalledCall(const StalledCall&) = delete;
  StalledCall& operator=(const StalledCall&) = delete;

  // On two pipes the end of his input is the hang-up; the door's output pipe stays open, as
  // a relay that closes its writer first leaves it.
  void HangUp();
};

// Starts the door of `launch` (its command, directory and standard error) with the caller on
// the line, every buffer of a socket line as small as it goes, so that a few screens fill
// it. "" once the door runs (and listens, for listen:), else what failed.
std::string StartStalledCall(StalledCall& call, CallLine line, DoorLaunch launch);

// The caller's keys, typed one every few milliseconds from a thread of his own until the
// typist goes; a key that finds his line full waits for the next turn.
class Typist {
 public:
  Typist(int fd, std::string key);
  ~Typist();
  Typist(const Typist&) = delete;
  Typist& operator=(const Typist&) = delete;

 private:
  int Fd;
  std::string Key;
  std::atomic<bool> Stop{false};
  std::thread Thread;
};

// The door's output has stood still for `still` with something unread: it waits for room.
// False when that never happens within the deadline.
bool OutputStandsStill(int screen, std::chrono::milliseconds still, std::chrono::milliseconds deadline);
