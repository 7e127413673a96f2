/*
 * Finds league packets in the mailer's inbound, reads them and puts them in order, then removes or
 * sets aside each one as the caller decides. The sender and sequence read here come straight from
 * the header, unchecked, and serve for sorting and for the log; acceptance is decided elsewhere.
 */
#include "league/league_inbound.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <tuple>

#include "door/platform/files.h"
#include "league/league_log.h"
#include "league/league_store.h"

namespace fs = std::filesystem;

namespace {

// Reads a little-endian number, the bytes 21 and 0 giving 21. Bytes beyond the end count as zero,
// so a packet cut short still gets a sort key and can be refused in the normal way.
std::uint64_t Field(const std::string& bytes, std::size_t at, int size) {
  std::uint64_t value = 0;
  for (int i = 0; i < size && at + static_cast<std::size_t>(i) < bytes.size(); ++i) {
    value |= std::uint64_t{static_cast<std::uint8_t>(bytes[at + static_cast<std::size_t>(i)])} << (8 * i);
  }
  return value;
}

// A free name in the refused folder: the packet's own, or with a number after it.
fs::path RefusedPath(const std::string& name) {
  const fs::path folder = HostPath(LeagueRefusedFolder);
  fs::path path = folder / name;
  // The search matters because a rename would silently replace an earlier refused packet of the
  // same name.
  for (int n = 1; fs::exists(path); ++n) path = folder / (name + "." + std::to_string(n));
  return path;
}

// Renamed when the inbound is on the same disk, else copied and then removed.
bool MoveFile(const std::string& from, const fs::path& to) {
  std::error_code error;
  fs::rename(from, to, error);
  if (!error) return true;
  // Without an overwrite option the copy fails if the target exists.
  fs::copy_file(from, to, error);
  if (error) return false;
  return ::unlink(from.c_str()) == 0;
}

}  // namespace

bool ListInboundPackets(const std::string& inbound, std::vector<InboundPacket>& packets, std::string& error) {
  std::error_code failure;
  fs::directory_iterator entries(HostPath(inbound), failure);
  if (failure) {
    error = "the inbound " + inbound + " cannot be read: " + failure.message();
    return false;
  }
  for (const fs::directory_entry& entry : entries) {
    const std::string name = entry.path().filename().string();
    // The name is tested first, so other mail is not opened at all.
    if (!IsPacketFileName(name) || !entry.is_regular_file(failure)) continue;
    InboundPacket packet;
    packet.Path = entry.path().string();
    packet.Name = name;
    // The extra byte shows a packet over the bound by its size, without reading the whole of a
    // huge file.
    std::string bytes(LongestPacket + 1, '\0');
    std::size_t got = 0;
    // An unreadable file is passed over and stays where it is for a later run.
    if (ReadFileBytes(packet.Path, reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size(), got) != DosOk) continue;
    bytes.resize(got);
    packet.Bytes = std::move(bytes);
    // Where the header keeps them: after the magic, version, kind, league and season.
    packet.ClaimedSender = {static_cast<std::uint16_t>(Field(packet.Bytes, 12, 2)),
                            static_cast<std::uint16_t>(Field(packet.Bytes, 14, 2)),
                            static_cast<std::uint16_t>(Field(packet.Bytes, 16, 2))};
    packet.ClaimedSequence = Field(packet.Bytes, 24, 8);
    packets.push_back(std::move(packet));
  }
  std::sort(packets.begin(), packets.end(), [](const InboundPacket& a, const InboundPacket& b) {
    const auto key = [](const InboundPacket& p) {
      // The name comes last to settle ties, as a directory is listed in no fixed order.
      return std::tuple(p.ClaimedSender.Zone, p.ClaimedSender.Net, p.ClaimedSender.Node, p.ClaimedSequence, p.Name);
    };
    return key(a) < key(b);
  });
  return true;
}

void RefusePacket(const InboundPacket& packet, std::string_view reason) {
  MakeLeagueFolders();
  const fs::path aside = RefusedPath(packet.Name);
  const bool moved = MoveFile(packet.Path, aside);
  const std::string kept = moved ? std::string(LeagueRefusedFolder) + "/" + aside.filename().string() : packet.Path;
  // A packet that stays in the inbound is met again by the next run.
  const std::string where = moved ? "moved to " + kept : "left in the inbound (it cannot be moved)";
  const std::string sender = FtnAddressText(packet.ClaimedSender);
  LeagueReport({"league_refused",
                {{"file", packet.Name}, {"reason", std::string(reason)}, {"sender", sender}, {"kept", kept}},
                "League: refused " + packet.Name + " (says it is from " + sender + "): " + std::string(reason) + "; " + where});
}

// Call this after the state is saved, since the inbound copy is gone afterwards.
void TakePacket(const InboundPacket& packet) { ::unlink(packet.Path.c_str()); }
