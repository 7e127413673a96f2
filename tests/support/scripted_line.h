#pragma once
// A host line for tests of the serial devices and drivers: the test puts the caller's bytes
// in, reads what the door sent, and drops the carrier when it likes.

#include <cstdint>
#include <deque>
#include <string>

#include "door/platform/lines/host_line.h"

struct ScriptedLine final : HostLine {
  std::deque<std::uint8_t> Incoming;  // the caller's bytes, not yet taken by the device
  std::string Sent;                   // every byte the device handed to the line
  bool CarrierOn = true;
  std::uint32_t Speed = 0;            // the last speed programmed, 0 before any
  int SpeedChanges = 0;
  int PendingSends = 0;               // Sending() stays true for this many more asks
  int BusyAsks = 0;                   // ReadyToSend() says false for this many more asks
  int RoomWaitMs = 0;                 // the milliseconds of every AwaitRoom so far

  void Type(const std::string& bytes) { Incoming.insert(Incoming.end(), bytes.begin(), bytes.end()); }

  int Descriptor() const override { return -1; }
  std::size_t Receive(std::uint8_t* buffer, std::size_t size) override {
    std::size_t n = 0;
    while (n < size && !Incoming.empty()) {
      buffer[n++] = Incoming.front();
      Incoming.pop_front();
    }
    return n;
  }
  void Send(const std::uint8_t* bytes, std::size_t size) override {
    if (CarrierOn) Sent.append(reinterpret_cast<const char*>(bytes), size);
  }
  bool ReadyToSend() override { return !CarrierOn || BusyAsks == 0 || BusyAsks-- == 0; }
  bool Carrier() override { return CarrierOn; }
  void SetSpeed(std::uint32_t bitsPerSecond) override {
    Speed = bitsPerSecond;
    ++SpeedChanges;
  }
  bool Sending() override { return PendingSends > 0 && PendingSends-- > 0; }
  bool HoldsInput() const override { return !Incoming.empty(); }
  void AwaitRoom(int ms) override { RoomWaitMs += ms; }
};
