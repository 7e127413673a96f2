// The league packet reader on its own, with no mailer: what a hub takes from its members and
// a member from its hub, and every packet it must refuse (forged, replayed, out of season,
// for someone else, cut short or too large), each a row of one table.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "league/league_keys.h"
#include "league/league_packet.h"

namespace {

// Builds one valid snapshot and one valid ranking, signs them, and reads the bytes back against
// what the receiving side expects. Refusal cases start from one of these two packets and change
// its fields, its key or its finished bytes, so the expected reason can be traced to that change.
// Changes to fields are made before signing and changes to bytes after it, which decides whether
// the signature still fits. The clock is a fixed number, so the time limits can be tested to the
// second. The last test covers the names packets have as files.
constexpr FtnAddress HubAddress{21, 1, 100}, MemberA{21, 1, 101}, MemberB{21, 1, 102}, Outsider{21, 9, 9};
constexpr std::int64_t Now = 1'800'000'000;
// The keys are new in every run, so signatures differ from run to run and no test may compare
// against fixed signature bytes.
const SecretKey HubKey = NewSecretKey(), KeyA = NewSecretKey(), KeyB = NewSecretKey(), OutsiderKey = NewSecretKey();

// What the hub of league 7 takes in season 3: snapshots from A (who last sent sequence 100)
// and B.
PacketExpectation AtTheHub() {
  // The 100 beside A is the last sequence taken from it: 101 is accepted, while 100 and 7 are both
  // refused as old. Each sender is tied to its own public key, so a packet naming A but signed by
  // B fails on the signature.
  return {PacketKind::Snapshot, 7, HubAddress, 3, Now,
          {{MemberA, PublicKeyOf(KeyA), 100}, {MemberB, PublicKeyOf(KeyB), 0}}};
}

// What member A takes: rankings from the hub alone.
PacketExpectation AtMemberA() {
  // The hub is the one sender listed, so a ranking that names B as its sender is unknown here even
  // when B signed it correctly.
  return {PacketKind::Ranking, 7, MemberA, 3, Now, {{HubAddress, PublicKeyOf(HubKey), 0}}};
}

// Valid as it stands for AtTheHub: the sequence is one above A's last, and league, season and
// destination match. The cases below rely on that, since any second mismatch here could be refused
// first and hide the one under test.
LeaguePacket SnapshotFromA() {
  LeaguePacket p;
  p.Kind = PacketKind::Snapshot;
  p.League = 7;
  p.Season = 3;
  p.Sender = MemberA;
  p.Destination = HubAddress;
  p.Sequence = 101;
  p.MadeUtc = Now - 60;
  // The literal is split before BER because B and E are hexadecimal digits and would otherwise be
  // read as part of the \x81 escape. The three pilots also cover bytes above 0x7f, a negative
  // score, a name of 61 bytes (62 is refused below) and the largest signed 16-bit score.
  p.Pilots = {{"ZANTO QUIRM", 1200}, {"J\x8eRGEN \x81" "BER", -5}, {std::string(61, 'X'), 32767}};
  return p;
}

// The ranking counterpart, valid for AtMemberA. Its sequence of 5000 only has to be above the 0
// held there for the hub.
LeaguePacket RankingForA() {
  LeaguePacket p;
  p.Kind = PacketKind::Ranking;
  p.League = 7;
  p.Season = 3;
  p.Sender = HubAddress;
  p.Destination = MemberA;
  p.Sequence = 5000;
  p.MadeUtc = Now;
  p.Boards = {{1, "The Hub", false, Now}, {2, "Starbase Two", true, Now - 8 * 86400}};
  // The scores 70000 and -40000 do not fit in 16 bits, so a ranking's scores must be carried wider
  // than that. Positions may jump, here from 2 to 140, but each row's board must be one of those
  // in Boards: a row of board 9 is refused as malformed.
  p.Rows = {{1, 2, "ZANTO QUIRM", 70000}, {2, 1, "ZANTO QUIRM", -3}, {140, 2, "LAST ONE", -40000}};
  return p;
}

// The packet is taken by value and changed before it is signed, so the signature covers the
// change. A refusal must then come from the check on that field and not from a broken signature.
template <typename Change>
std::string Signed(LeaguePacket p, const SecretKey& key, Change change) {
  change(p);
  return SignedPacket(p, key);
}
// With no argument the change does nothing, and the result is the packet the hub accepts.
std::string FromA(std::function<void(LeaguePacket&)> change = [](LeaguePacket&) {}) {
  return Signed(SnapshotFromA(), KeyA, change);
}

TEST(LeaguePacket, ASnapshotReadsBackAsItWasSigned) {
  const PacketRead read = ReadPacket(FromA(), AtTheHub());
  ASSERT_EQ(read.Refusal, PacketRefusal::Accepted) << RefusalText(read.Refusal);
  const LeaguePacket& p = read.Packet;
  EXPECT_EQ(p.Sender, MemberA);
  EXPECT_EQ(p.Sequence, 101u);
  EXPECT_EQ(p.MadeUtc, Now - 60);
  ASSERT_EQ(p.Pilots.size(), 3u);
  EXPECT_EQ(p.Pilots[1].Name, "J\x8eRGEN \x81" "BER");
  EXPECT_EQ(p.Pilots[1].Score, -5);
  EXPECT_EQ(p.Pilots[2].Score, 32767);
}

TEST(LeaguePacket, ARankingReadsBackWithItsBoardsAndPositions) {
  const PacketRead read = ReadPacket(SignedPacket(RankingForA(), HubKey), AtMemberA());
  ASSERT_EQ(read.Refusal, PacketRefusal::Accepted) << RefusalText(read.Refusal);
  const LeaguePacket& p = read.Packet;
  ASSERT_EQ(p.Boards.size(), 2u);
  EXPECT_EQ(p.Boards[1].Name, "Starbase Two");
  EXPECT_TRUE(p.Boards[1].Stale);
  EXPECT_EQ(p.Boards[1].LastUtc, Now - 8 * 86400);
  ASSERT_EQ(p.Rows.size(), 3u);
  EXPECT_EQ(p.Rows[0].Score, 70000);
  EXPECT_EQ(p.Rows[2].Position, 140u);
  EXPECT_EQ(p.Rows[2].Score, -40000);
}

// Bytes is a function, so a packet is built and signed when its own test runs.
struct FaultCase {
  const char* Name;
  std::function<std::string()> Bytes;
  PacketRefusal Refusal;
  bool AtMember = false;  // read by member A instead of the hub
};
// GoogleTest finds this by its name and the argument's type and prints the case's name in
// failures, in place of a dump of the struct's bytes.
void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.Name; }

// A size past the end returns the whole string, so a cut must be shorter than the packet to have
// an effect.
std::string Cut(std::string bytes, std::size_t size) { return bytes.substr(0, size); }

class RefusedPacket : public ::testing::TestWithParam<FaultCase> {};

TEST_P(RefusedPacket, IsRefusedForItsReason) {
  const FaultCase& c = GetParam();
  const PacketRead read = ReadPacket(c.Bytes(), c.AtMember ? AtMemberA() : AtTheHub());
  EXPECT_EQ(read.Refusal, c.Refusal) << RefusalText(read.Refusal);
}

using P = LeaguePacket&;
// The name of each row becomes part of a test name, so it must be unique and hold only letters and
// digits. Several rows differ in one detail that picks the reason: a ranking signed by B that
// still names the hub gives BadSignature, while the same ranking naming B gives UnknownSender. The
// two rows of the wrong kind are signed by a sender the reader knows and addressed to the reader,
// so that kind is all that is left to refuse.
INSTANTIATE_TEST_SUITE_P(
    Faults, RefusedPacket,
    ::testing::Values(
        FaultCase{"ScoreChangedAfterSigning",
                  [] {
                    std::string b = FromA();
                    // One bit is flipped in the finished bytes, so the signature no longer matches
                    // them. The same change made through FromA would have been signed over.
                    b[b.find("ZANTO") - 3] ^= 1;
                    return b;
                  },
                  PacketRefusal::BadSignature},
        FaultCase{"SignatureChanged", [] { std::string b = FromA(); b.back() ^= 0x40; return b; }, PacketRefusal::BadSignature},
        FaultCase{"AForSignedByB", [] { return Signed(SnapshotFromA(), KeyB, [](P) {}); }, PacketRefusal::BadSignature},
        FaultCase{"RankingSignedByAMember", [] { return Signed(RankingForA(), KeyB, [](P) {}); }, PacketRefusal::BadSignature, true},
        FaultCase{"RankingFromAMember",
                  [] { return Signed(RankingForA(), KeyB, [](P p) { p.Sender = MemberB; }); },
                  PacketRefusal::UnknownSender, true},
        FaultCase{"NoMember", [] { return Signed(SnapshotFromA(), OutsiderKey, [](P p) { p.Sender = Outsider; }); },
                  PacketRefusal::UnknownSender},
        FaultCase{"ForAnotherBoard", [] { return FromA([](P p) { p.Destination = MemberB; }); }, PacketRefusal::WrongDestination},
        FaultCase{"ForAnotherLeague", [] { return FromA([](P p) { p.League = 8; }); }, PacketRefusal::WrongLeague},
        FaultCase{"ASnapshotForAMember",
                  [] { return Signed(SnapshotFromA(), HubKey, [](P p) { p.Sender = HubAddress; p.Destination = MemberA; }); },
                  PacketRefusal::WrongKind, true},
        FaultCase{"ARankingForTheHub", [] { return Signed(RankingForA(), KeyA, [](P p) { p.Sender = MemberA; p.Destination = HubAddress; }); },
                  PacketRefusal::WrongKind},
        FaultCase{"NameWithEsc", [] { return FromA([](P p) { p.Pilots[0].Name = "ZANTO \x1b[2JQUIRM"; }); }, PacketRefusal::ControlByte},
        FaultCase{"NameWithDel", [] { return FromA([](P p) { p.Pilots[2].Name = "A\x7f"; }); }, PacketRefusal::ControlByte},
        FaultCase{"BoardNameWithCr", [] { return Signed(RankingForA(), HubKey, [](P p) { p.Boards[0].Name = "Hub\r"; }); },
                  PacketRefusal::ControlByte, true},
        FaultCase{"NameTooLong", [] { return FromA([](P p) { p.Pilots[0].Name = std::string(62, 'X'); }); }, PacketRefusal::Malformed},
        FaultCase{"EmptyName", [] { return FromA([](P p) { p.Pilots[0].Name.clear(); }); }, PacketRefusal::Malformed},
        FaultCase{"RowOfNoBoard", [] { return Signed(RankingForA(), HubKey, [](P p) { p.Rows[0].Board = 9; }); }, PacketRefusal::Malformed, true},
        FaultCase{"SameSequence", [] { return FromA([](P p) { p.Sequence = 100; }); }, PacketRefusal::OldSequence},
        FaultCase{"OlderSequence", [] { return FromA([](P p) { p.Sequence = 7; }); }, PacketRefusal::OldSequence},
        FaultCase{"OlderSeason", [] { return FromA([](P p) { p.Season = 2; }); }, PacketRefusal::OlderSeason},
        FaultCase{"RankingOfAnOlderSeason", [] { return Signed(RankingForA(), HubKey, [](P p) { p.Season = 1; }); },
                  PacketRefusal::OlderSeason, true},
        FaultCase{"MoreThanADayAhead", [] { return FromA([](P p) { p.MadeUtc = Now + 86401; }); }, PacketRefusal::FutureTime},
        FaultCase{"CutInTheHeader", [] { return Cut(FromA(), 20); }, PacketRefusal::Truncated},
        FaultCase{"CutInARecord", [] { return Cut(FromA(), 60); }, PacketRefusal::Truncated},
        FaultCase{"CutInTheSignature", [] { std::string b = FromA(); return Cut(b, b.size() - 10); }, PacketRefusal::Truncated},
        FaultCase{"Empty", [] { return std::string(); }, PacketRefusal::Truncated},
        FaultCase{"ByteAfterTheEnd", [] { return FromA() + "x"; }, PacketRefusal::Malformed},
        FaultCase{"NoLeaguePacket", [] { std::string b = FromA(); b[0] = 'Z'; return b; }, PacketRefusal::Malformed},
        FaultCase{"OtherVersion", [] { std::string b = FromA(); b[4] = 2; return b; }, PacketRefusal::Malformed},
        FaultCase{"OverTheSizeBound", [] { std::string b = FromA(); b.resize(LongestPacket + 1, 'x'); return b; }, PacketRefusal::TooLarge},
        FaultCase{"MoreThanAThousandRecords",
                  [] { return FromA([](P p) { p.Pilots.assign(MostPacketRecords + 1, {"PILOT", 1}); }); }, PacketRefusal::TooLarge}),
    [](const ::testing::TestParamInfo<FaultCase>& c) { return std::string(c.param.Name); });

// The accepted side of two limits in the table: 86400 seconds ahead passes and 86401 does not,
// MostPacketRecords passes and one more does not. The full packet uses names of 61 bytes, so the
// record limit at the longest name must also stay within LongestPacket.
TEST(LeaguePacket, ADayAheadAndAThousandRecordsAreStillTaken) {
  EXPECT_EQ(ReadPacket(FromA([](P p) { p.MadeUtc = Now + 86400; }), AtTheHub()).Refusal, PacketRefusal::Accepted);
  EXPECT_EQ(ReadPacket(FromA([](P p) { p.Pilots.assign(MostPacketRecords, {std::string(61, 'N'), 1}); }), AtTheHub()).Refusal,
            PacketRefusal::Accepted);
}

TEST(LeaguePacketFileName, IsTheMemberAndTheSequencesLowBitsInHex) {
  // Of the sequence 0x123456789ABCDE the low 24 bits, 9ABCDE, are kept, after the member's number
  // as two digits. Two sequences of one member that differ only above those bits share a name.
  EXPECT_EQ(PacketFileName(2, 0x1234'5678'9ABCDEull), "029ABCDE.AXL");
  EXPECT_EQ(PacketFileName(255, 1), "FF000001.AXL");
  // Case does not matter, and a dot with digits may follow the extension. A dot with letters or
  // with nothing after it, seven digits before the extension, or a G among them is refused below.
  for (const char* name : {"029ABCDE.AXL", "029abcde.axl", "029ABCDE.AXL.1", "029ABCDE.AXL.12"}) {
    EXPECT_TRUE(IsPacketFileName(name)) << name;
  }
  // The board's ordinary mail, the mailer's part-received files and anything else stay as
  // they are.
  for (const char* name : {"029ABCDE.PKT", "00010064.flo", "029ABCDE.AXL.hr", "029ABCDE.AXL.", "29ABCDE.AXL",
                           "029ABCDG.AXL", "029ABCDE.AXLX", "a.axl", ""}) {
    EXPECT_FALSE(IsPacketFileName(name)) << name;
  }
}

}  // namespace
