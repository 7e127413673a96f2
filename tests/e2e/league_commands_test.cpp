// The league's commands around the packets: the mailer's busy flag, the hub's hold flow
// files, two runs at once, a bad LEAGUE.CFG, the key files, and a command run on the wrong
// side of the league.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "league/league_keys.h"
#include "league/league_ranking.h"
#include "tests/support/league_boards.h"
#include "tests/support/log_lines.h"
#include "tests/support/patrol_player.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

class LeagueCommands : public TempDirectoryTest<> {
 protected:
  LeagueCommands() : TempDirectoryTest("astrolux-league-commands"), League(fs::path()) {}
  TestLeague League;

  void SetUp() override {
    // A fatal assertion inside the base's SetUp returns only from that function. This wrapper
    // stops here too, before a league is built in a directory that was not made.
    ASSERT_NO_FATAL_FAILURE(TempDirectoryTest::SetUp());
    League = TestLeague(Directory);
    ASSERT_TRUE(League.Install());
    TestLeague::SetRoster(League.Hub, {{"HUGO HARDY", 700}});
    TestLeague::SetRoster(League.A(), {{"ALICE ARDEN", 1500}});
    TestLeague::SetRoster(League.B(), {{"CAROL CRANE", 900}});
  }
  // The flag lies in the first member's outbound and stands for the hub. By the outbound's naming
  // custom the digits are net and node in hex: 0001 and 0064 are net 1, node 100.
  fs::path HubBusy() const { return League.Members[0].Outbound / "00010064.bsy"; }
};

// A mailer at work on the hub holds its flag: the export waits for it, then queues.
TEST_F(LeagueCommands, AnExportWaitsForTheMailersBusyFlag) {
  WriteFile(HubBusy(), "999\n");
  // The launch policy matters: a deferred task would start only at get(), after the flag is gone,
  // and would never meet it.
  auto exported = std::async(std::launch::async, [this] { return League.Run(League.A(), "--league-export"); });
  std::this_thread::sleep_for(1s);
  EXPECT_FALSE(fs::exists(TestLeague::FlowFile(League.A(), League.Hub, false))) << "the flow file was touched under the flag";
  // The flag has to go before get(), which blocks until the export ends, and the export is waiting
  // for the flag.
  fs::remove(HubBusy());
  const CommandResult result = exported.get();
  ASSERT_EQ(result.Exit, 0) << result.Output;
  EXPECT_EQ(TestLeague::Flowing(League.A(), League.Hub, false).size(), 1u);
  EXPECT_FALSE(fs::exists(HubBusy())) << "the export's own flag is gone";
}

// BUSYWAIT 1 keeps the wait short. The flag's content is read back, not just its presence, so an
// export that replaced the flag with its own would be caught.
TEST_F(LeagueCommands, AnExportGivesUpOnAFlagHeldTooLongAndLeavesNothingHalfDone) {
  League.A().Extra = "BUSYWAIT 1\r\n";
  League.WriteSettings();
  WriteFile(HubBusy(), "999\n");
  const CommandResult result = League.Run(League.A(), "--league-export");
  EXPECT_EQ(result.Exit, 1);
  EXPECT_NE(result.Output.find("The mailer holds"), std::string::npos) << result.Output;
  EXPECT_NE(result.Output.find("nothing was sent"), std::string::npos) << result.Output;
  EXPECT_EQ(ReadFile(HubBusy()), "999\n") << "the mailer's flag is left to the mailer";
  EXPECT_FALSE(fs::exists(TestLeague::FlowFile(League.A(), League.Hub, false)));
  EXPECT_TRUE(fs::is_empty(League.A().Game / "league" / "OUTBOX"));
}

// A member that has not polled since the last merge gets only the newest ranking.
TEST_F(LeagueCommands, TheHubHoldsOneRankingForAMemberThatHasNotPolled) {
  ASSERT_TRUE(League.Night());
  // Two merges a day apart with no import between them: each makes a ranking for A while the
  // earlier one still waits.
  for (int night = 0; night < 2; ++night) {
    League.Now += 86400;
    ASSERT_EQ(League.Run(League.Hub, "--league-merge").Exit, 0);
  }
  const auto held = TestLeague::Flowing(League.Hub, League.A(), true);
  ASSERT_EQ(held.size(), 1u);
  EXPECT_TRUE(fs::exists(held[0]));
  std::size_t outbox = 0;
  // Each regular file adds 1. With two members, the loop's two merges alone would leave four
  // rankings if old ones stayed.
  for (const auto& entry : fs::directory_iterator(League.Hub.Game / "league" / "OUTBOX")) outbox += entry.is_regular_file();
  EXPECT_EQ(outbox, 2u) << "one ranking for each member, the older ones gone";
  TestLeague::Carry(League.Hub, League.A(), true);
  ASSERT_EQ(League.Run(League.A(), "--league-import").Exit, 0);
  // Each merge ran on a later clock, so a ranking from the merge before would be 86400 seconds
  // behind.
  EXPECT_EQ(League.A().Ranking()->MadeUtc, League.Now);
}

// Two runs at once take turns on the league's lock, and neither loses the other's work.
TEST_F(LeagueCommands, TwoMergesAtOnceBothTakeTheirTurn) {
  // Both packets must be in the hub's inbound before either merge starts, so that whichever run
  // goes first finds both.
  for (LeagueBoard& m : League.Members) {
    ASSERT_EQ(League.Run(m, "--league-export").Exit, 0);
    TestLeague::Carry(m, League.Hub, false);
  }
  auto first = std::async(std::launch::async, [this] { return League.Run(League.Hub, "--league-merge"); });
  auto second = std::async(std::launch::async, [this] { return League.Run(League.Hub, "--league-merge"); });
  const CommandResult one = first.get(), two = second.get();
  EXPECT_EQ(one.Exit, 0) << one.Output;
  EXPECT_EQ(two.Exit, 0) << two.Output;
  // Either run may get the lock first. If the first reports 2 snapshots, the second must report 0,
  // and the other way round; a split of one each fails the check below.
  const bool firstTook = one.Output.find("2 snapshots taken") != std::string::npos;
  EXPECT_NE((firstTook ? two : one).Output.find("0 snapshots taken"), std::string::npos) << one.Output << two.Output;
  EXPECT_TRUE(League.Hub.InboundPackets().empty());
  EXPECT_EQ(RankingRows(League.Hub.Ranking()).size(), 3u);
  // is_empty throws on a missing path, so exists is asked first. A packet taken twice would show
  // up here as a refused repeat.
  EXPECT_FALSE(fs::exists(League.Hub.Refused()) && !fs::is_empty(League.Hub.Refused()));
}

struct WrongCase {
  const char* Name;
  const char* Board;  // "hub" or "a"
  std::string Arguments;
  std::string Settings;  // appended to the board's LEAGUE.CFG
  // Part of the expected output, not the whole of it.
  std::string Says;
};
void PrintTo(const WrongCase& c, std::ostream* out) { *out << c.Name; }

class RefusedCommand : public LeagueCommands, public ::testing::WithParamInterface<WrongCase> {};

// Each is refused with its reason, and nothing of the league is written.
TEST_P(RefusedCommand, SaysWhyAndWritesNothing) {
  const WrongCase& c = GetParam();
  // This must be a reference: WriteSettings writes from the boards inside League, and a copy's
  // Extra would be lost.
  LeagueBoard& board = std::string(c.Board) == "hub" ? League.Hub : League.A();
  board.Extra = c.Settings;
  League.WriteSettings();
  const CommandResult result = League.Run(board, c.Arguments);
  EXPECT_EQ(result.Exit, 1);
  EXPECT_NE(result.Output.find(c.Says), std::string::npos) << result.Output;
  EXPECT_FALSE(fs::exists(board.Game / "league")) << "nothing is written";
  EXPECT_TRUE(fs::is_empty(board.Outbound));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedCommand,
    ::testing::Values(
        WrongCase{"BadSettingsExport", "a", "--league-export", "SEASON none\r\n", "LEAGUE.CFG line 11: SEASON takes a whole number"},
        WrongCase{"BadSettingsMerge", "hub", "--league-merge", "STALE\r\n", "LEAGUE.CFG line 12: STALE takes"},
        WrongCase{"BadSettingsImport", "a", "--league-import", "Unknown x\r\n", "line 11: unknown keyword Unknown"},
        WrongCase{"ExportOnTheHub", "hub", "--league-export", "", "--league-export runs on a member"},
        WrongCase{"MergeOnAMember", "a", "--league-merge", "", "--league-merge runs on the hub"},
        WrongCase{"ImportOnTheHub", "hub", "--league-import", "", "--league-import runs on a member"},
        WrongCase{"BulletinWithoutARanking", "a", "--bulletin=L.ASC --league", "", "No league ranking has arrived yet"}),
    [](const ::testing::TestParamInfo<WrongCase>& c) { return std::string(c.param.Name); });

// A bad LEAGUE.CFG hides the league from the callers: its bulletin is not written either,
// though a ranking is there to write it from.
TEST_F(LeagueCommands, ABadLeagueCfgWritesNoLeagueBulletin) {
  ASSERT_TRUE(League.Night());
  ASSERT_EQ(League.Run(League.A(), "--bulletin=L.ASC --league").Exit, 0);
  // The first run proved that the bulletin can be written. Its file is removed so that the check
  // at the end speaks for the second run alone.
  fs::remove(League.A().Game / "L.ASC");
  League.A().Extra = "Unknown x\r\n";
  League.WriteSettings();
  const CommandResult result = League.Run(League.A(), "--bulletin=L.ASC --league");
  EXPECT_EQ(result.Exit, 1);
  EXPECT_NE(result.Output.find("line 11: unknown keyword Unknown (nothing was done)"), std::string::npos) << result.Output;
  EXPECT_FALSE(fs::exists(League.A().Game / "L.ASC"));
}

// With the door's log (LOGFILE in DOOR.CFG) the league writes there, in its grammar.
TEST_F(LeagueCommands, ARefusedPacketIsOneLineOfTheDoorsLogWhenTheDoorHasOne) {
  WriteFile(League.Hub.Game / "DOOR.CFG", "BBSTYPE DOORSYS\r\nLOGFILE ASTROLUX.LOG\r\n");
  ASSERT_EQ(League.Run(League.A(), "--league-export").Exit, 0);
  const fs::path packet = TestLeague::Flowing(League.A(), League.Hub, false).at(0);
  std::string bytes = ReadFile(packet);
  // One flipped bit in the last byte keeps the length, so the packet fails on its signature and
  // not as truncated.
  bytes[bytes.size() - 1] ^= 1;
  WriteFile(League.Hub.Inbound / packet.filename(), bytes);
  ASSERT_EQ(League.Run(League.Hub, "--league-merge").Exit, 0);
  std::string fault;
  const std::vector<LogRecord> log = ParseLog(ReadFile(League.Hub.Game / "ASTROLUX.LOG"), fault);
  ASSERT_EQ(fault, "");
  // These pointers reach into log, which stays unchanged for the rest of the test.
  std::vector<const LogRecord*> refused;
  for (const LogRecord& record : log) {
    if (record.Event() == "league_refused") refused.push_back(&record);
  }
  ASSERT_EQ(refused.size(), 1u) << ReadFile(League.Hub.Game / "ASTROLUX.LOG");
  EXPECT_EQ(refused[0]->Field.at("file"), packet.filename().string());
  EXPECT_EQ(refused[0]->Field.at("reason"), "bad signature");
  EXPECT_EQ(refused[0]->Field.at("sender"), "21:1/101");
  EXPECT_EQ(refused[0]->Field.at("kept"), "league/REFUSED/" + packet.filename().string());
  EXPECT_FALSE(fs::exists(League.Hub.Game / "league" / "LEAGUE.LOG")) << "one log, the door's";
}

// Only the league needs LEAGUE.CFG: the export fails without it, while a bulletin asked for
// without --league still succeeds.
TEST_F(LeagueCommands, WithoutLeagueCfgTheCommandsSaySoAndTheBulletinIsTheGamesOwn) {
  fs::remove(League.A().Game / "LEAGUE.CFG");
  const CommandResult result = League.Run(League.A(), "--league-export");
  EXPECT_EQ(result.Exit, 1);
  EXPECT_NE(result.Output.find("No LEAGUE.CFG in this directory"), std::string::npos) << result.Output;
  EXPECT_EQ(League.Run(League.A(), "--bulletin=RANKS.ASC").Exit, 0);
  EXPECT_NE(ReadFile(League.A().Game / "RANKS.ASC").find(" Pilot Rankings "), std::string::npos);
}

TEST_F(LeagueCommands, AKeyPairIsNeverReplacedAndASecretKeyOthersMayReadIsRefused) {
  const fs::path key = League.A().Game / "board.key";
  EXPECT_EQ(fs::status(key).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  const std::string before = ReadFile(key);
  const CommandResult again = League.Run(League.A(), "--league-keygen=board.key");
  EXPECT_EQ(again.Exit, 1);
  EXPECT_NE(again.Output.find("is there already: a key pair is never replaced"), std::string::npos) << again.Output;
  EXPECT_EQ(ReadFile(key), before);
  EXPECT_NE(before.find("PUBLIC " + League.A().PublicKey), std::string::npos) << "the public half is kept beside it";

  // add keeps the owner's bits, taking 0600 to 0640. The default would replace the mode with 0040,
  // and the owner could no longer read the key.
  fs::permissions(key, fs::perms::group_read, fs::perm_options::add);
  const CommandResult exported = League.Run(League.A(), "--league-export");
  EXPECT_EQ(exported.Exit, 1);
  EXPECT_NE(exported.Output.find("may be read by others than its owner: chmod 600 it"), std::string::npos) << exported.Output;
  EXPECT_TRUE(fs::is_empty(League.A().Outbound));
}

}  // namespace
