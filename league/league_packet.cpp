/*
 * Turns a LeaguePacket into signed bytes and back. Writing lays the fields out with Body and
 * appends a detached signature over those bytes. Reading splits the signature off, parses the rest
 * within bounds, finds the key held for the claimed sender, verifies the signature, and then
 * compares the fields with what this board expects. Body on one side and ParseBody with
 * ReadRecords on the other spell out the same layout, so a change to one needs the same change in
 * the other and in HeaderSize. The file-name functions stand apart from this path.
 */
#include "league/league_packet.h"

#include <sodium.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "base/ascii_case.h"

namespace {

constexpr std::string_view Magic = "AXLP";
constexpr std::uint8_t Version = 1;
constexpr std::size_t SignatureSize = crypto_sign_BYTES;
constexpr std::int64_t OneDay = 24 * 3600;
// Magic, version, kind, league, season, two addresses, sequence, time, two counts.
constexpr std::size_t HeaderSize = 4 + 1 + 1 + 2 + 4 + 6 + 6 + 8 + 8 + 2 + 2;

// May be called before each use: sodium_init gives 1 when the library is already set up, and only
// a negative result is a failure.
void SodiumReady() {
  if (sodium_init() < 0) {
    std::fputs("The league's cryptography (libsodium) cannot start.\n", stderr);
    std::abort();
  }
}

// Little-endian fields, written in order.
struct Writer {
  std::string Bytes;
  // Lowest byte first: 0x1234 with size 2 is written as 34 12. Bits above `size` bytes are dropped
  // without notice, so the value must fit its field.
  void Unsigned(std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i) Bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
  }
  void Address(const FtnAddress& a) {
    Unsigned(a.Zone, 2);
    Unsigned(a.Net, 2);
    Unsigned(a.Node, 2);
  }
  // The length takes one byte, so a name may hold at most 255 bytes; a longer one would make the
  // reader misplace the fields after it.
  void Name(const std::string& name) {
    Unsigned(name.size(), 1);
    Bytes += name;
  }
};

// Reads fields in order; once the bytes run out every read fails and stays failed.
struct Reader {
  std::string_view Bytes;
  std::size_t At = 0;
  bool Short = false;
  // The assignment inside the return sets Short and yields false in one step. At never passes the
  // end of Bytes, so the subtraction cannot wrap round.
  bool Take(std::size_t size) {
    if (Short || Bytes.size() - At < size) return !(Short = true);
    return true;
  }
  // Gives 0 once the bytes have run out, so a caller can read a whole group of fields and test
  // Short once afterwards.
  std::uint64_t Unsigned(int size) {
    if (!Take(static_cast<std::size_t>(size))) return 0;
    std::uint64_t value = 0;
    for (int i = 0; i < size; ++i) value |= std::uint64_t{static_cast<std::uint8_t>(Bytes[At++])} << (8 * i);
    return value;
  }
  FtnAddress Address() {
    FtnAddress a;
    a.Zone = static_cast<std::uint16_t>(Unsigned(2));
    a.Net = static_cast<std::uint16_t>(Unsigned(2));
    a.Node = static_cast<std::uint16_t>(Unsigned(2));
    return a;
  }
  std::string Name() {
    const auto size = static_cast<std::size_t>(Unsigned(1));
    if (!Take(size)) return {};
    std::string name(Bytes.substr(At, size));
    At += size;
    return name;
  }
};

// The bytes that get signed, magic and version included. The field order is the format itself:
// ParseBody reads the fields back by position alone.
std::string Body(const LeaguePacket& p) {
  Writer w;
  w.Bytes = Magic;
  w.Unsigned(Version, 1);
  w.Unsigned(static_cast<std::uint8_t>(p.Kind), 1);
  w.Unsigned(p.League, 2);
  w.Unsigned(p.Season, 4);
  w.Address(p.Sender);
  w.Address(p.Destination);
  w.Unsigned(p.Sequence, 8);
  w.Unsigned(static_cast<std::uint64_t>(p.MadeUtc), 8);
  const bool snapshot = p.Kind == PacketKind::Snapshot;
  // A snapshot has no board table, so its first count is 0, and ReadRecords refuses a snapshot
  // that says otherwise.
  w.Unsigned(snapshot ? 0 : p.Boards.size(), 2);
  w.Unsigned(snapshot ? p.Pilots.size() : p.Rows.size(), 2);
  if (snapshot) {
    for (const SnapshotPilot& pilot : p.Pilots) {
      // Going through the unsigned type keeps the two's complement bits: a score of -1 travels as
      // FF FF, and the reader's casts bring the sign back.
      w.Unsigned(static_cast<std::uint16_t>(pilot.Score), 2);
      w.Name(pilot.Name);
    }
    return w.Bytes;
  }
  for (const RankedBoard& board : p.Boards) {
    w.Unsigned(static_cast<std::uint64_t>(board.Number), 1);
    w.Unsigned(board.Stale ? 1 : 0, 1);
    w.Unsigned(static_cast<std::uint64_t>(board.LastUtc), 8);
    w.Name(board.Name);
  }
  for (const RankingRow& row : p.Rows) {
    w.Unsigned(row.Position, 4);
    w.Unsigned(static_cast<std::uint64_t>(row.Board), 1);
    w.Unsigned(static_cast<std::uint32_t>(row.Score), 4);
    w.Name(row.Name);
  }
  return w.Bytes;
}

bool GoodName(const std::string& name, std::size_t longest) { return !name.empty() && name.size() <= longest; }

// The records of the body after its header; Malformed, ControlByte or Truncated when they
// are not what the header says.
PacketRefusal ReadRecords(Reader& r, LeaguePacket& p, std::size_t boards, std::size_t records) {
  // Faults are collected and judged after the loops, because a field past a cut reads as 0 or
  // empty and would look malformed. The order of the final tests therefore matters: Truncated
  // first, then ControlByte, then Malformed.
  bool control = false, bad = false;
  const auto name = [&](std::size_t longest) {
    std::string text = r.Name();
    if (!r.Short && !GoodName(text, longest)) bad = true;
    if (!PrintableText(text)) control = true;
    return text;
  };
  if (p.Kind == PacketKind::Snapshot) {
    if (boards != 0) return PacketRefusal::Malformed;
    for (std::size_t i = 0; i < records && !r.Short; ++i) {
      SnapshotPilot pilot;
      pilot.Score = static_cast<std::int16_t>(static_cast<std::uint16_t>(r.Unsigned(2)));
      pilot.Name = name(LongestPilotName);
      p.Pilots.push_back(std::move(pilot));
    }
  } else {
    for (std::size_t i = 0; i < boards && !r.Short; ++i) {
      RankedBoard board;
      board.Number = static_cast<int>(r.Unsigned(1));
      const auto stale = r.Unsigned(1);
      board.Stale = stale == 1;
      // Number 0 stands for no board, and a stale byte other than 0 or 1 is refused rather than
      // taken as true.
      if (stale > 1 || board.Number == 0) bad = true;
      board.LastUtc = static_cast<std::int64_t>(r.Unsigned(8));
      board.Name = name(LongestBoardName);
      p.Boards.push_back(std::move(board));
    }
    for (std::size_t i = 0; i < records && !r.Short; ++i) {
      RankingRow row;
      row.Position = static_cast<std::uint32_t>(r.Unsigned(4));
      row.Board = static_cast<int>(r.Unsigned(1));
      row.Score = static_cast<std::int32_t>(static_cast<std::uint32_t>(r.Unsigned(4)));
      row.Name = name(LongestPilotName);
      bool listed = false;
      // The board table comes before the rows, so each row can be checked against it here; a row
      // naming an unlisted board makes the packet malformed.
      for (const RankedBoard& board : p.Boards) listed = listed || board.Number == row.Board;
      if (!r.Short && (!listed || row.Position == 0)) bad = true;
      p.Rows.push_back(std::move(row));
    }
  }
  if (r.Short) return PacketRefusal::Truncated;
  if (control) return PacketRefusal::ControlByte;
  if (bad) return PacketRefusal::Malformed;
  return PacketRefusal::Accepted;
}

// The body's fields; the signature is checked after.
PacketRefusal ParseBody(std::string_view body, LeaguePacket& p) {
  Reader r{body};
  if (body.substr(0, Magic.size()) != Magic) return PacketRefusal::Malformed;
  r.At = Magic.size();
  if (r.Unsigned(1) != Version) return PacketRefusal::Malformed;
  const auto kind = r.Unsigned(1);
  if (kind != static_cast<std::uint8_t>(PacketKind::Snapshot) && kind != static_cast<std::uint8_t>(PacketKind::Ranking)) {
    return PacketRefusal::Malformed;
  }
  // The cast comes after the test above, so p.Kind never holds a value outside the enum.
  p.Kind = static_cast<PacketKind>(kind);
  p.League = static_cast<std::uint16_t>(r.Unsigned(2));
  p.Season = static_cast<std::uint32_t>(r.Unsigned(4));
  p.Sender = r.Address();
  p.Destination = r.Address();
  p.Sequence = r.Unsigned(8);
  p.MadeUtc = static_cast<std::int64_t>(r.Unsigned(8));
  const auto boards = static_cast<std::size_t>(r.Unsigned(2));
  const auto records = static_cast<std::size_t>(r.Unsigned(2));
  if (r.Short) return PacketRefusal::Truncated;
  // The counts come from the packet, so they are bounded before ReadRecords loops and allocates by
  // them. 255 is as many boards as a one-byte number from 1 can tell apart.
  if (records > MostPacketRecords || boards > 255) return PacketRefusal::TooLarge;
  const PacketRefusal refusal = ReadRecords(r, p, boards, records);
  if (refusal != PacketRefusal::Accepted) return refusal;
  // Bytes left over after the last record are refused too: the body must end exactly where its
  // counts say.
  return r.At == body.size() ? PacketRefusal::Accepted : PacketRefusal::Malformed;
}

// The pointer leads into e.Senders and holds only as long as that vector is unchanged.
const KnownSender* SenderAt(const PacketExpectation& e, const FtnAddress& address) {
  for (const KnownSender& sender : e.Senders) {
    if (sender.Address == address) return &sender;
  }
  return nullptr;
}

}  // namespace

std::string SignedPacket(const LeaguePacket& packet, const SecretKey& key) {
  SodiumReady();
  std::string bytes = Body(packet);
  unsigned char signature[SignatureSize];
  // The null argument is where the signature's length would go; a detached Ed25519 signature has a
  // fixed length, so it isn't needed.
  crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                       key.data());
  bytes.append(reinterpret_cast<const char*>(signature), SignatureSize);
  return bytes;
}

std::string_view RefusalText(PacketRefusal refusal) {
  switch (refusal) {
    case PacketRefusal::Accepted: return "accepted";
    case PacketRefusal::Truncated: return "truncated";
    case PacketRefusal::TooLarge: return "too large";
    case PacketRefusal::Malformed: return "not a league packet of this version";
    case PacketRefusal::ControlByte: return "a name with a control byte";
    case PacketRefusal::UnknownSender: return "from a board that is no member";
    case PacketRefusal::BadSignature: return "bad signature";
    case PacketRefusal::WrongKind: return "the wrong kind of packet for this board";
    case PacketRefusal::WrongLeague: return "for another league";
    case PacketRefusal::WrongDestination: return "for another board";
    case PacketRefusal::OlderSeason: return "an older season";
    case PacketRefusal::OldSequence: return "an old or repeated sequence";
    case PacketRefusal::FutureTime: return "made more than a day ahead";
  }
  return "refused";
}

PacketRead ReadPacket(std::string_view bytes, const PacketExpectation& e) {
  SodiumReady();
  PacketRead read;
  const auto refuse = [&](PacketRefusal why) {
    read.Refusal = why;
    return read;
  };
  if (bytes.size() > LongestPacket) return refuse(PacketRefusal::TooLarge);
  // Too short for a header and a signature. What there is decides the reason: "AX" agrees with the
  // magic as far as it goes and is Truncated, as is an empty input, while "PK" is Malformed.
  if (bytes.size() < HeaderSize + SignatureSize) {
    return refuse(bytes.substr(0, Magic.size()) == Magic.substr(0, bytes.size()) ? PacketRefusal::Truncated
                                                                                  : PacketRefusal::Malformed);
  }
  const std::string_view body = bytes.substr(0, bytes.size() - SignatureSize);
  LeaguePacket& p = read.Packet;
  // A packet cut short is shorter than its records say, wherever the cut is.
  if (const PacketRefusal refusal = ParseBody(body, p); refusal != PacketRefusal::Accepted) return refuse(refusal);
  // The sender's address is a mere claim so far. It picks the key, and the signature must then
  // verify with that key.
  const KnownSender* sender = SenderAt(e, p.Sender);
  if (sender == nullptr) return refuse(PacketRefusal::UnknownSender);
  const auto* signature = reinterpret_cast<const unsigned char*>(bytes.data() + body.size());
  if (crypto_sign_verify_detached(signature, reinterpret_cast<const unsigned char*>(body.data()), body.size(),
                                  sender->Key.data()) != 0) {
    return refuse(PacketRefusal::BadSignature);
  }
  // From here on the packet is known to come from its sender, so the remaining tests ask whether
  // it is meant for this board and new to it.
  if (p.Kind != e.Kind) return refuse(PacketRefusal::WrongKind);
  if (p.League != e.League) return refuse(PacketRefusal::WrongLeague);
  if (!(p.Destination == e.Me)) return refuse(PacketRefusal::WrongDestination);
  if (p.Season < e.Season) return refuse(PacketRefusal::OlderSeason);
  // With 7 as the last sequence, 7 is refused, while 8 and 20 both pass: gaps are allowed, repeats
  // are not.
  if (p.Sequence <= sender->LastSequence) return refuse(PacketRefusal::OldSequence);
  // Bounds the future alone; a packet made long ago passes this test, and one made exactly a day
  // ahead does too.
  if (p.MadeUtc > e.NowUtc + OneDay) return refuse(PacketRefusal::FutureTime);
  return read;
}

std::string PacketFileName(int memberNumber, std::uint64_t sequence) {
  // Two digits, six digits, the extension and the closing zero take 13 bytes. Names repeat after
  // 16,777,216 sequences, so the name doesn't identify a packet; the sequence inside it does.
  char name[16];
  std::snprintf(name, sizeof name, "%02X%06X.AXL", static_cast<unsigned>(memberNumber & 0xFF),
                static_cast<unsigned>(sequence & 0xFFFFFF));
  return name;
}

bool IsPacketFileName(std::string_view name) {
  // Eight hexadecimal digits and the four characters of the extension. What follows must be
  // nothing or a dot with at least one decimal digit: ".1" passes, "." and ".1a" do not.
  if (name.size() < 12) return false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (std::isxdigit(static_cast<unsigned char>(name[i])) == 0) return false;
  }
  if (!SameIgnoringCase(name.substr(8, 4), ".AXL")) return false;
  const std::string_view rest = name.substr(12);
  if (rest.empty()) return true;
  if (rest.size() < 2 || rest[0] != '.') return false;
  for (const char c : rest.substr(1)) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}
