#pragma once
// What the socket and standard I/O lines share: a carrier that only ever drops, paced looks
// at the descriptor, and a fixed gather of the door's output with its change count. Each line
// still decides for itself when and how the gather is handed on.

#include <cstddef>
#include <cstdint>

#include "door/platform/lines/host_line.h"
#include "door/platform/lines/line_pacing.h"

struct GatheringLine : HostLine {
  bool CarrierOn = true;
  LinePacing Looks;
  OutputGather Output;
  ChangeCount Changes;  // moves with every change of CarrierOn or Output

  std::uint64_t OutputChanges() override { return Changes.Value; }
  bool Sending() override { return !Output.Empty(); }
  void Purge() override {
    Output.Clear();
    Changes.Moved();
  }
  void SetQuiet(bool quiet) override { Looks.SetQuiet(quiet); }

  // Gathers the bytes, handing the gather on (without waiting) whenever a chunk is due, and
  // (waiting for room) when it is full with bytes left over; what a full gather still
  // refuses then is dropped, as the door is ending.
  void Send(const std::uint8_t* bytes, std::size_t size) override {
    Changes.Moved();
    // The run drops what comes once the carrier is gone.
    if (!CarrierOn || !Output.JoinByte(bytes, size)) SendRun(bytes, size);
  }
  [[gnu::noinline]] void SendRun(const std::uint8_t* bytes, std::size_t size) {
    while (CarrierOn && size > 0) {
      const std::size_t taken = Output.Add(bytes, size);
      bytes += taken;
      size -= taken;
      if (Output.Due()) HandOn(false);
      if (size > 0 && Output.Full()) HandOn(true);
      if (size > 0 && Output.Full()) return;
    }
  }
  virtual void HandOn(bool waitForRoom) = 0;

  void LoseCarrier() {
    CarrierOn = false;
    Changes.Moved();
  }
};
