// The league packet reader on any bytes, as a hub reads them (snapshots from two members)
// and as a member reads them (rankings from the hub). The keys come from fixed seeds, so the
// seed corpus (packets signed with them) reaches every check after the signature.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "league/league_keys.h"
#include "league/league_packet.h"

namespace {

SecretKey Seeded(std::uint8_t byte) {
  std::array<std::uint8_t, 32> seed{};
  seed.fill(byte);
  return SecretKeyFromSeed(seed);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const PublicKey Hub = PublicKeyOf(Seeded(1)), A = PublicKeyOf(Seeded(2)), B = PublicKeyOf(Seeded(3));
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const PacketExpectation atHub{PacketKind::Snapshot, 7, {21, 1, 100}, 1, 1'800'000'000,
                                {{{21, 1, 101}, A, 0}, {{21, 1, 102}, B, 5}}};
  const PacketExpectation atMember{PacketKind::Ranking, 7, {21, 1, 101}, 1, 1'800'000'000, {{{21, 1, 100}, Hub, 0}}};
  for (const PacketExpectation* expectation : {&atHub, &atMember}) {
    const PacketRead read = ReadPacket(bytes, *expectation);
    if (read.Refusal != PacketRefusal::Accepted) continue;
    // What is taken is within the bounds the reader promises.
    if (read.Packet.Pilots.size() + read.Packet.Rows.size() > MostPacketRecords) __builtin_trap();
    for (const SnapshotPilot& pilot : read.Packet.Pilots) {
      if (pilot.Name.empty() || pilot.Name.size() > LongestPilotName || !PrintableText(pilot.Name)) __builtin_trap();
    }
    for (const RankingRow& row : read.Packet.Rows) {
      if (row.Name.empty() || row.Name.size() > LongestPilotName || !PrintableText(row.Name)) __builtin_trap();
    }
  }
  return 0;
}
