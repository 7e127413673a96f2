#pragma once
// A monitor of a node played by the test, as a careless or hostile peer of the node's own
// user would play it: it connects to the node's socket as the sysop's --watch does, then
// sends what the test has it send (a monitor's frames, frames no monitor sends, or a flood of
// either from a thread of its own), and never reads unless asked to.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>

#include "door/platform/monitor_frames.h"

std::string MonitorFrame(FrameKind kind, std::string_view payload = {});
std::string KeyFrame(std::uint16_t keystroke);

struct MonitorPeer {
  int Fd = -1;
  std::string Hello;  // the node's hello, as it came

  MonitorPeer() = default;
  ~MonitorPeer() { Close(); }
  MonitorPeer(const MonitorPeer&) = delete;
  MonitorPeer& operator=(const MonitorPeer&) = delete;

  // Connects to the socket, waiting up to the deadline for the node to listen, and reads
  // its hello; false when no node answered with one.
  bool Connect(const std::filesystem::path& socket,
               std::chrono::milliseconds deadline = std::chrono::seconds(10));
  // Sends all of the bytes; false when the node is gone (or took nothing for seconds).
  bool Send(std::string_view bytes);
  // The node has closed the connection within the deadline (whatever it sent meanwhile is
  // read and dropped).
  bool HungUpOn(std::chrono::milliseconds deadline);
  void Close();
};

// Sends a run of frames over and over, as fast as the node takes them, from a thread of its
// own until it goes (or the node hangs up).
class FrameFlood {
 public:
  FrameFlood(int fd, std::string frames);
  ~FrameFlood();
  FrameFlood(const FrameFlood&) = delete;
  FrameFlood& operator=(const FrameFlood&) = delete;
  std::uint64_t BytesSent() const { return Sent; }

 private:
  int Fd;
  std::string Frames;
  std::atomic<bool> Stop{false};
  std::atomic<std::uint64_t> Sent{0};
  std::thread Thread;
};
