// A node's monitor socket as a peer of the node's own user may use it, carelessly or not:
// the peer is written here and speaks the monitor's frames on the built program's socket,
// while the caller plays on a pty (standard I/O, so the node is headless). Whatever the peer
// does, the node ends when its caller goes, answers his keys and keeps to its memory.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "door/platform/keyboard.h"
#include "tests/support/headless_node.h"
#include "tests/support/monitor_peer.h"
#include "tests/support/process_usage.h"

using namespace std::chrono_literals;

namespace {

constexpr std::uint16_t AltH = ExtendedKey(35);
constexpr std::uint16_t AltD = ExtendedKey(32);
constexpr std::uint16_t CtrlA = Keystroke(1);  // read and thrown away by the door

class PeeredNode : public HeadlessNode {
 protected:
  PeeredNode() : HeadlessNode("astrolux-peer") {}
};

// A monitor opens the sysop's help box and stays, or goes (Ctrl-], a lost ssh connection):
// either way the node ends when the caller hangs up, and a box whose monitor went closes,
// so the caller's next key is answered.
class HelpBoxFromAMonitor : public PeeredNode, public ::testing::WithParamInterface<bool> {};

TEST_P(HelpBoxFromAMonitor, NeverOutlivesTheCallNorHoldsTheCaller) {
  const bool monitorGoes = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartNode());
  MonitorPeer monitor;
  ASSERT_TRUE(monitor.Connect(Socket())) << Errors();
  ASSERT_TRUE(monitor.Send(KeyFrame(AltH)));
  ASSERT_TRUE(Caller.WaitForText("Sysop using system, please stand-by....")) << Caller.ScreenText();
  if (monitorGoes) {
    monitor.Close();
    ExpectTheCallerAnswered();
  }
  ExpectTheNodeEndsWhenTheCallerHangsUp();
}

INSTANTIATE_TEST_SUITE_P(Monitor, HelpBoxFromAMonitor, ::testing::Bool(),
                         [](const auto& c) { return std::string(c.param ? "Goes" : "Stays"); });

// Frames as fast as the socket takes them, for as long as the caller waits and a second on
// either side: watch requests, which the node
// answers with screens the peer never reads, or the sysop's keys (Ctrl-A, which the door
// throws away, and Alt-D, which it refuses with a note the peer never reads). The caller's
// key is answered all the same, and the node keeps to its memory.
class FloodingMonitor : public PeeredNode, public ::testing::WithParamInterface<const char*> {};

TEST_P(FloodingMonitor, NeitherStallsNorStarvesNorSwellsTheNode) {
  const std::string kind = GetParam();
  ASSERT_NO_FATAL_FAILURE(StartNode());
  MonitorPeer monitor;
  ASSERT_TRUE(monitor.Connect(Socket())) << Errors();
  const long before = PeakResidentKb(Node);
  std::string frames;
  if (kind == "Watch") {
    for (int i = 0; i < 65536; ++i) frames += MonitorFrame(FrameKind::Watch);
  } else {
    ASSERT_TRUE(monitor.Send(MonitorFrame(FrameKind::Watch)));
    for (int i = 0; i < 32768; ++i) frames += KeyFrame(CtrlA) + KeyFrame(AltD);
  }
  {
    FrameFlood flood(monitor.Fd, frames);
    std::this_thread::sleep_for(1s);
    ExpectTheCallerAnswered();
    std::this_thread::sleep_for(1s);
    // More than the node ever holds: the peer kept its socket full.
    EXPECT_GT(flood.BytesSent(), 64u * 1024) << "the flood never got going";
  }
  const long after = PeakResidentKb(Node);
  ASSERT_GT(before, 0);
  EXPECT_LT(after - before, 32 * 1024) << "the node grew from " << before << " kB to " << after << " kB";
  ExpectTheNodeEndsWhenTheCallerHangsUp();
}

INSTANTIATE_TEST_SUITE_P(Frames, FloodingMonitor, ::testing::Values("Watch", "Keys"),
                         [](const auto& c) { return std::string(c.param); });

// A monitor sends only its watch request and keys: whatever else comes on the socket is no
// monitor of ours, and the node drops it and plays on.
struct AlienFrame {
  const char* Name;
  std::string Bytes;
};

class AlienFrames : public PeeredNode, public ::testing::WithParamInterface<AlienFrame> {};

TEST_P(AlienFrames, DropTheMonitorAndTheCallPlaysOn) {
  ASSERT_NO_FATAL_FAILURE(StartNode());
  MonitorPeer monitor;
  ASSERT_TRUE(monitor.Connect(Socket())) << Errors();
  ASSERT_TRUE(monitor.Send(MonitorFrame(FrameKind::Watch) + GetParam().Bytes));
  EXPECT_TRUE(monitor.HungUpOn(5s)) << "the node kept the monitor";
  ExpectTheCallerAnswered();
  ExpectTheNodeEndsWhenTheCallerHangsUp();
}

INSTANTIATE_TEST_SUITE_P(
    Monitor, AlienFrames,
    ::testing::Values(AlienFrame{"LongKey", MonitorFrame(FrameKind::Key, std::string(100, 'x'))},
                      AlienFrame{"ShortKey", MonitorFrame(FrameKind::Key, "x")},
                      AlienFrame{"WatchWithPayload", MonitorFrame(FrameKind::Watch, "now")},
                      AlienFrame{"Screen", MonitorFrame(FrameKind::Screen, std::string(3, '\0'))},
                      AlienFrame{"UnknownKind", MonitorFrame(static_cast<FrameKind>(99))},
                      AlienFrame{"NoKind", std::string(4, '\0')},
                      AlienFrame{"HugeLength", std::string("\xff\xff\xff\x7f\x06", 5)}),
    [](const auto& c) { return std::string(c.param.Name); });

}  // namespace
