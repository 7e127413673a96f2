#pragma once
// What the socket and standard I/O lines share: a carrier that only ever drops, paced looks
// at the descriptor, and a fixed gather of the door's output with its change count. Each line
// still decides for itself when and how the gather is handed on. The gather and the way a
// send goes into it are shared with the telnet filter too (GatheredOutput).

#include <cstddef>
#include <cstdint>

#include "door/platform/lines/host_line.h"
#include "door/platform/lines/line_pacing.h"

// The door's output gathered in a fixed buffer before the line hands it on. A single byte
// that leaves the gather below a chunk only joins it (the internal driver's chip sends one
// byte at a time, so this is the path to keep short); anything else is a run, taken as far as
// the gather has room, after which the line hands on what has fallen due
// (Line::HandOnGathered, told how many bytes are still to come; false drops them). Nothing
// is taken while the line refuses output (Line::TakesOutput). A purge drops what is gathered.
template <typename Line>
struct GatheredOutput : HostLine {
  OutputGather Output;
  ChangeCount Changes;  // moves with every change of Output (and of what the line adds)

  void Send(const std::uint8_t* bytes, std::size_t size) override {
    Changes.Moved();
    if (!Self().TakesOutput() || !Output.JoinByte(bytes, size)) SendRun(bytes, size);
  }
  [[gnu::noinline]] void SendRun(const std::uint8_t* bytes, std::size_t size) {
    while (Self().TakesOutput() && size > 0) {
      const std::size_t taken = Output.Add(bytes, size);
      bytes += taken;
      size -= taken;
      if (!Self().HandOnGathered(size)) return;
    }
  }
  void Purge() override {
    Output.Clear();
    Changes.Moved();
  }

 private:
  Line& Self() { return static_cast<Line&>(*this); }
};

struct GatheringLine : GatheredOutput<GatheringLine> {
  bool CarrierOn = true;  // Changes moves with it too
  LinePacing Looks;
  std::uint32_t LentCarrierAnswers = 0;  // the chip's carrier answers as last given

  // The emulated chip gathers single bytes itself while Send would only join them, and
  // answers the carrier itself as often as Carrier() would have without a look.
  GatheringLine() {
    Shortcuts.Gather = Output.Bytes.data();
    Shortcuts.Gathered = &Output.Size;
    Shortcuts.Changes = &Changes.Value;
    Shortcuts.GatherLimit = OutputGather::JoinLimit;
  }
  GatheringLine(const GatheringLine&) = delete;  // the shortcuts point into the line
  GatheringLine& operator=(const GatheringLine&) = delete;

  std::uint64_t OutputChanges() override { return Changes.Value; }
  bool Sending() override { return !Output.Empty(); }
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
    Shortcuts.GatherLimit = OutputGather::JoinLimit;
  }

  // A run drops what comes once the carrier is gone.
  bool TakesOutput() const { return CarrierOn; }
  // The gather is handed on (without waiting) whenever a chunk is due, and (waiting for room)
  // when it is full with bytes left over; what a full gather still refuses then is dropped,
  // as the door is ending.
  bool HandOnGathered(std::size_t left) {
    if (Output.Due()) HandOn(false);
    if (left > 0 && Output.Full()) HandOn(true);
    return !(left > 0 && Output.Full());
  }
  virtual void HandOn(bool waitForRoom) = 0;

  void LoseCarrier() {
    TakeBackCarrierAnswers();
    CarrierOn = false;
    Shortcuts.GatherLimit = 0;  // Send drops what comes
    Changes.Moved();
  }
};
