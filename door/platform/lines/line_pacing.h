#pragma once
// What keeps a host line from costing a system call per byte. Every look at a descriptor is
// a system call, and the door asks for the caller's keys after every character it shows: a
// look that found nothing is not repeated within a millisecond, unless the idle wait says
// input has come. Output is gathered and handed to the kernel in large writes whenever the
// machine waits (HostLine::Flush), and as soon as a good amount is there.

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>

struct LookPacer {
  static constexpr auto Interval = std::chrono::milliseconds(1);
  static constexpr auto FastQuestions = std::chrono::microseconds(125);  // between two clock asks
  // Even the clock costs something when it is asked for every character shown: while a look
  // is put off, only every Stride-th question asks it. Questions that come much faster than
  // the interval (the internal driver's chip asks the carrier for every byte it sends) widen
  // the stride, up to MostEvery; every look narrows it again at once, and a pause of more
  // than an interval between two asks of the clock always ends in a look.
  static constexpr unsigned ClockEvery = 16;
  unsigned MostEvery = ClockEvery;
  bool Quiet = false;  // the idle wait found the descriptor with nothing to read
  std::chrono::steady_clock::time_point NextLook{};
  std::chrono::steady_clock::time_point LastClock{};
  unsigned Questions = 0;
  unsigned Stride = ClockEvery;

  // Whether to ask the descriptor now; a look that finds nothing puts the next one off.
  bool TimeToLook() {
    if (Quiet) return false;
    const bool due = NextLook == std::chrono::steady_clock::time_point{};
    if (!due && ++Questions < Stride) return false;
    Questions = 0;
    const auto now = std::chrono::steady_clock::now();
    if (now - LastClock < FastQuestions && Stride < MostEvery) Stride *= 2;
    LastClock = now;
    if (now < NextLook) return false;
    NextLook = now + Interval;
    Stride = ClockEvery;  // the stride grows again only while questions stay fast
    return true;
  }
  void LookAgainAtOnce() { NextLook = {}; }  // input was there: there may be more
  // How many coming questions TimeToLook would answer false without asking the clock (any
  // number while quiet, none while a look is due), for a line that answers them itself;
  // those it answered are counted afterwards (Answered), before the pacer is asked again.
  std::uint32_t QuestionsAhead() const {
    if (Quiet) return UINT32_MAX;
    if (NextLook == std::chrono::steady_clock::time_point{}) return 0;
    return Stride - 1 - Questions;
  }
  void Answered(std::uint32_t count) {
    if (!Quiet) Questions += count;  // questions while quiet are not counted
  }
  void SetQuiet(bool quiet) {
    Quiet = quiet;
    if (!quiet) LookAgainAtOnce();
  }
};

// A line's looks at its descriptor: for input and for a hang-up, each paced on its own, and
// both quiet while the idle wait has found the descriptor so.
struct LinePacing {
  LookPacer Input;
  // The carrier is asked far more often than input (for every byte the internal driver
  // sends), and a hang-up seen a little later loses nothing: it may ask the clock rarely.
  LookPacer HangUp{.MostEvery = 1024};
  void SetQuiet(bool quiet) {
    Input.SetQuiet(quiet);
    HangUp.SetQuiet(quiet);
  }
};

// A fixed buffer: what a line gathers never grows with what the door sends. A line hands it
// on once Chunk bytes are there; the room above that holds what a full socket has not taken
// (a socket line is ready below 4 chunks), a chunk telnet encodes then (each data byte at
// most two on the wire) and its answers to the caller's negotiation. A line whose gather is
// full hands it on, waiting for room, before it takes more.
struct OutputGather {
  // 64 KB a hand-on: a screen file then costs a socket a quarter of the system calls 16 KB
  // did, and each gather of a node still stays within half a megabyte.
  static constexpr std::size_t Chunk = 65536;
  static constexpr std::size_t Capacity = 8 * Chunk;
  std::array<std::uint8_t, Capacity> Bytes;  // the first Size are set
  std::size_t Size = 0;

  // The internal driver's chip hands one byte at a time: a single byte that leaves the gather
  // below a chunk only joins it, with nothing for the line to hand on. False, taking nothing,
  // for any other send: the line gathers that itself (Add) and hands on what falls due.
  // A single byte joins while the gather holds fewer than JoinLimit (JoinByte, and the
  // emulated chip that gathers for the line itself).
  static constexpr std::size_t JoinLimit = Chunk - 1;
  bool JoinByte(const std::uint8_t* bytes, std::size_t size) {
    if (size != 1 || Size >= JoinLimit) return false;
    Bytes[Size++] = *bytes;
    return true;
  }
  // Takes as many of the bytes as there is room for; how many it took.
  std::size_t Add(const std::uint8_t* bytes, std::size_t size) {
    const std::size_t taken = std::min(size, Capacity - Size);
    std::memcpy(Bytes.data() + Size, bytes, taken);
    Size += taken;
    return taken;
  }
  bool Empty() const { return Size == 0; }
  bool Full() const { return Size == Capacity; }
  bool Due() const { return Size >= Chunk; }  // enough to be handed on now
  const std::uint8_t* Data() const { return Bytes.data(); }
  void Clear() { Size = 0; }
  // The first count bytes have been handed on: only what is still to go stays, so that a
  // wait for room that ends the door finds the gather whole.
  void Forget(std::size_t count) {
    if (count == 0) return;  // a full socket took nothing: no need to move the whole gather
    count = std::min(count, Size);
    std::memmove(Bytes.data(), Bytes.data() + count, Size - count);
    Size -= count;
  }
};
