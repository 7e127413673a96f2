/*
 * Maps COM ports 1 to 4 to host lines, each made by the first HostLineFor call and kept in Lines
 * until ResetHostLines. UseHostLine fills an entry directly, so no parameter is read for that
 * port. The descriptor and held-input queries look only at entries already filled and make none.
 */
#include "door/platform/host_line.h"

#include <algorithm>
#include <array>
#include <string>

#include "door/platform/process.h"
#include "door/platform/stdio_line.h"

namespace {

struct PortLine {
  // Separate from Line because null is a result too: an unknown line is reported once, not on
  // every lookup.
  bool Made = false;
  HostLine* Line = nullptr;
};
std::array<PortLine, 4> Lines;

HostLine* MakeLine(int port) {
  const std::string parameter = PlatformParameter("com" + std::to_string(port));
  if (parameter.empty() || parameter == "stdio") return StdioLine();
  SysopMessage("COM" + std::to_string(port) + ": unknown line \"" + parameter +
               "\" (known lines: stdio)");
  return nullptr;
}

}  // namespace

HostLine* HostLineFor(int port) {
  if (port < 1 || port > 4) return nullptr;
  PortLine& entry = Lines[static_cast<std::size_t>(port - 1)];
  if (!entry.Made) {
    entry.Line = MakeLine(port);
    entry.Made = true;
  }
  return entry.Line;
}

void UseHostLine(int port, HostLine* line) {
  if (port < 1 || port > 4) return;
  Lines[static_cast<std::size_t>(port - 1)] = {true, line};
}

void ResetHostLines() {
  Lines.fill({});
  StdioLineReset();
}

int HostLineDescriptors(int* fds, int max) {
  int count = 0;
  for (const PortLine& entry : Lines) {
    if (!entry.Line || count >= max) continue;
    const int fd = entry.Line->Descriptor();
    // Several ports can share the stdio line, so a descriptor already listed is skipped.
    if (fd >= 0 && std::find(fds, fds + count, fd) == fds + count) fds[count++] = fd;
  }
  return count;
}

bool HostLinesHoldInput() {
  return std::any_of(Lines.begin(), Lines.end(),
                     [](const PortLine& entry) { return entry.Line && entry.Line->HoldsInput(); });
}
