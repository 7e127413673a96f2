#include "door/platform/lines/port_lines.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "door/platform/clock.h"
#include "door/platform/lines/charset_line.h"
#include "door/platform/lines/connect_socket.h"
#include "door/platform/lines/handed_socket.h"
#include "door/platform/lines/listen_socket.h"
#include "door/platform/lines/network_address.h"
#include "door/platform/lines/socket_line.h"
#include "door/platform/lines/stdio_line.h"
#include "door/platform/lines/telnet_line.h"
#include "door/platform/lines/tty_line.h"
#include "door/platform/process.h"

namespace {

struct PortLine {
  bool Made = false;
  HostLine* Line = nullptr;
  std::string Failure;  // why there is no line, for start-up to report
  CallerCharset Charset = CallerCharset::Cp437;  // what the made line speaks to its caller
};
std::array<PortLine, 4> Lines;
constinit std::array<HostLine**, 4> Keepers{};  // KeepLineCurrent's fields, set before anything runs

// A port's keeper, if it has one, holds its line as it now stands.
void KeepCurrent(std::size_t index) {
  if (Keepers[index] != nullptr) *Keepers[index] = Lines[index].Line;
}
std::vector<std::unique_ptr<HostLine>> OwnedLines;  // lines made from parameters

std::array<std::string, 4> DefaultLines;

// One kind of line: the text after "kind:" in the parameter makes it, or says why not. The
// BBS translates for the callers of the lines it gives the door; a caller of the door's own
// listening line may have any terminal.
struct LineKind {
  std::string_view Prefix;
  std::unique_ptr<HostLine> (*Make)(const std::string& argument, std::string& error);
  LineChecker Check;
  CallerCharset Charset = CallerCharset::Cp437;
};
constexpr LineKind LineKinds[] = {
    {"stdio", nullptr, nullptr},
    {"socket", MakeSocketLineFrom, CheckSocketLineFrom},
    {"telnet", MakeTelnetLineFrom, CheckSocketLineFrom},
    {"listen", MakeListenLineFrom, CheckListenLineFrom, CallerCharset::Auto},
    {"connect", MakeConnectLineFrom, CheckConnectLineFrom},
    {"tty", MakeTtyLineFrom, CheckTtyLineFrom},
};

// The kind a parameter names ("stdio" for none); nullptr for no kind this program knows.
const LineKind* KindOf(const std::string& parameter) {
  if (parameter.empty() || parameter == "stdio") return &LineKinds[0];
  for (const LineKind& kind : LineKinds) {
    const std::string prefix = std::string(kind.Prefix) + ":";
    if (kind.Make && parameter.compare(0, prefix.size(), prefix) == 0) return &kind;
  }
  return nullptr;
}

std::string UnknownLine(const std::string& parameter) {
  std::string known;
  for (const LineKind& kind : LineKinds) known += (known.empty() ? "" : ", ") + std::string(kind.Prefix);
  return "unknown line \"" + parameter + "\" (known lines: " + known + ")";
}

HostLine* Keep(std::unique_ptr<HostLine> line) {
  OwnedLines.push_back(std::move(line));
  return OwnedLines.back().get();
}

// The line as the caller's character set wants it: "auto" asks the caller's client.
HostLine* ForCallerCharset(HostLine* line, CallerCharset kindDefault, CallerCharset& charset) {
  charset = CallerCharsetFor(kindDefault);
  if (charset == CallerCharset::Auto) charset = CharsetForTerminalType(line->TerminalType(TerminalTypeWaitMs));
  return charset == CallerCharset::Utf8 ? Keep(MakeUtf8CallerLine(*line)) : line;
}

HostLine* MakeLine(int port, std::string& failure, CallerCharset& charset) {
  const std::string parameter = LineParameter(port);
  const std::string name = "COM" + std::to_string(port);
  const LineKind* kind = KindOf(parameter);
  if (kind == nullptr) {
    failure = name + ": " + UnknownLine(parameter);
    return nullptr;
  }
  if (kind->Make == nullptr) return ForCallerCharset(StdioLine(), CallerCharset::Cp437, charset);
  std::string error;
  std::unique_ptr<HostLine> line = kind->Make(parameter.substr(kind->Prefix.size() + 1), error);
  if (!line) {
    failure = name + ": " + parameter + ": " + error;
    return nullptr;
  }
  return ForCallerCharset(Keep(std::move(line)), kind->Charset, charset);
}

// What a descriptor or a path is open on. A terminal is known by the device the kernel
// serves it from, so that /dev/tty and the pty it stands for are one; anything else by its
// device and inode.
struct DeviceIdentity {
  bool Known = false;
  dev_t Device = 0;
  ino_t Inode = 0;
  bool operator==(const DeviceIdentity&) const = default;
};

DeviceIdentity IdentityOf(const struct stat& status) {
  if (S_ISCHR(status.st_mode)) return {true, status.st_rdev, 0};
  return {true, status.st_dev, status.st_ino};
}

DeviceIdentity DescriptorIdentity(int fd) {
  struct stat status {};
  if (fd < 0 || fstat(fd, &status) != 0) return {};
  unsigned int served = 0;  // the kernel's encoding: minor's low byte, major, minor's rest
  if (S_ISCHR(status.st_mode) && ioctl(fd, TIOCGDEV, &served) == 0) {
    return {true, makedev((served >> 8) & 0xfff, (served & 0xff) | ((served >> 12) & 0xfff00)), 0};
  }
  return IdentityOf(status);
}

DeviceIdentity PathIdentity(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) return {};
  return IdentityOf(status);
}

// The devices a line parameter names before the line is made: standard input and output,
// an inherited descriptor, a device path. The door's own sockets (listen:, connect:) are
// known by their descriptors only.
std::vector<DeviceIdentity> NamedDevices(const std::string& parameter) {
  if (parameter.empty() || parameter == "stdio") {
    return {DescriptorIdentity(STDIN_FILENO), DescriptorIdentity(STDOUT_FILENO)};
  }
  for (const std::string_view prefix : {"socket:", "telnet:"}) {
    if (parameter.rfind(prefix, 0) != 0) continue;
    const std::string number = parameter.substr(prefix.size());
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos || number.size() > 9) return {};
    return {DescriptorIdentity(std::stoi(number))};
  }
  if (parameter.rfind("tty:", 0) == 0) return {PathIdentity(parameter.substr(4))};
  return {};
}

}  // namespace

std::uint64_t HostLinesGenerationCount = 1;  // never 0, which a keeper's copy starts at

std::string LineParameter(int port) {
  if (port < 1 || port > 4) return {};
  const std::string given = PlatformParameter("com" + std::to_string(port));
  return given.empty() ? DefaultLines[static_cast<std::size_t>(port - 1)] : given;
}

bool LineReaches(int port, int fd) {
  if (port < 1 || port > 4) return false;
  const DeviceIdentity target = DescriptorIdentity(fd);
  if (!target.Known) return false;
  std::vector<DeviceIdentity> devices = NamedDevices(LineParameter(port));
  if (const HostLine* line = Lines[static_cast<std::size_t>(port - 1)].Line) {
    devices.push_back(DescriptorIdentity(line->Descriptor()));
  }
  return std::find(devices.begin(), devices.end(), target) != devices.end();
}

void SetDefaultLine(int port, std::string_view line) {
  if (port >= 1 && port <= 4) DefaultLines[static_cast<std::size_t>(port - 1)] = line;
}

// Standard input (0) is never taken as a socket line: a BBS that writes 0 means its pty.
bool UseHandedSocket(int port, int fd) {
  if (fd <= 0 || !PlatformParameter("com" + std::to_string(port)).empty()) return false;
  if (!IsConnectedStreamSocket(fd)) return false;
  SetDefaultLine(port, "socket:" + std::to_string(fd));
  return true;
}

HostLine* HostLineFor(int port) {
  if (port < 1 || port > 4) return nullptr;
  PortLine& entry = Lines[static_cast<std::size_t>(port - 1)];
  if (!entry.Made) {
    entry.Line = MakeLine(port, entry.Failure, entry.Charset);
    entry.Made = true;
    ++HostLinesGenerationCount;
  }
  KeepCurrent(static_cast<std::size_t>(port - 1));
  return entry.Line;
}

void KeepLineCurrent(int port, HostLine** keeper) {
  if (port >= 1 && port <= 4) Keepers[static_cast<std::size_t>(port - 1)] = keeper;
}

std::string HostLineFailure(int port) {
  if (port < 1 || port > 4) return {};
  return Lines[static_cast<std::size_t>(port - 1)].Failure;
}

LineCheck CheckHostLine(int port) {
  const std::string parameter = LineParameter(port);
  const LineKind* kind = KindOf(parameter);
  if (kind == nullptr) return {LineReadiness::Fault, UnknownLine(parameter)};
  if (kind->Check == nullptr) return {LineReadiness::Ready, "the caller on standard input and output"};
  return kind->Check(parameter.substr(kind->Prefix.size() + 1));
}

std::string_view HostLineCharsetChoice(int port) {
  const LineKind* kind = KindOf(LineParameter(port));
  switch (CallerCharsetFor(kind != nullptr ? kind->Charset : CallerCharset::Cp437)) {
    case CallerCharset::Utf8: return "utf8";
    case CallerCharset::Auto: return "auto";
    case CallerCharset::Cp437: break;
  }
  return "cp437";
}

std::string_view HostLineCharset(int port) {
  if (port < 1 || port > 4) return {};
  const PortLine& entry = Lines[static_cast<std::size_t>(port - 1)];
  if (entry.Line == nullptr) return {};
  return entry.Charset == CallerCharset::Utf8 ? "utf8" : "cp437";
}

std::string HostLinePeer(int port) {
  if (port < 1 || port > 4) return {};
  const HostLine* line = Lines[static_cast<std::size_t>(port - 1)].Line;
  return line == nullptr ? std::string() : PeerAddress(line->Descriptor());
}

void UseHostLine(int port, HostLine* line) {
  if (port < 1 || port > 4) return;
  Lines[static_cast<std::size_t>(port - 1)] = {true, line, {}};
  ++HostLinesGenerationCount;
  KeepCurrent(static_cast<std::size_t>(port - 1));
}

void ResetHostLines() {
  Lines.fill({});
  ++HostLinesGenerationCount;
  for (std::size_t index = 0; index < Lines.size(); ++index) KeepCurrent(index);
  OwnedLines.clear();
  DefaultLines.fill({});
  StdioLineReset();
}

int HostLineDescriptors(int* fds, int max) {
  int count = 0;
  for (const PortLine& entry : Lines) {
    if (!entry.Line || count >= max) continue;
    const int fd = entry.Line->Descriptor();
    if (fd >= 0 && std::find(fds, fds + count, fd) == fds + count) fds[count++] = fd;
  }
  return count;
}

bool HostLinesWaitForRoom(int ms) {
  for (const PortLine& entry : Lines) {
    if (entry.Line && !entry.Line->ReadyToSend() && entry.Line->Carrier()) {
      return entry.Line->WaitForRoom(ms);
    }
  }
  // No line holds output back, yet the devices did not move: a pause, never a spin.
  if (!RoomWaitPass()) return false;
  poll(nullptr, 0, 1);
  return true;
}

void HostLinesFlush() {
  for (const PortLine& entry : Lines) {
    if (entry.Line) entry.Line->Flush();
  }
}

namespace {

bool HostLinesHoldInput() {
  return std::any_of(Lines.begin(), Lines.end(),
                     [](const PortLine& entry) { return entry.Line && entry.Line->HoldsInput(); });
}

void HostLinesSetQuiet(bool quiet) {
  for (const PortLine& entry : Lines) {
    if (entry.Line) entry.Line->SetQuiet(quiet);
  }
}

// What the idle waits ask of the lines: their output handed on before each wait, their
// descriptors watched, input they hold that no descriptor shows, and quiet while a blocking
// wait's passes last. A wait for the local keys alone does not watch them: the caller's
// line is not read meanwhile.
constexpr IdleService LinesService{
    .HandOn = HostLinesFlush,
    .HoldsInput = HostLinesHoldInput,
    .Descriptors = HostLineDescriptors,
    .SetQuiet = HostLinesSetQuiet,
};
// The caller gets the last text of the program.
// The sysop's messages keep off standard error where that is the caller's line.
[[maybe_unused]] const bool Served = ServeInIdleWaits(LinesService) && AtProgramEnd(EndStep::Lines, HostLinesFlush) &&
                                     SetLineReachCheck(LineReaches);

}  // namespace
