// The order of the program's end: the exit-procedure chain (where the door's exit procedure
// puts the local screen back), then the steps the platform's services registered: a byte
// the UART still holds goes to its line, the lines hand everything to the caller, the
// monitors learn why the node ended, and the screen is given back last. A byte handed on
// after the lines' flush would be lost; monitors told first would hold up the caller's last
// text by their bounded wait.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "door/platform/backends.h"
#include "door/platform/clock.h"
#include "door/platform/lines/port_lines.h"
#include "door/platform/machine/board.h"
#include "door/platform/machine/interrupts.h"
#include "door/platform/machine/io_ports.h"
#include "door/platform/monitor_frames.h"
#include "door/platform/node_monitor.h"
#include "door/platform/process.h"

namespace {

std::vector<std::string> Events;

// The sysop's monitor of the node: "monitor told" goes into the events as soon as the node's
// last frame has come, which each event looks for before it is noted.
struct MonitorClient {
  int Fd = -1;
  FrameReader Reader{LargestFrame, 2 * (LargestFrame + 4)};
  bool Told = false;
  void LookForTheEnd() {
    for (Frame frame;;) {
      while (FrameReaderNext(Reader, frame)) {
        if (frame.Kind == FrameKind::Ended && !Told) Events.push_back("monitor told");
        Told = Told || frame.Kind == FrameKind::Ended;
      }
      const std::span<char> room = FrameReaderRoom(Reader);
      const ssize_t got = Fd >= 0 && !room.empty() ? recv(Fd, room.data(), room.size(), MSG_DONTWAIT) : -1;
      if (got <= 0) return;
      FrameReaderFilled(Reader, static_cast<std::size_t>(got));
    }
  }
};
MonitorClient Client;

void Note(const std::string& event) {
  Client.LookForTheEnd();
  Events.push_back(event);
}

// A caller's line that never has room, so that the chip keeps the byte written to it.
struct BusyLine final : HostLine {
  int Descriptor() const override { return -1; }
  std::size_t Receive(std::uint8_t*, std::size_t) override { return 0; }
  void Send(const std::uint8_t* bytes, std::size_t size) override {
    Note("line given " + std::string(reinterpret_cast<const char*>(bytes), size));
  }
  bool ReadyToSend() override { return false; }
  bool Carrier() override { return true; }
  void Flush() override { Note("line flushed"); }
};

struct RecordingScreen final : ScreenBackend {
  void Present(const VideoAdapter&) override {}
  void PollKeys() override {}
  bool Drawing() const override { return false; }
  void Shutdown() override { Note("screen given back"); }
};

TEST(ProgramEnd, TheChainRunsFirstThenTheDevicesTheLinesTheMonitorsAndTheScreen) {
  const std::filesystem::path before = std::filesystem::current_path();
  char directory[] = "/tmp/astrolux-end-XXXXXX";
  ASSERT_NE(mkdtemp(directory), nullptr);
  std::filesystem::current_path(directory);
  const PlatformBackends saved = Platform();
  RecordingScreen screen;
  PlatformBackends backends = saved;
  backends.Screen = &screen;
  UsePlatformBackends(backends);
  MachineReset();
  BusyLine line;
  UseHostLine(1, &line);
  AllowNodeMonitor();

  const int code = ProgramRun({}, [] {
    MonitorOpen(1);
    Client.Fd = ConnectToNodeSocket(NodeSocketName(1));
    ASSERT_GE(Client.Fd, 0);
    IdleWaitForKeys();  // the node takes its monitor in
    PortWrite(UartSlots[0].Base + 4, 0x09);  // MCR: DTR and OUT2
    PortWrite(UartSlots[0].Base, 'x');       // THR: held, the line has no room
    Events.clear();
    ExitProc = [] { Note("exit procedure"); };
  });

  Client.LookForTheEnd();
  close(Client.Fd);
  ResetHostLines();
  MachineReset();
  UsePlatformBackends(saved);
  std::filesystem::current_path(before);
  std::filesystem::remove_all(directory);
  EXPECT_EQ(code, 0);
  const std::vector<std::string> order = {"exit procedure", "line given x", "line flushed", "monitor told",
                                          "screen given back"};
  EXPECT_EQ(Events, order);
}

}  // namespace
