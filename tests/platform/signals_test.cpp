// Hang-up and termination signals end the program through its exit path, but never while
// game files are being written: a signal that comes during a write is acted on after it.

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "door/platform/process.h"

namespace {

std::vector<std::string> Steps;

void HangUpAction() { Steps.push_back("hang-up action"); }

// A signal during a write (the deferral held), then an idle pass inside it and one after it.
void SignalDuringAWrite(int signal) {
  SetHangUpAction(HangUpAction);
  {
    const SignalDeferral writing;
    std::raise(signal);
    ActOnPendingSignals();
    Steps.push_back("write done");
  }
  ActOnPendingSignals();
  Steps.push_back("went on after the signal");
}

TEST(Signals, ASignalDuringAWriteIsActedOnOnceTheWriteIsDone) {
  const struct {
    int Signal;
    std::vector<std::string> Steps;
  } cases[] = {
      {SIGHUP, {"write done", "hang-up action"}},
      {SIGTERM, {"write done"}},
      {SIGINT, {"write done"}},
  };
  for (const auto& c : cases) {
    Steps.clear();
    static int signal;
    signal = c.Signal;
    const int code = ProgramRun({}, [] { SignalDuringAWrite(signal); });
    EXPECT_EQ(code, 0) << c.Signal;
    EXPECT_EQ(Steps, c.Steps) << c.Signal;
    EXPECT_TRUE(EndSignalled()) << c.Signal;
  }
  SetHangUpAction(nullptr);
}

}  // namespace
