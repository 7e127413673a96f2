/*
 * Works out where a destination's files lie in the mailer's outbound, takes the node's busy flag,
 * and adds or replaces lines in its flow file. ZoneOutbound gives the folder from which FlowFile
 * and BusyFlag build their paths. A caller makes a NodeBusy on the flag, checks Held, and keeps
 * the object alive while AddToFlow or ReplaceInFlow runs, as neither checks the flag itself.
 */
#include "league/bso_outbound.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "door/platform/files.h"
#include "league/league_packet.h"
#include "league/league_store.h"

namespace {

std::string Hex(unsigned value, int digits) {
  char text[16];
  // Lower case, filled with zeros to at least the given digits: net 5020 and node 100 become
  // 139c0064 in NodeBase.
  std::snprintf(text, sizeof text, "%0*x", digits, value);
  return text;
}

std::string NodeBase(const std::string& zoneOutbound, const FtnAddress& d) {
  return zoneOutbound + "/" + Hex(d.Net, 4) + Hex(d.Node, 4);
}

// The outbound is shared with the mailer: a link at the flow file's name is never written
// through, and a FIFO or a device there is neither written nor waited on.
bool AppendLine(const std::string& file, const std::string& line) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0644);
  if (fd < 0) return false;
  struct stat status {};
  const std::string text = line + "\n";
  const bool written = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
                       ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
  // The close stands first so that it runs even when the write failed; the other way round, the &&
  // would skip it and leak the descriptor.
  return ::close(fd) == 0 && written;
}

}  // namespace

std::string ZoneOutbound(const std::string& outbound, std::uint16_t ownZone, const FtnAddress& destination) {
  // Trailing slashes go first, or the zone would name a file inside the folder: "/ftn/out/" for
  // zone 2 must give "/ftn/out.002", not "/ftn/out/.002".
  std::string folder = outbound;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (destination.Zone != ownZone) folder += "." + Hex(destination.Zone, 3);
  return folder;
}

std::string FlowFile(const std::string& zoneOutbound, const FtnAddress& destination, Flavour flavour) {
  return NodeBase(zoneOutbound, destination) + (flavour == Flavour::Hold ? ".hlo" : ".flo");
}

std::string BusyFlag(const std::string& zoneOutbound, const FtnAddress& destination) {
  return NodeBase(zoneOutbound, destination) + ".bsy";
}

NodeBusy::NodeBusy(const std::string& path, int waitSeconds) : path_(path) {
  std::error_code ignored;
  // A failure here needs no report: the open below then fails with something other than EEXIST,
  // and the flag is simply not held.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(waitSeconds);
  for (;;) {
    // O_EXCL makes the test and the creation one step, so two programs cannot both get the flag.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      const std::string pid = std::to_string(::getpid()) + "\n";
      const ssize_t written = ::write(fd, pid.data(), pid.size());
      (void)written;
      ::close(fd);
      held_ = true;
      return;
    }
    // Only a flag that already exists is worth waiting for. The deadline is looked at after a try,
    // so a wait of 0 still makes one attempt.
    if (errno != EEXIST || std::chrono::steady_clock::now() >= deadline) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
}

NodeBusy::~NodeBusy() {
  // Without the test, a wait that ran out would delete the flag of whoever holds the node.
  if (held_) ::unlink(path_.c_str());
}

bool AddToFlow(const std::string& flowFile, const std::string& path) { return AppendLine(flowFile, "^" + path); }

// The new path must not already be listed under oldFolder, or its file is deleted with the old
// ones.
bool ReplaceInFlow(const std::string& flowFile, const std::string& oldFolder, const std::string& path) {
  std::string kept;
  if (const auto text = ReadLeagueFile(flowFile)) {
    const std::string ours = "^" + oldFolder + "/";
    for (const std::string_view line : TextLines(*text)) {
      if (line.empty()) continue;
      // Ours only when the rest is a packet's bare name: the flow file's folder is shared, and
      // a line such as "^OUTBOX/../DOOR.CFG" names a file that is none of the league's.
      if (line.substr(0, ours.size()) == ours && IsPacketFileName(line.substr(ours.size()))) {
        ::unlink(std::string(line.substr(1)).c_str());
        continue;
      }
      // Lines that are not the league's stay in their order.
      kept += std::string(line) + "\n";
    }
  }
  kept += "^" + path + "\n";
  return WriteLeagueFile(flowFile, kept);
}
