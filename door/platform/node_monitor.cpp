#include "door/platform/node_monitor.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "door/platform/clock.h"
#include "door/platform/keyboard.h"
#include "door/platform/monitor_frames.h"
#include "door/platform/process.h"
#include "door/platform/screen.h"

namespace {

constexpr int MostMonitors = 4;
// How soon a screen a monitor's socket had no room for is tried again.
constexpr int BehindRetryMs = 100;
constexpr int MonitorSendBuffer = 256 * 1024;  // several whole screens: a slow monitor lags, the node does not

// What the node reads from a monitor in one pass, at most: a few dozen keys, more than the
// keyboard holds, so a peer that never stops sending cannot keep the node from its caller.
constexpr std::size_t MonitorReadPerPass = 256;
// What may wait for a monitor that does not read: a screen and the hello, with notes beside
// them; a note that finds no room is not sent (the next screen shows where the node is).
constexpr std::size_t MostUnsent = 16 * 1024;

struct Monitor {
  int Fd = -1;
  std::uint32_t Number = 0;  // its keys carry it, so that a box it opened goes with it
  FrameReader In{LargestMonitorFrame, MonitorReadPerPass};
  std::string Out;       // what the socket has not taken yet
  bool Watching = false;
  bool Behind = false;   // a screen was skipped while Out was full: send the newest once it drains
};

struct NodeMonitor {
  bool Allowed = false;
  int Folder = -1;  // nodes/, opened once: every name below is looked up in it, never by path
  int Listener = -1;
  int Number = 0;
  std::string Name;  // the socket's name in the folder
  std::uint32_t MonitorsSeen = 0;
  std::vector<Monitor> Monitors;
  std::string Caller, Line = "stdio", Place = "start";
  int (*MinutesLeft)() = nullptr;
  std::vector<std::string> Messages;
};

NodeMonitor Node;

bool MakeSocketAddress(const std::string& path, sockaddr_un& address) {
  address = {};
  address.sun_family = AF_UNIX;
  // The closing zero must fit too, so a path exactly as long as sun_path is refused.
  if (path.size() >= sizeof address.sun_path) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return true;
}

}  // namespace

int ConnectToNodeSocket(const std::string& path, int patienceMs) {
  sockaddr_un address;
  if (!MakeSocketAddress(path, address)) return -1;
  // Without blocking: a Unix socket's connect waits while the listener's queue is full.
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  constexpr int RetryMs = 10;
  for (int waited = 0; connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0;) {
    const int error = errno;
    if ((error != EAGAIN && error != EINTR) || waited >= patienceMs) {
      close(fd);
      errno = error;
      return -1;
    }
    if (error == EAGAIN) {
      poll(nullptr, 0, RetryMs);
      waited += RetryMs;
    }
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

bool NodeSocketPeerTrusted(int fd, unsigned* peerUid) {
  ucred peer{};
  socklen_t size = sizeof peer;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
  if (peerUid != nullptr) *peerUid = peer.uid;
  return MonitorPeerAllowed(peer.uid, geteuid());
}

bool SendAllToNodeSocket(int fd, std::string_view bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    // MSG_NOSIGNAL makes a vanished peer an error return; by default SIGPIPE would end the
    // process. A send may take only part of the bytes, so the loop goes on from where it stopped.
    const ssize_t sent = send(fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (sent <= 0) return false;
    at += static_cast<std::size_t>(sent);
  }
  return true;
}

namespace {

constexpr const char* NodesFolder = "nodes";

std::string SocketFileName(int node) { return std::to_string(node) + ".sock"; }

// Why nodes/ is no folder for a node's socket.
constexpr const char* NotAFolder = "nodes is a link or a file, not a folder";
std::string AnotherUsersFolder(uid_t owner) {
  return "the folder nodes/ belongs to another user (user id " + std::to_string(owner) + ")";
}

std::string ErrorText() { return std::strerror(errno); }

void CloseTheFolder() {
  if (Node.Folder >= 0) close(Node.Folder);
  Node.Folder = -1;
}

// A name in the opened folder as a socket address: the folder's descriptor stands for its
// path, so the address reaches the folder the node checked, whatever is renamed meanwhile in
// the game directory (which others may be able to write). It is short, besides: a socket
// address holds at most 107 bytes, which a deep game directory may pass.
std::string InFolder(const std::string& name) {
  return "/proc/self/fd/" + std::to_string(Node.Folder) + "/" + name;
}

// A socket some running node holds answers; one left by a killed node refuses.
bool HeldByARunningNode(const std::string& name) {
  const int probe = ConnectToNodeSocket(InFolder(name), 0);
  if (probe >= 0) close(probe);
  return probe >= 0 || errno == EAGAIN;  // a full queue is a listener, busy or not
}

// Only ever a socket is removed from the folder: a link or a file planted under a socket's
// name stays as it is.
bool IsSocket(const std::string& name) {
  struct stat entry {};
  return fstatat(Node.Folder, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 && S_ISSOCK(entry.st_mode);
}

void RemoveSocket(const std::string& name) {
  if (Node.Folder >= 0 && !name.empty() && IsSocket(name)) unlinkat(Node.Folder, name.c_str(), 0);
}

int Listen(const sockaddr_un& address) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  const mode_t previous = umask(077);  // owner only from the start: no moment open to others
  const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  umask(previous);
  if (!bound || listen(fd, MostMonitors) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// nodes/ under the game directory, a folder of the node's own user: opened without following
// a link and only as a folder, checked and set to 0700 through the open descriptor, so that
// nothing another user puts there (a link to a folder of the node's, a file) is changed. The
// reason it cannot be used, or empty.
std::string OpenTheFolder() {
  if (mkdir(NodesFolder, 0700) != 0 && errno != EEXIST) return "the folder nodes/ cannot be made (" + ErrorText() + ")";
  Node.Folder = open(NodesFolder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (Node.Folder < 0 && (errno == ELOOP || errno == ENOTDIR)) return NotAFolder;
  if (Node.Folder < 0) return "the folder nodes/ cannot be opened (" + ErrorText() + ")";
  struct stat folder {};
  if (fstat(Node.Folder, &folder) != 0) return "the folder nodes/ cannot be read (" + ErrorText() + ")";
  if (folder.st_uid != geteuid()) return AnotherUsersFolder(folder.st_uid);
  if ((folder.st_mode & 07777) != 0700 && fchmod(Node.Folder, 0700) != 0) {
    return "the folder nodes/ cannot be made private (" + ErrorText() + ")";
  }
  return {};
}

// The folder, then the node's socket in it: a socket left by a node that was killed is
// replaced; anything else under its name is left alone. The reason there is none, or empty.
std::string TakeTheFolder(const std::string& name) {
  if (std::string why = OpenTheFolder(); !why.empty()) return why;
  const std::string shown = std::string(NodesFolder) + "/" + name;
  struct stat existing {};
  if (fstatat(Node.Folder, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!S_ISSOCK(existing.st_mode)) return shown + " is there and is no socket; it is left as it is";
    if (HeldByARunningNode(name)) return "another running node publishes " + shown;
    unlinkat(Node.Folder, name.c_str(), 0);  // left by a node that was killed
  }
  sockaddr_un address;
  if (!MakeSocketAddress(InFolder(name), address)) return shown + " has no address";
  Node.Listener = Listen(address);
  if (Node.Listener < 0) return shown + " cannot be made (" + ErrorText() + ")";
  fchmodat(Node.Folder, name.c_str(), 0600, 0);
  return {};
}

// HelloValue reads this back line by line, so a value must not contain a line feed. Without a
// MinutesLeft function the minutes stay empty.
std::string HelloText() {
  std::string text = "node=" + std::to_string(Node.Number);
  text += "\ncaller=" + Node.Caller;
  text += "\nminutes=" + (Node.MinutesLeft != nullptr ? std::to_string(Node.MinutesLeft()) : std::string());
  text += "\nplace=" + Node.Place;
  text += "\nline=" + Node.Line + "\n";
  return text;
}

// Only marks the entry with Fd -1. Callers may be in the middle of a loop over Node.Monitors, so
// ForgetDropped removes it later.
void Drop(Monitor& monitor) {
  if (monitor.Fd >= 0) close(monitor.Fd);
  monitor.Fd = -1;
}

// Sends until Out is empty or the socket is full. In the second case the rest stays in Out for the
// next MonitorService or MonitorPresent; an error other than EINTR or a full socket drops the
// monitor.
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

// A screen is queued only when Out is empty, so unsent screens do not pile up. If screen A is
// stuck while B and C are drawn, those two only set Behind, and once A is gone the monitor gets
// Video as it then stands.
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
    if (!NodeSocketPeerTrusted(fd) || static_cast<int>(Node.Monitors.size()) >= MostMonitors) {
      close(fd);  // refused; the node plays on undisturbed
      continue;
    }
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &MonitorSendBuffer, sizeof MonitorSendBuffer);
    Monitor monitor;
    monitor.Fd = fd;
    monitor.Number = ++Node.MonitorsSeen;
    AppendFrame(monitor.Out, FrameKind::Hello, HelloText());
    Flush(monitor);
    Node.Monitors.push_back(std::move(monitor));
  }
}

// What a monitor may send: its Watch frame and the sysop's keys. Anything else is no monitor
// of ours speaking: false, and it is dropped.
bool Act(Monitor& monitor, const Frame& frame) {
  if (frame.Kind == FrameKind::Watch && frame.Payload.empty()) {
    monitor.Watching = true;
    SendScreen(monitor);
    return true;
  }
  if (frame.Kind == FrameKind::Key && frame.Payload.size() == 2) {
    const auto low = static_cast<std::uint8_t>(frame.Payload[0]);
    const auto high = static_cast<std::uint8_t>(frame.Payload[1]);
    KeyboardPush(static_cast<std::uint16_t>(low | (high << 8)), KeySource::Monitor, monitor.Number);
    return true;
  }
  return false;
}

// One read a pass, of what the reader has room for, and the frames it completed, taken where
// they stand.
void Read(Monitor& monitor) {
  const std::span<char> room = FrameReaderRoom(monitor.In);
  const ssize_t got = recv(monitor.Fd, room.data(), room.size(), MSG_DONTWAIT);
  if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
    Drop(monitor);
    return;
  }
  if (got > 0) FrameReaderFilled(monitor.In, static_cast<std::size_t>(got));
  Frame frame;
  while (monitor.Fd >= 0 && FrameReaderNext(monitor.In, frame)) {
    if (!Act(monitor, frame)) Drop(monitor);
  }
  if (monitor.In.Broken) Drop(monitor);
}

void ForgetDropped() {
  // Must run after a loop over Node.Monitors, not inside it, since erasing moves the elements.
  std::erase_if(Node.Monitors, [](const Monitor& m) { return m.Fd < 0; });
}

}  // namespace

bool MonitorPeerAllowed(unsigned peerUid, unsigned nodeUid) { return peerUid == nodeUid || peerUid == 0; }

void AllowNodeMonitor() { Node.Allowed = true; }

std::string NodeSocketName(int node) { return std::string(NodesFolder) + "/" + SocketFileName(node); }

// The same rules as MonitorOpen's, looked at without making or changing anything.
std::string MonitorFolderProblem() {
  struct stat folder {};
  if (lstat(NodesFolder, &folder) != 0) {
    return access(".", W_OK | X_OK) == 0 ? "" : "the game directory does not let this user make nodes/";
  }
  if (!S_ISDIR(folder.st_mode)) return NotAFolder;
  if (folder.st_uid != geteuid()) return AnotherUsersFolder(folder.st_uid);
  return {};
}

void MonitorOpen(int node) {
  if (!Node.Allowed || Node.Listener >= 0) return;
  const std::string name = SocketFileName(node);
  const std::string why = TakeTheFolder(name);
  if (!why.empty()) {
    SysopMessage("No monitor for this node: " + why + "; the call plays on.");
    CloseTheFolder();
    return;
  }
  Node.Name = name;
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
  RemoveSocket(Node.Name);
  CloseTheFolder();
  Node.Name.clear();
  Node.Messages.clear();
}

bool MonitorAttached(std::uint32_t number) {
  return std::any_of(Node.Monitors.begin(), Node.Monitors.end(),
                     [number](const Monitor& m) { return m.Fd >= 0 && m.Number == number; });
}

void MonitorSetCaller(std::string_view caller) { Node.Caller = caller; }
void MonitorSetLine(std::string_view line) { Node.Line = line; }
void MonitorSetPlace(std::string_view place) { Node.Place = place; }
void MonitorMinutesFrom(int (*minutesLeft)()) { Node.MinutesLeft = minutesLeft; }

void MonitorRecordMessage(std::string_view text) {
  // The first sixteen messages are kept and later ones left out.
  if (Node.Listener >= 0 && Node.Messages.size() < 16) Node.Messages.emplace_back(text);
}

void MonitorService() {
  if (Node.Listener < 0) return;
  // Accept may grow the vector and move its elements, so it must finish before the loop takes
  // references to them.
  Accept();
  for (Monitor& monitor : Node.Monitors) {
    if (monitor.Fd >= 0) Read(monitor);
    if (monitor.Fd >= 0) Flush(monitor);
    if (monitor.Fd >= 0 && monitor.Watching && monitor.Behind && monitor.Out.empty()) SendScreen(monitor);
  }
  ForgetDropped();
}

bool MonitorWatching() {
  return std::any_of(Node.Monitors.begin(), Node.Monitors.end(),
                     [](const Monitor& monitor) { return monitor.Fd >= 0 && monitor.Watching; });
}

void MonitorNote(std::string_view text) {
  for (Monitor& monitor : Node.Monitors) {
    if (!monitor.Watching || monitor.Fd < 0 || monitor.Out.size() + text.size() > MostUnsent) continue;
    AppendFrame(monitor.Out, FrameKind::Note, text);
    Flush(monitor);
  }
  ForgetDropped();
}

namespace {

int MonitorDescriptors(int* fds, int max) {
  int count = 0;
  // The listener comes first, so it is the last to be left out when max is small.
  if (Node.Listener >= 0 && count < max) fds[count++] = Node.Listener;
  for (const Monitor& monitor : Node.Monitors) {
    if (count < max && monitor.Fd >= 0) fds[count++] = monitor.Fd;
  }
  return count;
}

// The screen changed: attached monitors are sent it.
void MonitorPresent() {
  for (Monitor& monitor : Node.Monitors) {
    if (monitor.Fd < 0 || !monitor.Watching) continue;
    // Emptying Out first lets the new screen go now; otherwise SendScreen would only mark it
    // Behind.
    Flush(monitor);
    SendScreen(monitor);
  }
  ForgetDropped();
}

// A monitor with a screen its socket has not taken yet.
bool MonitorsBehind() {
  return std::any_of(Node.Monitors.begin(), Node.Monitors.end(),
                     [](const Monitor& monitor) { return monitor.Fd >= 0 && (monitor.Behind || !monitor.Out.empty()); });
}

// Served when one of its descriptors was found readable, or while a monitor is behind, never
// polled otherwise. A monitor's keys are local keys: watched by a wait for them alone too.
constexpr IdleService MonitorWatch{
    .WatchedForLocalKeys = true,
    .Descriptors = MonitorDescriptors,
    .AfterWait = [](bool ready) {
      if (ready || MonitorsBehind()) MonitorService();
    },
    .Presented = MonitorPresent,
    .MsUntilDue = [] { return MonitorsBehind() ? BehindRetryMs : -1; },
};
[[maybe_unused]] const bool Served = ServeInIdleWaits(MonitorWatch) &&
                                     AtProgramEnd(EndStep::Monitors, MonitorClose) &&
                                     ListenToSysopMessages(MonitorRecordMessage);

}  // namespace
