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
  std::uint32_t LentCarrierAnswers = 0;  // the chip's carrier answers as last given

  // The emulated chip gathers single bytes itself while Send would only join them, and
  // answers the carrier itself as often as Carrier() would have without a look.
  GatheringLine() {
    Shortcuts.Gather = Output.Bytes.data();
    Shortcuts.Gathered = &Output.Size;
    Shortcuts.Changes = &Changes.Value;
    Shortcuts.GatherLimit = OutputGather::Chunk - 1;  // as JoinByte
  }
  GatheringLine(const GatheringLine&) = delete;  // the shortcuts point into the line
  GatheringLine& operator=(const GatheringLine&) = delete;

  std::uint64_t OutputChanges() override { return Changes.Value; }
  bool Sending() override { return !Output.Empty(); }
  void Purge() override {
    Output.Clear();
    Changes.Moved();
  }
  void SetQuiet(bool quiet) override {
    TakeBackCarrierAnswers();
    Looks.SetQuiet(quiet);
  }

  // The start and the end of every Carrier(): the answers the chip gave itself count as
  // questions the hang-up pacer was asked, and it may give itself as many as the pacer
  // would now answer without a look.
  void TakeBackCarrierAnswers() {
    Looks.HangUp.Answered(LentCarrierAnswers - Shortcuts.CarrierAnswers);
    LentCarrierAnswers = Shortcuts.CarrierAnswers = 0;
  }
  bool AnswerCarrier() {
    LentCarrierAnswers = Shortcuts.CarrierAnswers = CarrierOn ? Looks.HangUp.QuestionsAhead() : 0;
    return CarrierOn;
  }
  // A line made again (standard I/O at a reset): the caller is there, nothing gathered.
  void Restart() {
    LentCarrierAnswers = Shortcuts.CarrierAnswers = 0;
    CarrierOn = true;
    Looks = LinePacing{};
    Output.Clear();
    Changes.Moved();
    Shortcuts.GatherLimit = OutputGather::Chunk - 1;
  }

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
    TakeBackCarrierAnswers();
    CarrierOn = false;
    Shortcuts.GatherLimit = 0;  // Send drops what comes
    Changes.Moved();
  }
};
