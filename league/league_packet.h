#pragma once
// The league's packets, as they travel between the boards in the mailers' file attaches: a
// member's snapshot of its whole roster for the hub, and the hub's ranking for a member.
// Every packet is signed with its sender's key pair (Ed25519); the reader checks it against
// the sender's public key from the settings, never a key in the packet, and bounds all it
// reads, so a packet dropped into an inbound by anything but its sender is refused.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "league/ftn_address.h"
#include "league/league_settings.h"

enum class PacketKind : std::uint8_t { Snapshot = 1, Ranking = 2 };

// The bounds of what the reader takes.
constexpr std::size_t LongestPacket = 256 * 1024;
constexpr std::size_t MostPacketRecords = 1000;
constexpr std::size_t LongestPilotName = 61;  // first name, blank, last name, as the game keeps it

struct SnapshotPilot {
  std::string Name;
  std::int16_t Score = 0;  // as the board's score file holds it
};

// A board of the league's ranking, its name from the hub's settings.
struct RankedBoard {
  int Number = 0;
  std::string Name;
  bool Stale = false;  // nothing from it for the stale limit
  std::int64_t LastUtc = 0;  // when its last snapshot was made
};

struct RankingRow {
  std::uint32_t Position = 0;  // in the whole league, from 1
  int Board = 0;               // a number of the board table
  std::string Name;
  std::int32_t Score = 0;      // the league score: this season's
};

struct LeaguePacket {
  PacketKind Kind = PacketKind::Snapshot;
  std::uint16_t League = 0;
  std::uint32_t Season = 0;
  FtnAddress Sender, Destination;
  std::uint64_t Sequence = 0;  // only grows, per sender
  std::int64_t MadeUtc = 0;    // seconds since 1970, UTC
  std::vector<SnapshotPilot> Pilots;  // a snapshot's roster
  std::vector<RankedBoard> Boards;    // a ranking's boards
  std::vector<RankingRow> Rows;       // a ranking's pilots, by position
};

using SecretKey = std::array<std::uint8_t, 64>;

// The packet's bytes, signed with the sender's secret key.
std::string SignedPacket(const LeaguePacket& packet, const SecretKey& key);

// Why a packet is refused; Accepted when it is not.
enum class PacketRefusal {
  Accepted,
  Truncated,
  TooLarge,
  Malformed,      // not a league packet of this version, or bytes beyond its end
  ControlByte,    // a name with a control byte
  UnknownSender,  // no key for it here
  BadSignature,
  WrongKind,      // a ranking for the hub, a snapshot for a member
  WrongLeague,
  WrongDestination,
  OlderSeason,
  OldSequence,    // not above the last one kept: a replay, or older than what was taken
  FutureTime,     // made more than a day ahead of this board's clock
};
std::string_view RefusalText(PacketRefusal refusal);

// A board this one takes packets from: its key and the last sequence kept from it.
struct KnownSender {
  FtnAddress Address;
  PublicKey Key{};
  std::uint64_t LastSequence = 0;
};

// What this board takes: one kind, for its league and address, from the season in force on.
struct PacketExpectation {
  PacketKind Kind = PacketKind::Snapshot;
  std::uint16_t League = 0;
  FtnAddress Me;
  std::uint32_t Season = 0;
  std::int64_t NowUtc = 0;
  std::vector<KnownSender> Senders;
};

struct PacketRead {
  PacketRefusal Refusal = PacketRefusal::Accepted;
  LeaguePacket Packet;  // whole only when accepted
};
PacketRead ReadPacket(std::string_view bytes, const PacketExpectation& expectation);

// The packet's file name: the sender's member number and the sequence's low 24 bits in
// hexadecimal, with the league's extension ("0A5F3C21.AXL").
std::string PacketFileName(int memberNumber, std::uint64_t sequence);
// Whether an inbound's file is a league packet: that name, in any case, also as the mailer
// renames a second file of the same name ("0A5F3C21.AXL.1"). Nothing else is touched.
bool IsPacketFileName(std::string_view name);
