#pragma once
// What keeps a host line from costing a system call per byte. Every look at a descriptor is
// a system call, and the door asks for the caller's keys after every character it shows: a
// look that found nothing is not repeated within a millisecond, unless the idle wait says
// input has come. Output is gathered and handed to the kernel in large writes whenever the
// machine waits (HostLine::Flush), and as soon as a good amount is there.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

struct LookPacer {
  static constexpr auto Interval = std::chrono::milliseconds(1);
  // Even the clock costs something when it is asked for every character shown: while a look
  // is put off, only every 16th question asks it.
  static constexpr unsigned ClockEvery = 16;
  bool Quiet = false;  // the idle wait found the descriptor with nothing to read
  std::chrono::steady_clock::time_point NextLook{};
  unsigned Questions = 0;

  // Whether to ask the descriptor now; a look that finds nothing puts the next one off.
  bool TimeToLook() {
    if (Quiet) return false;
    const bool due = NextLook == std::chrono::steady_clock::time_point{};
    if (!due && ++Questions % ClockEvery != 0) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now < NextLook) return false;
    NextLook = now + Interval;
    return true;
  }
  void LookAgainAtOnce() { NextLook = {}; }  // input was there: there may be more
  void SetQuiet(bool quiet) {
    Quiet = quiet;
    if (!quiet) LookAgainAtOnce();
  }
};

// A line's looks at its descriptor: for input and for a hang-up, each paced on its own, and
// both quiet while the idle wait has found the descriptor so.
struct LinePacing {
  LookPacer Input, HangUp;
  void SetQuiet(bool quiet) {
    Input.SetQuiet(quiet);
    HangUp.SetQuiet(quiet);
  }
};

struct OutputGather {
  static constexpr std::size_t Chunk = 16384;
  std::vector<std::uint8_t> Pending;

  // Gathers the bytes; true when enough are there to be written now.
  bool Add(const std::uint8_t* bytes, std::size_t size) {
    Pending.insert(Pending.end(), bytes, bytes + size);
    return Pending.size() >= Chunk;
  }
  // The first count bytes have been handed on: only what is still to go stays, so that a
  // wait for room that ends the door finds the gather whole.
  void Forget(std::size_t count) {
    Pending.erase(Pending.begin(), Pending.begin() + static_cast<std::ptrdiff_t>(std::min(count, Pending.size())));
  }
};
