/*
 * Plays the monitor's end of a node's framed socket connection. Connect comes first: it opens the
 * socket and takes the hello, after which Send writes raw bytes and HungUpOn drains input until
 * the node closes. FrameFlood borrows a descriptor, which has to stay open until the flood is
 * destroyed.
 */
#include "tests/support/monitor_peer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "door/platform/node_monitor.h"

using Clock = std::chrono::steady_clock;

std::string MonitorFrame(FrameKind kind, std::string_view payload) {
  std::string frame;
  AppendFrame(frame, kind, payload);
  return frame;
}

std::string KeyFrame(std::uint16_t keystroke) {
  // Low byte first: 0x1234 goes out as 0x34, 0x12. The explicit length below keeps a zero byte,
  // which would end a C string.
  const char bytes[2] = {static_cast<char>(keystroke & 0xFF), static_cast<char>(keystroke >> 8)};
  return MonitorFrame(FrameKind::Key, std::string_view(bytes, 2));
}

bool MonitorPeer::Connect(const std::filesystem::path& socket, std::chrono::milliseconds deadline) {
  const auto end = Clock::now() + deadline;
  while ((Fd = ConnectToNodeSocket(socket.string())) < 0) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // A send that the node does not take for seconds fails, so no test hangs on a stuck node.
  timeval limit{5, 0};
  setsockopt(Fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  FrameReader reader(LargestFrame, 2 * (LargestFrame + 4));
  Frame frame;
  // The hello may come in pieces, so the reader is asked again after every recv. The wait for the
  // socket and this one share a single deadline.
  while (!FrameReaderNext(reader, frame)) {
    pollfd wait{Fd, POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0 || poll(&wait, 1, static_cast<int>(left)) <= 0) return false;
    const auto room = FrameReaderRoom(reader);
    const ssize_t got = recv(Fd, room.data(), room.size(), 0);
    if (got <= 0) return false;
    FrameReaderFilled(reader, static_cast<std::size_t>(got));
  }
  if (frame.Kind != FrameKind::Hello) return false;
  Hello = frame.Payload;
  return true;
}

bool MonitorPeer::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    // Without MSG_NOSIGNAL, writing to a closed connection would raise SIGPIPE and end the test
    // process instead of failing here.
    const ssize_t sent = send(Fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

bool MonitorPeer::HungUpOn(std::chrono::milliseconds deadline) {
  const auto end = Clock::now() + deadline;
  char buffer[65536];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    pollfd wait{Fd, POLLIN, 0};
    if (left <= 0 || poll(&wait, 1, static_cast<int>(left)) <= 0) return false;
    const ssize_t got = recv(Fd, buffer, sizeof buffer, MSG_DONTWAIT);
    // A peer that closes with bytes still unread can show up as a reset, so that counts too.
    if (got == 0 || (got < 0 && errno == ECONNRESET)) return true;
  }
}

void MonitorPeer::Close() {
  if (Fd >= 0) close(Fd);
  Fd = -1;
}

FrameFlood::FrameFlood(int fd, std::string frames) : Fd(fd), Frames(std::move(frames)) {
  Thread = std::thread([this] {
    while (!Stop) {
      pollfd wait{Fd, POLLOUT, 0};
      // The 50 ms limit lets the thread notice Stop while the node takes nothing, so the
      // destructor's join can end.
      if (poll(&wait, 1, 50) <= 0) continue;
      if ((wait.revents & (POLLERR | POLLHUP)) != 0) return;
      const ssize_t sent = send(Fd, Frames.data(), Frames.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      if (sent > 0) Sent += static_cast<std::uint64_t>(sent);
      // A run cut short leaves the node in the middle of a frame: the rest goes next.
      if (sent > 0 && static_cast<std::size_t>(sent) < Frames.size()) {
        // With ABCDEF and 2 bytes sent, the run becomes CDEFAB; sent whole, it ends at B and the
        // next pass starts at C, keeping the stream in order.
        Frames = Frames.substr(static_cast<std::size_t>(sent)) + Frames.substr(0, static_cast<std::size_t>(sent));
      }
      if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return;
    }
  });
}

FrameFlood::~FrameFlood() {
  Stop = true;
  Thread.join();
}
