// What a monitor sends on a node's socket, read by the node as it serves its monitors: the
// real socket of node 1 in a folder of its own, a monitor connected to it that sends the
// input in pieces, the node's service between the pieces. The keys that reach the keyboard
// are keys of the monitor's Key frames, in order, never more than the keyboard holds; a
// monitor that sends anything but a monitor's frames is dropped, one that does not is kept;
// and what the node holds for a monitor stays within its bound, however much it is sent.
#include <sanitizer/allocator_interface.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "door/platform/keyboard.h"
#include "door/platform/monitor_frames.h"
#include "door/platform/node_monitor.h"

namespace {

constexpr std::size_t Pieces[] = {1, 5, 64, 4096};
// A screen, the hello and notes for a monitor that does not read, the reader and the record
// of the monitor itself: what one monitor may cost the node, with room to spare.
constexpr std::size_t MostHeldForAMonitor = 64 * 1024;

std::uint32_t MonitorsSeen = 0;

// What the input is, read as a monitor's frames by a reader written apart from the node's:
// the keys of its Key frames up to the first frame no monitor sends, and whether one came.
struct Expected {
  std::vector<std::uint16_t> Keys;
  bool Alien = false;
};

Expected ReadAsAMonitor(const std::uint8_t* data, std::size_t size) {
  Expected expected;
  for (std::size_t at = 0; size - at >= 4;) {
    const std::uint32_t length = data[at] | data[at + 1] << 8 | data[at + 2] << 16 | std::uint32_t{data[at + 3]} << 24;
    if (length == 0 || length > 3) {
      expected.Alien = true;
      break;
    }
    if (size - at < 4 + length) break;  // not yet whole
    const std::uint8_t kind = data[at + 4];
    if (kind == static_cast<std::uint8_t>(FrameKind::Key) && length == 3) {
      expected.Keys.push_back(static_cast<std::uint16_t>(data[at + 5] | data[at + 6] << 8));
    } else if (kind != static_cast<std::uint8_t>(FrameKind::Watch) || length != 1) {
      expected.Alien = true;
      break;
    }
    at += 4 + length;
  }
  return expected;
}

bool IsInOrderWithin(const std::vector<std::uint16_t>& taken, const std::vector<std::uint16_t>& all) {
  std::size_t at = 0;
  for (const std::uint16_t key : taken) {
    while (at < all.size() && all[at] != key) ++at;
    if (at == all.size()) return false;
    ++at;
  }
  return true;
}

// Reads what the node sent; true once it has closed its end.
bool NodeHungUp(int fd) {
  char buffer[65536];
  for (;;) {
    const ssize_t got = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got == 0 || (got < 0 && errno == ECONNRESET)) return true;
    if (got < 0) return false;
  }
}

// The fuzz build runs under AddressSanitizer, whose allocator counts what is held.
std::size_t HeapInUse() { return __sanitizer_get_current_allocated_bytes(); }

char Folder[] = "/tmp/astrolux-monitor-fuzz-XXXXXX";

// The node's socket goes as a node's does, then its folder and the run's own.
void RemoveTheNode() {
  MonitorClose();
  rmdir("nodes");
  if (chdir("/") == 0) rmdir(Folder);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (mkdtemp(Folder) == nullptr || chdir(Folder) != 0) std::abort();
  AllowNodeMonitor();
  MonitorOpen(1);
  std::atexit(RemoveTheNode);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = Pieces[data[0] & 3];
  ++data;
  --size;
  const Expected expected = ReadAsAMonitor(data, size);

  KeyboardClear();
  const std::size_t heapBefore = HeapInUse();
  const int monitor = ConnectToNodeSocket(NodeSocketName(1));
  if (monitor < 0) std::abort();
  const std::uint32_t number = ++MonitorsSeen;
  MonitorService();  // takes the monitor
  if (!MonitorAttached(number)) std::abort();

  // The input in pieces, each served at once, then passes until the node has read it all:
  // the keyboard is not read meanwhile.
  for (std::size_t at = 0; at < size; at += piece) {
    const std::size_t count = std::min(piece, size - at);
    const ssize_t sent = send(monitor, data + at, count, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent < 0 && (errno == EPIPE || errno == ECONNRESET)) break;  // dropped: checked below
    if (sent != static_cast<ssize_t>(count)) std::abort();
    MonitorService();
  }
  for (std::size_t pass = 0; pass < size / 16 + 2; ++pass) MonitorService();
  if (HeapInUse() > heapBefore + MostHeldForAMonitor) std::abort();

  std::vector<std::uint16_t> taken;
  for (std::uint16_t key = 0; KeyboardTake(key);) taken.push_back(key);
  if (taken.size() > KeyboardBufferSize || !IsInOrderWithin(taken, expected.Keys)) std::abort();
  if (!expected.Keys.empty() && taken.empty()) std::abort();  // the first keys always find room
  if (NodeHungUp(monitor) != expected.Alien || MonitorAttached(number) == expected.Alien) std::abort();

  close(monitor);
  MonitorService();  // the hang-up
  if (MonitorAttached(number)) std::abort();
  return 0;
}
