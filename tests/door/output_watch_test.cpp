// A caller who types but never reads, on the virtual clock: the door's output waits for room
// on a line that takes no more bytes, through each serial driver, while his keys keep
// coming. The door's watch ends it there as a key wait would: at the end of his time (only
// with the status line on, as in the key wait), when his carrier drops, or on a signal.

#include <csignal>
#include <ostream>
#include <string>
#include <tuple>

#include "comm/port.h"
#include "door/door_console.h"
#include "session/door_session.h"
#include "door/platform/process.h"
#include "door/output_watch.h"
#include "door/platform/backends.h"
#include "door/platform/lines/port_lines.h"
#include "door/time_limit.h"
#include "tests/support/test_platform.h"

namespace {

// A line whose caller reads nothing: it is never ready for another byte, a key of his
// arrives every 5 ms, and each pass of a wait for room takes its time on the virtual clock.
// What happens at a given moment of the wait (a hang-up, a signal) is the case's.
struct UnreadLine final : HostLine {
  std::int64_t NextKeyAtMs = 0;
  std::int64_t CarrierDropsAtMs = -1;
  std::int64_t SignalAtMs = -1;
  int Signal = 0;
  std::int64_t GiveUpAtMs = 0;
  bool CarrierOn = true;
  std::string Sent;  // taken only once the door has stopped waiting

  static std::int64_t Now() { return ActiveTestClock->NowMs; }
  int Descriptor() const override { return -1; }
  std::size_t Receive(std::uint8_t* buffer, std::size_t size) override {
    if (size == 0 || Now() < NextKeyAtMs || !CarrierOn) return 0;
    NextKeyAtMs = Now() + 5;
    buffer[0] = 'I';
    return 1;
  }
  void Send(const std::uint8_t* bytes, std::size_t size) override {
    Sent.append(reinterpret_cast<const char*>(bytes), size);
  }
  bool ReadyToSend() override { return !CarrierOn; }
  bool Carrier() override {
    if (CarrierDropsAtMs >= 0 && Now() >= CarrierDropsAtMs) CarrierOn = false;
    return CarrierOn;
  }
  void AwaitRoom(int ms) override {
    Platform().Clock->Sleep(ms);
    if (Now() > GiveUpAtMs) {  // a guard against a test that would wait for ever
      ADD_FAILURE() << "nothing ended the wait for room";
      ProgramEnd(250);
    }
    if (SignalAtMs >= 0 && Now() >= SignalAtMs) {
      SignalAtMs = -1;
      std::raise(Signal);
    }
  }
};

struct WatchCase {
  const char* Name;
  bool StatusLineOn;
  std::int64_t CarrierDropsAfterMs;  // -1: never
  std::int64_t SignalAfterMs;        // -1: none
  int Signal;
  const char* LocalMessage;  // what the sysop reads on the local screen
  std::int64_t EndsAfterMs;  // the end comes within a pass (100 ms) of this
};
void PrintTo(const WatchCase& c, std::ostream* out) { *out << c.Name; }

using Case = std::tuple<WatchCase, bool>;  // and whether the internal driver serves

class OutputWait : public SessionTest, public ::testing::WithParamInterface<Case> {};

// The menu and its key, as the game's base menu has them.
void ShowTheMenuForEver() {
  for (;;) {
    DoorWriteLine(" [I]nstructions ");
    DoorReadKey();
  }
}

TEST_P(OutputWait, TheDoorsWatchEndsItAsTheKeyWaitWould) {
  const auto& [watch, internal] = GetParam();
  UnreadLine line;
  const std::int64_t start = clock_.NowMs;
  if (watch.CarrierDropsAfterMs >= 0) line.CarrierDropsAtMs = start + watch.CarrierDropsAfterMs;
  if (watch.SignalAfterMs >= 0) line.SignalAtMs = start + watch.SignalAfterMs;
  line.Signal = watch.Signal;
  line.GiveUpAtMs = start + 3'600'000;
  ComInstallStandardDrivers();
  UseHostLine(1, &line);
  Session.UseFossil = !internal;
  if (internal) {
    ComUseInternal();
  } else {
    ComUseFossil();
  }
  Session.ScreenRows = 25;
  Session.StatusLineOn = watch.StatusLineOn;
  Session.MinutesAllowed = 1;
  RemoteSession();
  ComSetSpeed(38400);
  RecordStartTime();
  WatchOutputWaits();
  SetHangUpAction(CarrierLost);
  EXPECT_EQ(RunPiece(ShowTheMenuForEver), 0);
  SetRoomWaitHook(nullptr);
  UseHostLine(1, nullptr);
  const std::int64_t took = clock_.NowMs - start;
  EXPECT_GE(took, watch.EndsAfterMs);
  EXPECT_LE(took, watch.EndsAfterMs + 200);
  EXPECT_NE(ScreenText().find(watch.LocalMessage), std::string::npos) << ScreenText();
}

// A minute's limit runs out on the first full minute; with the status line off there is
// none, and the carrier drops after five.
constexpr WatchCase WatchCases[] = {
    {"TimeLimit", true, -1, -1, 0, "(*** Time limit exceeded ***)", 60'000},
    {"NoLimitWithTheStatusLineOff", false, 300'000, -1, 0, "Carrier Dropped, returning to BBS.", 300'000},
    {"CarrierDropped", true, 20'000, -1, 0, "Carrier Dropped, returning to BBS.", 20'000},
    {"HungUp", true, -1, 10'000, SIGHUP, "Carrier Dropped, returning to BBS.", 10'000},
    {"Terminated", true, -1, 10'000, SIGTERM, "", 10'000},
};

INSTANTIATE_TEST_SUITE_P(
    EveryEndBothDrivers, OutputWait,
    ::testing::Combine(::testing::ValuesIn(WatchCases), ::testing::Bool()),
    [](const ::testing::TestParamInfo<Case>& c) {
      return std::string(std::get<0>(c.param).Name) + (std::get<1>(c.param) ? "_Internal" : "_Fossil");
    });

}  // namespace
