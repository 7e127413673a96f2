// LEAGUE.CFG: a hub's and a member's copy as the README shows them, and every kind of line
// that is refused, each naming its line.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "league/league_settings.h"

namespace {

// Parses settings from text and checks the values or the error that come back. Two good copies, a
// member's and the hub's, are the base, and the bad cases are made by replacing, removing or
// adding a piece of one. Errors name line numbers, so adding or moving a line in either copy
// shifts the numbers the cases expect.
const std::string Key1 = std::string(64, 'a');
// Digits of both cases are used on purpose: byte 15 comes from the upper-case EF and must read as
// 0xef.
const std::string Key2 = "0123456789abcdef0123456789ABCDEF0123456789abcdef0123456789abcdef";

const std::string Member =
    "; a member's copy\r\n"
    "LEAGUE 7\r\n"
    "address 21:1/101\r\n"
    "NUMBER 2\r\n"
    "NAME Starbase Two BBS\r\n"
    "HUB 21:1/100\r\n"
    "HUBKEY " + Key1 + "\r\n"
    "OUTBOUND /var/spool/ftn/Outbound\r\n"
    "INBOUND /var/spool/ftn/Inbound Secure\r\n"
    "SECRETKEY /opt/astrolux/league.key\r\n";

const std::string Hub =
    "LEAGUE 7\nADDRESS 21:1/100\nNUMBER 1\nNAME The Hub\nHUB 21:1/100\nOUTBOUND out\nINBOUND in\n"
    "SECRETKEY hub.key\nSEASON 3\nSTALE 5\nDROP 20\n"
    "MEMBER 21:1/101 2 " + Key1 + " Starbase Two BBS\n"
    "MEMBER 21:2/7 3 " + Key2 + " Third\n";

TEST(LeagueSettings, AMembersCopyKeepsTheCaseOfItsValues) {
  const LeagueSettingsRead read = LeagueSettingsFromText(Member);
  ASSERT_TRUE(read.Settings) << read.Error;
  const LeagueSettings& s = *read.Settings;
  EXPECT_EQ(s.League, 7);
  EXPECT_EQ(s.Address, (FtnAddress{21, 1, 101}));
  EXPECT_EQ(s.Number, 2);
  EXPECT_EQ(s.Name, "Starbase Two BBS");
  EXPECT_EQ(s.Hub, (FtnAddress{21, 1, 100}));
  EXPECT_FALSE(s.IsHub());
  ASSERT_TRUE(s.HubKey);
  // Two hexadecimal digits make one byte, so the first "aa" is 0xaa and the 64 digits are 32
  // bytes.
  EXPECT_EQ((*s.HubKey)[0], 0xaa);
  EXPECT_EQ(s.Outbound, "/var/spool/ftn/Outbound");
  EXPECT_EQ(s.Inbound, "/var/spool/ftn/Inbound Secure");
  EXPECT_EQ(s.SecretKey, "/opt/astrolux/league.key");
  // The member's text has no SEASON, STALE or DROP line, so these three are the defaults: 1, 7 and
  // 30.
  EXPECT_EQ(s.Season, 1u);
  EXPECT_EQ(s.StaleDays, 7);
  EXPECT_EQ(s.DropDays, 30);
}

TEST(LeagueSettings, TheHubsCopyListsTheMembers) {
  const LeagueSettingsRead read = LeagueSettingsFromText(Hub);
  ASSERT_TRUE(read.Settings) << read.Error;
  const LeagueSettings& s = *read.Settings;
  EXPECT_TRUE(s.IsHub());
  EXPECT_EQ(s.Season, 3u);
  EXPECT_EQ(s.StaleDays, 5);
  EXPECT_EQ(s.DropDays, 20);
  ASSERT_EQ(s.Members.size(), 2u);
  const LeagueMember* third = MemberAt(s, {21, 2, 7});
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(third->Number, 3);
  EXPECT_EQ(third->Name, "Third");
  EXPECT_EQ(third->Key[15], 0xef);
  EXPECT_EQ(MemberNumbered(s, 2)->Name, "Starbase Two BBS");
  // The hub's own address is not among its members, and a lookup that finds nothing returns null.
  EXPECT_EQ(MemberAt(s, {21, 1, 100}), nullptr);
}

// The example the game ships, as a hub's copy, and as a member's once the README's changes
// are made.
TEST(LeagueSettings, TheShippedExampleReads) {
  // Opened as binary so that the parser gets the file's line ends as they are on disk.
  std::ifstream in(std::filesystem::path(ASTROLUX_SOURCE_DIR) / "data" / "LEAGUE.EXAMPLE", std::ios::binary);
  const std::string example{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const LeagueSettingsRead hub = LeagueSettingsFromText(example);
  ASSERT_TRUE(hub.Settings) << hub.Error;
  EXPECT_TRUE(hub.Settings->IsHub());
  EXPECT_EQ(hub.Settings->StaleDays, 7);
  EXPECT_EQ(hub.Settings->DropDays, 30);
  EXPECT_EQ(hub.Settings->Members.size(), 2u);
  std::string member = example;
  // The lengths 16, 29 and 8 in these replacements are those of the texts searched for. If the
  // example no longer holds one of them, find returns npos and replace throws, so a change of its
  // wording must be made here too.
  member.replace(member.find("ADDRESS 21:1/100"), 16, "ADDRESS 21:1/101");
  member.replace(member.find(";HUBKEY 64 hexadecimal digits"), 29, "HUBKEY " + Key1);
  // Drops everything from SEASON on. Unlike the replacements, this would not throw if the text
  // were gone: substr would keep the whole copy.
  member = member.substr(0, member.find("SEASON 1"));
  member.replace(member.find("NUMBER 1"), 8, "NUMBER 2");
  const LeagueSettingsRead read = LeagueSettingsFromText(member);
  ASSERT_TRUE(read.Settings) << read.Error;
  EXPECT_FALSE(read.Settings->IsHub());
}

struct BadCase {
  const char* Name;
  std::string Text;
  std::string Error;  // what the reason must say
};
void PrintTo(const BadCase& c, std::ostream* out) { *out << c.Name; }

// Changes the first occurrence only, and throws std::out_of_range if the text is not there, so a
// case cannot quietly run on an unchanged copy.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  text.replace(text.find(from), from.size(), to);
  return text;
}

class BadLeagueSettings : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadLeagueSettings, AreRefusedNamingTheLine) {
  const LeagueSettingsRead read = LeagueSettingsFromText(GetParam().Text);
  EXPECT_FALSE(read.Settings);
  // The expected text needs to be only a part of the error, so a case may stop at the line number
  // and keyword.
  EXPECT_NE(read.Error.find(GetParam().Error), std::string::npos) << read.Error;
}

// Faults found in a single line name that line. A missing line, a member with this board's own
// address and a DROP of 4 against a STALE of 5 concern the copy as a whole, and the text expected
// for them has no number. Removing a line, as NoHubKey does, takes its line end along, so no blank
// line is left behind.
INSTANTIATE_TEST_SUITE_P(
    Lines, BadLeagueSettings,
    ::testing::Values(
        BadCase{"UnknownKeyword", Member + "COLOUR blue\r\n", "LEAGUE.CFG line 11: unknown keyword COLOUR"},
        BadCase{"Point", Replaced(Member, "21:1/101", "21:1/101.5"), "line 3: ADDRESS takes an address"},
        BadCase{"Domain", Replaced(Member, "21:1/100", "21:1/100@fidonet"), "line 6: HUB takes an address"},
        BadCase{"ZoneZero", Replaced(Member, "21:1/101", "0:1/101"), "line 3: ADDRESS"},
        BadCase{"NumberZero", Replaced(Member, "NUMBER 2", "NUMBER 0"), "line 4: NUMBER takes a whole number 1 to 255"},
        BadCase{"Number256", Replaced(Member, "NUMBER 2", "NUMBER 256"), "line 4: NUMBER"},
        BadCase{"LeagueWord", Replaced(Member, "LEAGUE 7", "LEAGUE seven"), "line 2: LEAGUE"},
        BadCase{"LongName", Replaced(Member, "Starbase Two BBS", "Starbase Two BBS and More"), "line 5: NAME"},
        BadCase{"NameWithEsc", Replaced(Member, "Starbase Two", "Starbase\x1b[2J"), "line 5: NAME"},
        BadCase{"ShortHubKey", Replaced(Member, Key1, Key1.substr(2)), "line 7: HUBKEY"},
        BadCase{"HubKeyNotHex", Replaced(Member, Key1, std::string(64, 'g')), "line 7: HUBKEY"},
        BadCase{"EmptyPath", Replaced(Member, "OUTBOUND /var/spool/ftn/Outbound", "OUTBOUND"), "line 8: OUTBOUND takes a path"},
        BadCase{"Twice", Member + "NAME Other\r\n", "line 11: NAME is given twice"},
        BadCase{"NoHubKey", Replaced(Member, "HUBKEY " + Key1 + "\r\n", ""), "no HUBKEY line"},
        BadCase{"NoInbound", Replaced(Member, "INBOUND /var/spool/ftn/Inbound Secure\r\n", ""), "no INBOUND line"},
        BadCase{"MemberBadKey", Replaced(Hub, Key2, "xyz"), "line 13: MEMBER takes"},
        BadCase{"MemberNoName", Replaced(Hub, " Third", ""), "line 13: MEMBER takes"},
        BadCase{"MemberSameNumber", Replaced(Hub, "21:2/7 3", "21:2/7 2"), "line 13: MEMBER repeats"},
        BadCase{"MemberIsTheHub", Replaced(Hub, "21:2/7 3", "21:1/100 3"), "a MEMBER line repeats this board's own"},
        BadCase{"DropBeforeStale", Replaced(Hub, "DROP 20", "DROP 4"), "DROP is shorter than STALE"}),
    [](const ::testing::TestParamInfo<BadCase>& c) { return std::string(c.param.Name); });

}  // namespace
