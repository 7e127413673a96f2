// The league through the built program's commands, as the boards' timed events run them:
// the faults a league meets, each a row of one table that ends with nothing lost and the
// rankings unchanged where they must be. The rows that need a mailer (a wrong password, two
// exports in one second, a hub that is down) run real binkd mailers on loopback; the others
// put their packets into an inbound themselves, as anything on the board could.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "league/league_keys.h"
#include "league/league_packet.h"
#include "league/league_ranking.h"
#include "tests/support/binkd_mailer.h"
#include "tests/support/league_boards.h"
#include "tests/support/patrol_player.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

constexpr std::int64_t Day = 86400;

class LeagueFault;
struct FaultCase {
  const char* Name;
  bool Mailer;  // starts binkd
  void (*Run)(LeagueFault&);
};
void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.Name; }

class LeagueFault : public TempDirectoryTest<::testing::TestWithParam<FaultCase>> {
 public:
  LeagueFault() : TempDirectoryTest("astrolux-league"), League(fs::path()) {}

  TestLeague League;
  std::vector<std::string> HubBefore, ABefore, BBefore;  // the rankings after the first night
  std::string FirstExportOfA, FirstExportName;  // A's first snapshot, as the hub took it
  std::unique_ptr<LeagueMailers> Mailers;

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(TempDirectoryTest::SetUp());
    League = TestLeague(Directory);
    ASSERT_TRUE(League.Install());
    TestLeague::SetRoster(League.Hub, {{"HUGO HARDY", 700}});
    TestLeague::SetRoster(League.A(), {{"ALICE ARDEN", 1500}, {"BOB BRAND", 500}});
    TestLeague::SetRoster(League.B(), {{"CAROL CRANE", 900}});
    const CommandResult exported = League.Run(League.A(), "--league-export");
    ASSERT_EQ(exported.Exit, 0) << exported.Output;
    const fs::path first = TestLeague::Flowing(League.A(), League.Hub, false).at(0);
    FirstExportOfA = ReadFile(first);
    FirstExportName = first.filename().string();
    ASSERT_TRUE(League.Night());
    HubBefore = RankingRows(League.Hub.Ranking());
    ABefore = RankingRows(League.A().Ranking());
    BBefore = RankingRows(League.B().Ranking());
    ASSERT_EQ(HubBefore, (std::vector<std::string>{"1 Starbase Two 1500 ALICE ARDEN", "2 Third Moon 900 CAROL CRANE",
                                                    "3 The Hub 700 HUGO HARDY", "4 Starbase Two 500 BOB BRAND"}));
    if (GetParam().Mailer) {
      if (BinkdProgram().empty()) GTEST_SKIP() << "binkd is not installed (scripts/install-deps installs it)";
      Mailers = std::make_unique<LeagueMailers>(League);
    }
  }

  // A snapshot as member A would sign it, one sequence past its last.
  LeaguePacket SnapshotOfA() const {
    LeaguePacket p;
    p.Kind = PacketKind::Snapshot;
    p.League = 7;
    p.Season = 1;
    p.Sender = League.Members[0].Address;
    p.Destination = League.Hub.Address;
    p.Sequence = static_cast<std::uint64_t>(League.Now) * 1000 + 500'000;
    p.MadeUtc = League.Now;
    p.Pilots = {{"ALICE ARDEN", 9999}};
    return p;
  }
  static void Drop(const LeagueBoard& board, const std::string& name, const std::string& bytes) {
    WriteFile(board.Inbound / name, bytes);
  }

  // The packet went aside whole, the log says why, and nothing of it reached the ranking.
  static void ExpectRefused(const LeagueBoard& board, const std::string& name, const std::string& bytes,
                            const std::string& reason) {
    EXPECT_FALSE(fs::exists(board.Inbound / name)) << name;
    EXPECT_EQ(ReadFile(board.Refused() / name), bytes) << name << " kept whole in league/REFUSED";
    const std::string log = board.Log();
    EXPECT_NE(log.find("refused " + name), std::string::npos) << log;
    EXPECT_NE(log.find(reason), std::string::npos) << log;
  }
  void ExpectRankingsUnchanged() {
    EXPECT_EQ(RankingRows(League.Hub.Ranking()), HubBefore);
    EXPECT_EQ(RankingRows(League.A().Ranking()), ABefore);
    EXPECT_EQ(RankingRows(League.B().Ranking()), BBefore);
  }
  void Merge() { ASSERT_EQ(League.Run(League.Hub, "--league-merge").Exit, 0); }
  void ExpectTopOfHub(const std::string& row) {
    const auto rows = RankingRows(League.Hub.Ranking());
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], row);
  }
  // A packet dropped into the hub's inbound: refused for its reason at the next merge, with
  // a good packet beside it still taken.
  void RefusedAtTheHub(const std::string& name, const std::string& bytes, const std::string& reason) {
    Drop(League.Hub, name, bytes);
    ASSERT_EQ(League.Run(League.B(), "--league-export").Exit, 0);  // the same roster as before
    const std::string good = TestLeague::Flowing(League.B(), League.Hub, false).at(0).filename().string();
    TestLeague::Carry(League.B(), League.Hub, false);
    const CommandResult merged = League.Run(League.Hub, "--league-merge");
    ASSERT_EQ(merged.Exit, 0) << merged.Output;
    ExpectRefused(League.Hub, name, bytes, reason);
    EXPECT_NE(merged.Output.find("1 snapshots taken"), std::string::npos) << merged.Output;
    EXPECT_TRUE(League.Hub.InboundPackets().empty()) << good << " taken";
    EXPECT_FALSE(fs::exists(League.Hub.Refused() / good));
    ExpectRankingsUnchanged();
  }
};

TEST_P(LeagueFault, EndsWithNothingLost) { GetParam().Run(*this); }

std::string Signed(LeaguePacket p, const LeagueBoard& signer) { return SignedPacket(p, signer.Key()); }

void WrongPassword(LeagueFault& t) {
  TestLeague::SetRoster(t.League.A(), {{"ALICE ARDEN", 2000}, {"BOB BRAND", 500}});
  ASSERT_EQ(t.League.Run(t.League.A(), "--league-export").Exit, 0);
  const auto waiting = TestLeague::Flowing(t.League.A(), t.League.Hub, false);
  ASSERT_EQ(waiting.size(), 1u);
  t.Mailers->SetPassword(t.League, 0, "not-the-password");
  ASSERT_TRUE(t.Mailers->Hub->Serve());
  ASSERT_TRUE(t.Mailers->Members[0]->Poll(t.League.Hub));  // binkd's exit code tells nothing
  EXPECT_TRUE(t.League.Hub.InboundPackets().empty()) << "nothing moved";
  EXPECT_EQ(TestLeague::Flowing(t.League.A(), t.League.Hub, false), waiting) << "kept for the next poll";
  EXPECT_TRUE(fs::exists(waiting[0]));
  t.Merge();
  t.ExpectRankingsUnchanged();
  t.Mailers->SetPassword(t.League, 0, PasswordFor(t.League.A()));
  ASSERT_TRUE(t.Mailers->Members[0]->Poll(t.League.Hub));
  EXPECT_EQ(t.League.Hub.InboundPackets(), std::vector<std::string>{waiting[0].filename().string()});
  t.Merge();
  t.ExpectTopOfHub("1 Starbase Two 2000 ALICE ARDEN");
}

void BadSignature(LeagueFault& t) {
  std::string bytes = Signed(t.SnapshotOfA(), t.League.A());
  bytes[bytes.find("ALICE") - 3] ^= 0x01;  // the score, once signed
  t.RefusedAtTheHub("02000001.AXL", bytes, "bad signature");
}

void RankingSignedByAMember(LeagueFault& t) {
  LeaguePacket p = RankingPacket(*t.League.B().Ranking());
  p.Rows[0].Score = 30000;
  p.Sender = t.League.Hub.Address;  // says it is the hub's
  p.Destination = t.League.B().Address;
  p.Sequence = std::numeric_limits<std::uint32_t>::max();
  const std::string bytes = Signed(p, t.League.A());
  LeagueFault::Drop(t.League.B(), "01FFFFFF.AXL", bytes);
  ASSERT_EQ(t.League.Run(t.League.B(), "--league-import").Exit, 0);
  t.ExpectRefused(t.League.B(), "01FFFFFF.AXL", bytes, "bad signature");
  t.ExpectRankingsUnchanged();
}

void ForAnotherBoard(LeagueFault& t) {
  LeaguePacket p = t.SnapshotOfA();
  p.Destination = t.League.B().Address;
  t.RefusedAtTheHub("02000002.AXL", Signed(p, t.League.A()), "for another board");
}

void NameWithEsc(LeagueFault& t) {
  LeaguePacket p = t.SnapshotOfA();
  p.Pilots.push_back({"EVIL \x1b[2J\x1b[31mPILOT", 100});
  t.RefusedAtTheHub("02000003.AXL", Signed(p, t.League.A()), "a name with a control byte");
}

void NotAMember(LeagueFault& t) {
  LeaguePacket p = t.SnapshotOfA();
  p.Sender = {21, 9, 9};
  t.RefusedAtTheHub("09000001.AXL", SignedPacket(p, NewSecretKey()), "from a board that is no member");
}

void Replayed(LeagueFault& t) {
  const std::string name = t.FirstExportName;
  LeagueFault::Drop(t.League.Hub, name, t.FirstExportOfA);
  LeagueFault::Drop(t.League.Hub, "02ABCDEF.AXL", t.FirstExportOfA);  // the same, under another name
  t.Merge();
  t.ExpectRefused(t.League.Hub, name, t.FirstExportOfA, "an old or repeated sequence");
  t.ExpectRefused(t.League.Hub, "02ABCDEF.AXL", t.FirstExportOfA, "an old or repeated sequence");
  t.ExpectRankingsUnchanged();
}

// The hub starts season 2; A's export made before A heard of it is refused, and its next
// one, after the import, counts from the season's start.
void OlderSeason(LeagueFault& t) {
  t.League.Hub.Extra = "SEASON 2\r\n";
  t.League.WriteSettings();
  t.Merge();
  for (const std::string& row : RankingRows(t.League.Hub.Ranking())) EXPECT_EQ(row.find(" 0 ") != std::string::npos, true) << row;
  TestLeague::SetRoster(t.League.A(), {{"ALICE ARDEN", 1800}, {"BOB BRAND", 500}});
  ASSERT_EQ(t.League.Run(t.League.A(), "--league-export").Exit, 0);
  const fs::path old = TestLeague::Flowing(t.League.A(), t.League.Hub, false).at(0);
  const std::string bytes = ReadFile(old);
  TestLeague::Carry(t.League.A(), t.League.Hub, false);
  t.Merge();
  t.ExpectRefused(t.League.Hub, old.filename().string(), bytes, "an older season");
  TestLeague::Carry(t.League.Hub, t.League.A(), true);
  ASSERT_EQ(t.League.Run(t.League.A(), "--league-import").Exit, 0);
  EXPECT_EQ(t.League.A().Ranking()->Season, 2u);
  EXPECT_NE(t.League.A().Log().find("season 2 adopted"), std::string::npos);
  ASSERT_EQ(t.League.Run(t.League.A(), "--league-export").Exit, 0);
  TestLeague::Carry(t.League.A(), t.League.Hub, false);
  t.Merge();
  t.ExpectTopOfHub("1 Starbase Two 300 ALICE ARDEN");
  EXPECT_EQ(ReadFile(t.League.A().Game / "SCORES.DAT"), "1800\r\n500\r\n") << "the board's own scores stay";
}

void Truncated(LeagueFault& t) {
  const std::string bytes = Signed(t.SnapshotOfA(), t.League.A());
  t.RefusedAtTheHub("02000004.AXL", bytes.substr(0, bytes.size() - 20), "truncated");
}

void Oversized(LeagueFault& t) {
  std::string bytes = Signed(t.SnapshotOfA(), t.League.A());
  bytes.resize(300 * 1024, 'x');
  t.RefusedAtTheHub("02000005.AXL", bytes, "too large");
}

// Two exports in one second (the clock stands still): two names, and binkd, which drops a
// second file of the same name, size and second, delivers both; the hub takes both, in order.
void TwoExportsInOneSecond(LeagueFault& t) {
  TestLeague::SetRoster(t.League.A(), {{"ALICE ARDEN", 1600}, {"BOB BRAND", 500}});
  ASSERT_EQ(t.League.Run(t.League.A(), "--league-export").Exit, 0);
  TestLeague::SetRoster(t.League.A(), {{"ALICE ARDEN", 1700}, {"BOB BRAND", 500}});
  ASSERT_EQ(t.League.Run(t.League.A(), "--league-export").Exit, 0);
  ASSERT_EQ(TestLeague::Flowing(t.League.A(), t.League.Hub, false).size(), 2u);
  ASSERT_TRUE(t.Mailers->Hub->Serve());
  ASSERT_TRUE(t.Mailers->Members[0]->Poll(t.League.Hub));
  EXPECT_EQ(t.League.Hub.InboundPackets().size(), 2u) << "both arrive";
  t.Merge();
  EXPECT_TRUE(t.League.Hub.InboundPackets().empty());
  EXPECT_FALSE(fs::exists(t.League.Hub.Refused()) && !fs::is_empty(t.League.Hub.Refused())) << t.League.Hub.Log();
  t.ExpectTopOfHub("1 Starbase Two 1700 ALICE ARDEN");
}

void HubDownThenUp(LeagueFault& t) {
  TestLeague::SetRoster(t.League.B(), {{"CAROL CRANE", 2500}});
  ASSERT_EQ(t.League.Run(t.League.B(), "--league-export").Exit, 0);
  const auto waiting = TestLeague::Flowing(t.League.B(), t.League.Hub, false);
  ASSERT_TRUE(t.Mailers->Members[1]->Poll(t.League.Hub));  // nobody answers
  EXPECT_EQ(TestLeague::Flowing(t.League.B(), t.League.Hub, false), waiting);
  ASSERT_TRUE(t.Mailers->Hub->Serve());
  std::this_thread::sleep_for(1500ms);  // binkd's hold after the failed call (hold 1)
  ASSERT_TRUE(t.Mailers->Members[1]->Poll(t.League.Hub));
  EXPECT_EQ(t.League.Hub.InboundPackets().size(), 1u);
  t.Merge();
  t.ExpectTopOfHub("1 Third Moon 2500 CAROL CRANE");
  // The answer waits on hold for B's next call.
  const auto ranking = TestLeague::Flowing(t.League.Hub, t.League.B(), true);
  ASSERT_EQ(ranking.size(), 1u);
  ASSERT_TRUE(t.Mailers->Members[1]->Poll(t.League.Hub));
  EXPECT_EQ(t.League.B().InboundPackets(), std::vector<std::string>{ranking[0].filename().string()});
}

// B stops sending: after the stale limit its pilots are still ranked, marked; after the
// drop limit they are gone, and they come back with B's next snapshot.
void StopsSending(LeagueFault& t) {
  const auto night = [&t](bool withB) {
    ASSERT_EQ(t.League.Run(t.League.A(), "--league-export").Exit, 0);
    TestLeague::Carry(t.League.A(), t.League.Hub, false);
    if (withB) {
      ASSERT_EQ(t.League.Run(t.League.B(), "--league-export").Exit, 0);
      TestLeague::Carry(t.League.B(), t.League.Hub, false);
    }
    t.Merge();
    TestLeague::Carry(t.League.Hub, t.League.A(), true);
    ASSERT_EQ(t.League.Run(t.League.A(), "--league-import").Exit, 0);
  };
  t.League.Now += 7 * Day;
  night(false);
  EXPECT_EQ(RankingRows(t.League.A().Ranking())[1], "2 Third Moon 900 CAROL CRANE") << "seven days: not yet stale";
  t.League.Now += Day;
  night(false);
  EXPECT_EQ(RankingRows(t.League.A().Ranking())[1], "2 Third Moon* 900 CAROL CRANE");
  t.League.Now += 23 * Day;
  night(false);
  EXPECT_EQ(RankingRows(t.League.A().Ranking()),
            (std::vector<std::string>{"1 Starbase Two 1500 ALICE ARDEN", "2 The Hub 700 HUGO HARDY", "3 Starbase Two 500 BOB BRAND"}));
  EXPECT_EQ(t.League.A().Ranking()->Boards.size(), 2u);
  t.League.Now += Day;
  night(true);
  EXPECT_EQ(RankingRows(t.League.A().Ranking()), t.ABefore);
}

INSTANTIATE_TEST_SUITE_P(Rows, LeagueFault,
                         ::testing::Values(FaultCase{"WrongPassword", true, WrongPassword},
                                           FaultCase{"BadSignature", false, BadSignature},
                                           FaultCase{"RankingSignedByAMember", false, RankingSignedByAMember},
                                           FaultCase{"ForAnotherBoard", false, ForAnotherBoard},
                                           FaultCase{"NameWithEsc", false, NameWithEsc},
                                           FaultCase{"NotAMember", false, NotAMember},
                                           FaultCase{"Replayed", false, Replayed},
                                           FaultCase{"OlderSeason", false, OlderSeason},
                                           FaultCase{"Truncated", false, Truncated},
                                           FaultCase{"Oversized", false, Oversized},
                                           FaultCase{"TwoExportsInOneSecond", true, TwoExportsInOneSecond},
                                           FaultCase{"HubDownThenUp", true, HubDownThenUp},
                                           FaultCase{"StopsSending", false, StopsSending}),
                         [](const ::testing::TestParamInfo<FaultCase>& c) { return std::string(c.param.Name); });

}  // namespace
