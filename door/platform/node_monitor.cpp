#include "door/platform/node_monitor.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "door/platform/keyboard.h"
#include "door/platform/monitor_frames.h"
#include "door/platform/process.h"
#include "door/platform/screen.h"

namespace {

constexpr int MostMonitors = 4;
constexpr int MonitorSendBuffer = 256 * 1024;  // several whole screens: a slow monitor lags, the node does not

struct Monitor {
  int Fd = -1;
  FrameReader In;
  std::string Out;       // what the socket has not taken yet
  bool Watching = false;
  bool Behind = false;   // a screen was skipped while Out was full: send the newest once it drains
};

struct NodeMonitor {
  bool Allowed = false;
  int Listener = -1;
  int Number = 0;
  std::string Path;
  std::vector<Monitor> Monitors;
  std::string Caller, Line = "stdio", Place = "start";
  int (*MinutesLeft)() = nullptr;
  std::vector<std::string> Messages;
};

NodeMonitor Node;

bool MakeSocketAddress(const std::string& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

}  // namespace

int ConnectToNodeSocket(const std::string& path) {
  sockaddr_un address;
  if (!MakeSocketAddress(path, address)) return -1;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

bool SendAllToNodeSocket(int fd, std::string_view bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    const ssize_t sent = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    at += static_cast<std::size_t>(sent);
  }
  return true;
}

namespace {

// A socket some running node holds answers; one left by a killed node refuses.
bool HeldByARunningNode(const std::string& path) {
  const int probe = ConnectToNodeSocket(path);
  if (probe >= 0) close(probe);
  return probe >= 0;
}

int Listen(const sockaddr_un& address) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  const mode_t previous = umask(077);  // 0600 from the start: no moment open to others
  const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  umask(previous);
  if (!bound || listen(fd, MostMonitors) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

std::string HelloText() {
  std::string text = "node=" + std::to_string(Node.Number);
  text += "\ncaller=" + Node.Caller;
  text += "\nminutes=" + (Node.MinutesLeft != nullptr ? std::to_string(Node.MinutesLeft()) : std::string());
  text += "\nplace=" + Node.Place;
  text += "\nline=" + Node.Line + "\n";
  return text;
}

void Drop(Monitor& monitor) {
  if (monitor.Fd >= 0) close(monitor.Fd);
  monitor.Fd = -1;
}

void Flush(Monitor& monitor) {
  while (!monitor.Out.empty() && monitor.Fd >= 0) {
    const ssize_t sent = send(monitor.Fd, monitor.Out.data(), monitor.Out.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent > 0) {
      monitor.Out.erase(0, static_cast<std::size_t>(sent));
    } else if (sent < 0 && errno == EINTR) {
      continue;
    } else {
      if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) Drop(monitor);
      return;
    }
  }
}

void SendScreen(Monitor& monitor) {
  if (!monitor.Out.empty()) {
    monitor.Behind = true;
    return;
  }
  monitor.Behind = false;
  AppendFrame(monitor.Out, FrameKind::Screen, ScreenPayload(Video));
  Flush(monitor);
}

void Accept() {
  for (;;) {
    const int fd = accept4(Node.Listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    ucred peer{};
    socklen_t size = sizeof peer;
    const bool known = getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0;
    if (!known || !MonitorPeerAllowed(peer.uid, geteuid()) ||
        static_cast<int>(Node.Monitors.size()) >= MostMonitors) {
      close(fd);  // refused; the node plays on undisturbed
      continue;
    }
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &MonitorSendBuffer, sizeof MonitorSendBuffer);
    Monitor monitor;
    monitor.Fd = fd;
    AppendFrame(monitor.Out, FrameKind::Hello, HelloText());
    Flush(monitor);
    Node.Monitors.push_back(std::move(monitor));
  }
}

void Act(Monitor& monitor, const Frame& frame) {
  if (frame.Kind == FrameKind::Watch) {
    monitor.Watching = true;
    SendScreen(monitor);
  } else if (frame.Kind == FrameKind::Key && frame.Payload.size() == 2) {
    const auto low = static_cast<std::uint8_t>(frame.Payload[0]);
    const auto high = static_cast<std::uint8_t>(frame.Payload[1]);
    KeyboardPush(static_cast<std::uint16_t>(low | (high << 8)), KeySource::Monitor);
  }
}

void Read(Monitor& monitor) {
  char buffer[512];
  for (;;) {
    const ssize_t got = recv(monitor.Fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got > 0) {
      FrameReaderTake(monitor.In, buffer, static_cast<std::size_t>(got));
      continue;
    }
    if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) Drop(monitor);
    break;
  }
  Frame frame;
  while (monitor.Fd >= 0 && FrameReaderNext(monitor.In, frame)) Act(monitor, frame);
  if (monitor.In.Broken) Drop(monitor);
}

void ForgetDropped() {
  std::erase_if(Node.Monitors, [](const Monitor& m) { return m.Fd < 0; });
}

}  // namespace

bool MonitorPeerAllowed(unsigned peerUid, unsigned nodeUid) { return peerUid == nodeUid || peerUid == 0; }

void AllowNodeMonitor() { Node.Allowed = true; }

std::string MonitorFolderProblem() {
  struct stat folder {};
  if (lstat("nodes", &folder) != 0) {
    return access(".", W_OK | X_OK) == 0 ? "" : "the game directory does not let this user make nodes/";
  }
  if (!S_ISDIR(folder.st_mode)) return "nodes/ is no folder";
  if (access("nodes", W_OK | X_OK) != 0) {
    return "nodes/ belongs to user id " + std::to_string(folder.st_uid) + " and this user cannot make sockets in it";
  }
  return {};
}

std::string NodeSocketName(int node) { return "nodes/" + std::to_string(node) + ".sock"; }

void MonitorOpen(int node) {
  if (!Node.Allowed || Node.Listener >= 0) return;
  // The name is relative to the game directory, the working directory of every node and
  // monitor: a socket address holds at most 107 bytes, which a deep absolute path may pass.
  const std::string path = NodeSocketName(node);
  sockaddr_un address;
  if (!MakeSocketAddress(path, address)) return;
  if (mkdir("nodes", 0700) != 0 && errno != EEXIST) {
    SysopMessage("No monitor for this node: the folder nodes/ cannot be made (" + std::string(std::strerror(errno)) + ").");
    return;
  }
  chmod("nodes", 0700);
  struct stat existing {};
  if (lstat(path.c_str(), &existing) == 0) {
    if (S_ISSOCK(existing.st_mode) && HeldByARunningNode(path)) {
      SysopMessage("No monitor for this node: another running node publishes node " + std::to_string(node) + ".");
      return;
    }
    unlink(path.c_str());  // left by a node that was killed
  }
  Node.Listener = Listen(address);
  if (Node.Listener < 0) {
    SysopMessage("No monitor for this node: " + path + " cannot be made (" + std::string(std::strerror(errno)) + ").");
    return;
  }
  chmod(path.c_str(), 0600);
  Node.Path = path;
  Node.Number = node;
}

void MonitorClose() {
  if (Node.Listener < 0) return;
  std::string why;
  for (const std::string& message : Node.Messages) why += message + "\n";
  if (why.empty()) why = "The node has ended.\n";
  for (Monitor& monitor : Node.Monitors) {
    if (monitor.Fd < 0) continue;
    AppendFrame(monitor.Out, FrameKind::Ended, why);
    // A last, bounded wait so the reason arrives even behind a screen the monitor is reading.
    const int flags = fcntl(monitor.Fd, F_GETFL);
    fcntl(monitor.Fd, F_SETFL, flags & ~O_NONBLOCK);
    timeval limit{0, 500'000};
    setsockopt(monitor.Fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    SendAllToNodeSocket(monitor.Fd, monitor.Out);
    Drop(monitor);
  }
  Node.Monitors.clear();
  close(Node.Listener);
  Node.Listener = -1;
  unlink(Node.Path.c_str());
  Node.Path.clear();
  Node.Messages.clear();
}

void MonitorSetCaller(std::string_view caller) { Node.Caller = caller; }
void MonitorSetLine(std::string_view line) { Node.Line = line; }
void MonitorSetPlace(std::string_view place) { Node.Place = place; }
void MonitorMinutesFrom(int (*minutesLeft)()) { Node.MinutesLeft = minutesLeft; }

void MonitorRecordMessage(std::string_view text) {
  if (Node.Listener >= 0 && Node.Messages.size() < 16) Node.Messages.emplace_back(text);
}

void MonitorNote(std::string_view text) {
  for (Monitor& monitor : Node.Monitors) {
    if (!monitor.Watching || monitor.Fd < 0) continue;
    AppendFrame(monitor.Out, FrameKind::Note, text);
    Flush(monitor);
  }
  ForgetDropped();
}

int MonitorDescriptors(int* fds, int max) {
  int count = 0;
  if (Node.Listener >= 0 && count < max) fds[count++] = Node.Listener;
  for (const Monitor& monitor : Node.Monitors) {
    if (count < max && monitor.Fd >= 0) fds[count++] = monitor.Fd;
  }
  return count;
}

void MonitorService() {
  if (Node.Listener < 0) return;
  Accept();
  for (Monitor& monitor : Node.Monitors) {
    if (monitor.Fd >= 0) Read(monitor);
    if (monitor.Fd >= 0) Flush(monitor);
    if (monitor.Fd >= 0 && monitor.Watching && monitor.Behind && monitor.Out.empty()) SendScreen(monitor);
  }
  ForgetDropped();
}

void MonitorPresent() {
  for (Monitor& monitor : Node.Monitors) {
    if (monitor.Fd < 0 || !monitor.Watching) continue;
    Flush(monitor);
    SendScreen(monitor);
  }
  ForgetDropped();
}
