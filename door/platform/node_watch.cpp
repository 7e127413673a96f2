#include "door/platform/node_watch.h"

#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>

#include "door/platform/backends.h"
#include "door/platform/clock.h"
#include "door/platform/keyboard.h"
#include "door/platform/monitor_frames.h"
#include "door/platform/node_monitor.h"
#include "door/platform/process.h"
#include "door/platform/screen.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr std::uint8_t DetachKey = 0x1D;   // Ctrl-]
constexpr std::uint8_t HintAttribute = 0x1F;  // white on blue: the monitor's own, not the node's
constexpr auto NoteLasts = std::chrono::seconds(5);

// Text a node sent, for the sysop's terminal as it stands outside the monitor's screen (the
// node list, why the node ended): printable ASCII and line ends pass, every other byte shows
// as "?", so that nothing sent on a node's socket acts on the terminal (an escape sequence,
// a title, a bell). The screen itself is drawn in cells, as glyphs.
std::string PrintableText(std::string_view text) {
  std::string shown(text);
  for (char& c : shown) {
    if (c != '\n' && (c < 0x20 || c > 0x7E)) c = '?';
  }
  return shown;
}

std::string Shown(std::string_view hello, std::string_view key) { return PrintableText(HelloValue(hello, key)); }

// What a node may send, held at once: its largest frame twice over, so that a read always
// finds room behind a frame not yet whole.
constexpr std::size_t NodeReadRoom = 2 * (LargestFrame + 4);

FrameReader NodeFrameReader() { return FrameReader(LargestFrame, NodeReadRoom); }

// One read into the reader's room; false when the node has hung up (or the read failed).
bool ReceiveFrames(int fd, FrameReader& reader, int flags) {
  const std::span<char> room = FrameReaderRoom(reader);
  const ssize_t got = recv(fd, room.data(), room.size(), flags);
  if (got > 0) FrameReaderFilled(reader, static_cast<std::size_t>(got));
  return got > 0 || (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR));
}

// Reads until a whole frame has come; false at the deadline or when the node hangs up.
bool ReadFrame(int fd, FrameReader& reader, Frame& frame, int deadlineMs) {
  const auto end = SteadyClock::now() + std::chrono::milliseconds(deadlineMs);
  while (!FrameReaderNext(reader, frame)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - SteadyClock::now()).count();
    pollfd wait{fd, POLLIN, 0};
    if (reader.Broken || left <= 0 || poll(&wait, 1, static_cast<int>(left)) <= 0) return false;
    if (!ReceiveFrames(fd, reader, 0)) return false;
  }
  return true;
}

enum class NodeAnswer { Connected, Nothing, Stranger, Refused };

// A node's socket, connected, its listener's user checked and its hello read within the
// deadline.
struct NodeConnection {
  int Fd = -1;
  unsigned Uid = 0;
  FrameReader Reader = NodeFrameReader();
  std::string Hello;
};

NodeAnswer Answer(NodeConnection& node, int deadlineMs) {
  if (!NodeSocketPeerTrusted(node.Fd, &node.Uid)) return NodeAnswer::Stranger;
  Frame frame;
  if (!ReadFrame(node.Fd, node.Reader, frame, deadlineMs) || frame.Kind != FrameKind::Hello) return NodeAnswer::Refused;
  node.Hello = frame.Payload;
  return NodeAnswer::Connected;
}

NodeAnswer ConnectToNode(const std::string& path, int deadlineMs, NodeConnection& node) {
  node.Fd = ConnectToNodeSocket(path);
  if (node.Fd < 0) return NodeAnswer::Nothing;
  const NodeAnswer answer = Answer(node, deadlineMs);
  if (answer != NodeAnswer::Connected) {
    close(node.Fd);
    node.Fd = -1;
  }
  return answer;
}

// --nodes: one line a running node; sockets that no node answers on are left out, and so
// are sockets another user holds.
int ListNodes() {
  std::map<int, std::string> hellos;
  if (DIR* folder = opendir("nodes")) {
    while (const dirent* entry = readdir(folder)) {
      const std::string name = entry->d_name;
      if (name.size() <= 5 || name.substr(name.size() - 5) != ".sock") continue;
      NodeConnection node;
      if (ConnectToNode("nodes/" + name, 1000, node) != NodeAnswer::Connected) continue;
      hellos[std::atoi(name.c_str())] = node.Hello;
      close(node.Fd);
    }
    closedir(folder);
  }
  if (hellos.empty()) {
    std::printf("No node is running in this game directory.\n");
    return 0;
  }
  std::printf("%4s  %-30s %5s  %-13s %s\n", "Node", "Caller", "Left", "Where", "Line");
  for (const auto& [node, hello] : hellos) {
    std::printf("%4d  %-30s %5s  %-13s %s\n", node, Shown(hello, "caller").c_str(), Shown(hello, "minutes").c_str(),
                Shown(hello, "place").c_str(), Shown(hello, "line").c_str());
  }
  return 0;
}

// The monitor's screen: the node's rows as they came, and the monitor's own hint line under
// its status line.
struct Monitor {
  int Node = 0;
  NodeConnection Link;
  std::string Caller;
  std::string Note;
  SteadyClock::time_point NoteUntil;
  // Empty while the connection lasts; any text here stops Watch and is printed at the end.
  std::string Ending;
  bool Detached = false;
};

void DrawHint(const Monitor& monitor, int nodeRows) {
  if (nodeRows >= MaxScreenRows) return;  // a 50-row node fills the largest screen
  Video.Rows = nodeRows + 1;
  std::string hint = monitor.Note;
  if (hint.empty() || SteadyClock::now() >= monitor.NoteUntil) {
    hint = " Monitor of node " + std::to_string(monitor.Node) + (monitor.Caller.empty() ? "" : " (" + monitor.Caller + ")") +
           "    Ctrl-] detaches, the node plays on";
  } else {
    hint = " " + hint;
  }
  hint.resize(ScreenColumns, ' ');
  VideoRowsInOrder(Video);
  for (int column = 0; column < ScreenColumns; ++column) {
    const std::size_t at = static_cast<std::size_t>((nodeRows * ScreenColumns + column) * 2);
    Video.Memory[at] = static_cast<std::uint8_t>(hint[static_cast<std::size_t>(column)]);
    Video.Memory[at + 1] = HintAttribute;
  }
  Video.Dirty = true;
}

void TakeFrames(Monitor& monitor, int& nodeRows) {
  if (!ReceiveFrames(monitor.Link.Fd, monitor.Link.Reader, MSG_DONTWAIT)) monitor.Ending = "The node is gone.";
  Frame frame;
  while (monitor.Ending.empty() && FrameReaderNext(monitor.Link.Reader, frame)) {
    if (frame.Kind == FrameKind::Screen && ApplyScreenPayload(frame.Payload, Video)) {
      nodeRows = Video.Rows;
      DrawHint(monitor, nodeRows);
    } else if (frame.Kind == FrameKind::Note) {
      monitor.Note = frame.Payload;
      monitor.NoteUntil = SteadyClock::now() + NoteLasts;
      DrawHint(monitor, nodeRows);
    } else if (frame.Kind == FrameKind::Ended) {
      monitor.Ending = frame.Payload;
    }
  }
  if (monitor.Link.Reader.Broken) monitor.Ending = "The node sent what no node sends.";
}

// The keys the terminal has (taking from an empty queue asks the terminal).
void SendKeys(Monitor& monitor) {
  std::uint16_t keystroke = 0;
  std::string frames;
  while (KeyboardTake(keystroke)) {
    if ((keystroke & 0xFF) == DetachKey) {
      monitor.Detached = true;
      break;
    }
    const char bytes[2] = {static_cast<char>(keystroke & 0xFF), static_cast<char>(keystroke >> 8)};
    AppendFrame(frames, FrameKind::Key, std::string_view(bytes, 2));
  }
  if (!frames.empty() && !SendAllToNodeSocket(monitor.Link.Fd, frames)) monitor.Ending = "The node is gone.";
}

void Watch(Monitor& monitor) {
  int nodeRows = 25;
  while (monitor.Ending.empty() && !monitor.Detached) {
    PresentScreen();
    pollfd waits[2] = {{monitor.Link.Fd, POLLIN, 0}, {Platform().Screen->KeyDescriptor(), POLLIN, 0}};
    const int ready = poll(waits, 2, 1000);
    ActOnPendingSignals();
    if (ready < 0) continue;  // a signal: a resize is handed out by the key poll
    if (waits[0].revents != 0) TakeFrames(monitor, nodeRows);
    SendKeys(monitor);
    if (!monitor.Note.empty() && SteadyClock::now() >= monitor.NoteUntil) {
      monitor.Note.clear();
      DrawHint(monitor, nodeRows);
    }
  }
}

int WatchNode(int node) {
  Monitor monitor;
  monitor.Node = node;
  const std::string path = NodeSocketName(node);
  switch (ConnectToNode(path, 2000, monitor.Link)) {
    case NodeAnswer::Connected: break;
    case NodeAnswer::Nothing:
      if (errno == EAGAIN) {
        std::fprintf(stderr, "Node %d does not answer: %s takes no more connections.\n", node, path.c_str());
        return 1;
      }
      std::fprintf(stderr, "No node %d is running in this game directory (%s: %s).\n", node, path.c_str(),
                   std::strerror(errno));
      return 1;
    case NodeAnswer::Stranger:
      std::fprintf(stderr,
                   "Node %d is not watched: %s is held by another user (user id %u), not by a node of yours "
                   "(run the monitor as the user the nodes run as).\n",
                   node, path.c_str(), monitor.Link.Uid);
      return 1;
    case NodeAnswer::Refused:
      std::fprintf(stderr, "Node %d refused the monitor (run it as the user the nodes run as).\n", node);
      return 1;
  }
  monitor.Caller = HelloValue(monitor.Link.Hello, "caller");
  if (!StartTerminalScreen()) {
    std::fprintf(stderr, "The monitor draws the node's screen: start it from a terminal.\n");
    return 1;
  }
  std::string watch;
  AppendFrame(watch, FrameKind::Watch, {});
  if (!SendAllToNodeSocket(monitor.Link.Fd, watch)) monitor.Ending = "The node is gone.";
  Watch(monitor);
  close(monitor.Link.Fd);
  Platform().Screen->Shutdown();
  if (monitor.Detached) {
    std::printf("Detached from node %d; it plays on.\n", node);
  } else {
    const std::string ending = PrintableText(monitor.Ending);
    std::printf("Node %d: %s", node, ending.c_str());
    if (ending.empty() || ending.back() != '\n') std::printf("\n");
  }
  return 0;
}

}  // namespace

bool NodeToolAsked(const std::vector<std::string>& arguments) {
  return std::any_of(arguments.begin(), arguments.end(), [](const std::string& argument) {
    // rfind limited to position 0 tests for a prefix and does not search the rest of the argument.
    return argument == "--nodes" || argument.rfind("--watch=", 0) == 0;
  });
}

void RunNodeTool() {
  const std::string watch = PlatformParameter("watch");
  // ProgramEnd must not return here, or the code would go on to parse the empty text as a node
  // number.
  if (watch.empty()) ProgramEnd(ListNodes());
  const int node = std::atoi(watch.c_str());
  // atoi gives 0 for text that does not start with a number, so this check refuses that as well.
  if (node < 1 || node > 255) {
    std::fprintf(stderr, "--watch= takes a node number, 1 to 255.\n");
    ProgramEnd(1);
  }
  ProgramEnd(WatchNode(node));
}
