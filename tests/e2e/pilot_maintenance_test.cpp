// The sysop's roster commands through the built program in a game directory: the list, a
// removal, a rename and their refusals, and a new season with its undo. A command that
// refuses leaves every file as it was.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/door_command.h"
#include "tests/support/door_run.h"
#include "tests/support/log_lines.h"

namespace fs = std::filesystem;

namespace {

// The hex escape ends at the R, which is no hex digit, so \x8e is one byte. The tests use this
// form for the file and the log, while the command line and the pilot list have the same letter as
// the two UTF-8 bytes \xc3\x84.
const std::string Jaergen = "J\x8eRGEN BAR";  // JÄRGEN BAR in code page 437
// One name a line, and line n here goes with line n of Scores, so a removal has to take the same
// line out of both. Built from Jaergen, which therefore has to be defined above it.
const std::string Names = "ANYA VOSS\r\nZANTO QUIRM\r\nORIN TALLE\r\n" + Jaergen + "\r\n";
// Two pilots tie at 120, so the ranked list also has to settle a tie: ANYA VOSS, first in the
// file, is expected ahead of JÄRGEN BAR.
const std::string Scores = "120\r\n9000\r\n40\r\n120\r\n";
const std::string Count = "4\r\n";
// The third of the four names, so removing this pilot takes a line out of the middle and also
// touches the last-pilot file.
const std::string LastPilot = "ORIN TALLE\r\n";

// What the four files hold after a command; nullptr: as the fixture wrote them.
struct Files {
  // An empty string differs from nullptr: it expects a file with nothing in it, as LASTPLYR.DAT is
  // after its pilot is removed. The rows of the table fill these four by position, so their order
  // matters.
  const char* Names = nullptr;
  const char* Scores = nullptr;
  const char* Count = nullptr;
  const char* LastPilot = nullptr;
};

class Maintenance : public TempDirectoryTest<> {
 protected:
  Maintenance() : TempDirectoryTest("astrolux-maintenance") {}
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(TempDirectoryTest::SetUp());
    // The log name set here is the one Logged() reads back.
    InstallGameWithConfig(Directory, "BBSTYPE DOORSYS\r\nLOGFILE ASTROLUX.LOG\r\n");
    WriteFile(Directory / "NAMES.DAT", Names);
    WriteFile(Directory / "SCORES.DAT", Scores);
    WriteFile(Directory / "NUM_NAME.DAT", Count);
    WriteFile(Directory / "LASTPLYR.DAT", LastPilot);
  }
  CommandRun Run(const std::vector<std::string>& arguments) const { return RunDoorCommand(Directory, arguments); }
  // The checks are not fatal, so one failing command reports each of the files it got wrong. The
  // unqualified names are the fixture's constants above, not the members of Files.
  void ExpectFiles(const Files& files) const {
    EXPECT_EQ(ReadFile(Directory / "NAMES.DAT"), files.Names ? files.Names : Names);
    EXPECT_EQ(ReadFile(Directory / "SCORES.DAT"), files.Scores ? files.Scores : Scores);
    EXPECT_EQ(ReadFile(Directory / "NUM_NAME.DAT"), files.Count ? files.Count : Count);
    EXPECT_EQ(ReadFile(Directory / "LASTPLYR.DAT"), files.LastPilot ? files.LastPilot : LastPilot);
  }
  // The log's lines, each whole and by the grammar.
  std::vector<LogRecord> Logged() const {
    // ParseLog reports a line it can't read through this string, and a test fails if it comes back
    // non-empty.
    std::string fault;
    std::vector<LogRecord> records = ParseLog(ReadFile(Directory / "ASTROLUX.LOG"), fault);
    EXPECT_EQ(fault, "");
    return records;
  }
};

struct CommandCase {
  const char* Name;
  std::vector<std::string> Arguments;
  int ExitCode;
  std::string Says;  // on standard output (exit code 0) or standard error
  Files After;
  // Only the fields named here are compared, so a row may leave out those it has no interest in.
  std::map<std::string, std::string> Logged;  // the fields of the one line the log gets
};

// GoogleTest finds this through the argument's namespace, so it has to stay beside CommandCase. A
// failing case is then printed by its name instead of as a dump of its bytes.
void PrintTo(const CommandCase& c, std::ostream* out) { *out << c.Name; }

class Command : public Maintenance, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(Command, DoesWhatItSaysOrNothing) {
  const CommandCase& c = GetParam();
  const CommandRun run = Run(c.Arguments);
  EXPECT_EQ(run.ExitCode, c.ExitCode) << run.Out << run.Err;
  // A refusal has to explain itself on standard error; the same text on standard output would fail
  // the case.
  const std::string& said = c.ExitCode == 0 ? run.Out : run.Err;
  EXPECT_NE(said.find(c.Says), std::string::npos) << said;
  ExpectFiles(c.After);
  const std::vector<LogRecord> logged = Logged();
  // Fatal, because the checks below index the first record. It also holds each command, refused or
  // not, to exactly one log line.
  ASSERT_EQ(logged.size(), 1u);
  for (const auto& [key, value] : c.Logged) {
    // A field that is absent shows up as "(none)" in the failure, where at() alone would throw.
    EXPECT_EQ(logged[0].Field.count(key) ? logged[0].Field.at(key) : "(none)", value) << key;
  }
  // The field has to be present but empty, since these commands run without a node number.
  EXPECT_EQ(logged[0].Field.at("node"), "");
  if (c.ExitCode != 0) {
    // Checked for refusals only; the rows that succeed say nothing about this file.
    EXPECT_FALSE(fs::exists(Directory / "ROSTER.GEN")) << "a refusal counted as a change";
  }
}

// One character over the bound of 61 that the refusal quotes, so the case sits right at the limit.
const std::string TooLong(62, 'N');

// Rows with {} for the files expect all four untouched. In the first removal, "orin talle" matches
// ORIN TALLE whatever the case: the third name and the third score (40) go, the count falls from 4
// to 3 and the last pilot is emptied. Renames keep the pilot's line, so scores and count stay as
// they were. The lambda's names become part of the test names, so they have to be unique and free
// of blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Table, Command,
    ::testing::Values(
        CommandCase{"ListInTheBulletinsOrder", {"--pilots"}, 0,
                    "Rank  Pilot         Score  Title\n"
                    "   1  ZANTO QUIRM    9000  SKYLANCE ACE\n"
                    "   2  ANYA VOSS       120  GREEN\n"
                    "   3  J\xc3\x84RGEN BAR      120  GREEN\n"
                    "   4  ORIN TALLE       40  GREEN\n"
                    "4 pilots.\n",
                    {},
                    {{"event", "pilots"}, {"pilots", "4"}}},
        CommandCase{"RemoveEmptiesTheLastPilot", {"--remove-pilot=orin talle"}, 0, "Removed \"ORIN TALLE\" (score 40)",
                    {"ANYA VOSS\r\nZANTO QUIRM\r\nJ\x8eRGEN BAR\r\n", "120\r\n9000\r\n120\r\n", "3\r\n", ""},
                    {{"event", "pilot_removed"}, {"pilot", "ORIN TALLE"}, {"score", "40"}, {"pilots", "3"}}},
        CommandCase{"RemoveANameAsTheListShowsIt", {"--remove-pilot=J\xc3\x84rgen bar"}, 0, "Removed",
                    {"ANYA VOSS\r\nZANTO QUIRM\r\nORIN TALLE\r\n", "120\r\n9000\r\n40\r\n", "3\r\n", nullptr},
                    {{"event", "pilot_removed"}, {"pilot", Jaergen}}},
        CommandCase{"RenameTakesTheLastPilotAlong", {"--rename-pilot=Orin Talle", "--to=orin tal"}, 0,
                    "Renamed \"ORIN TALLE\" to \"ORIN TAL\"",
                    {"ANYA VOSS\r\nZANTO QUIRM\r\nORIN TAL\r\nJ\x8eRGEN BAR\r\n", nullptr, nullptr, "ORIN TAL\r\n"},
                    {{"event", "pilot_renamed"}, {"pilot", "ORIN TALLE"}, {"new_name", "ORIN TAL"}, {"score", "40"}}},
        CommandCase{"RenameOtherThanTheLastPilot", {"--rename-pilot=ANYA VOSS", "--to=ANYA KESS"}, 0, "Renamed",
                    {"ANYA KESS\r\nZANTO QUIRM\r\nORIN TALLE\r\nJ\x8eRGEN BAR\r\n", nullptr, nullptr, nullptr},
                    {{"event", "pilot_renamed"}}},
        CommandCase{"RenameToATakenName", {"--rename-pilot=ORIN TALLE", "--to=anya voss"}, 1,
                    "another pilot is named \"ANYA VOSS\"", {},
                    {{"event", "maintenance_refused"}, {"command", "rename_pilot"}}},
        CommandCase{"RenameToAnEmptyName", {"--rename-pilot=ORIN TALLE", "--to="}, 1, "(it is empty)", {}, {{"event", "maintenance_refused"}}},
        CommandCase{"RenameToAControlByte", {"--rename-pilot=ORIN TALLE", "--to=ORIN \x1b[2J"}, 1,
                    "(it holds a control character)", {}, {{"event", "maintenance_refused"}}},
        CommandCase{"RenameToANameWithABlankInFront", {"--rename-pilot=ORIN TALLE", "--to= ORIN TAL"}, 1,
                    "(it starts with a blank)", {}, {{"event", "maintenance_refused"}}},
        CommandCase{"RenameBeyondTheGamesBound", {"--rename-pilot=ORIN TALLE", "--to=" + TooLong}, 1,
                    "longer than the 61 characters", {}, {{"event", "maintenance_refused"}}},
        CommandCase{"RenameWithoutTheNewName", {"--rename-pilot=ORIN TALLE"}, 1, "--to=NEW", {}, {{"event", "maintenance_refused"}}},
        CommandCase{"RemoveMatchesWholeNamesOnly", {"--remove-pilot=ORIN"}, 1, "No pilot is named \"ORIN\"", {},
                    {{"event", "maintenance_refused"}, {"command", "remove_pilot"}}},
        CommandCase{"RenameANameThatMatchesNothing", {"--rename-pilot=NOBODY", "--to=SOMEBODY"}, 1,
                    "No pilot is named \"NOBODY\"", {}, {{"event", "maintenance_refused"}}},
        CommandCase{"TwoCommandsAtOnce", {"--pilots", "--remove-pilot=ORIN TALLE"}, 1, "One command at a time", {},
                    {{"event", "maintenance_refused"}, {"command", "pilots,remove_pilot"}}}),
    [](const auto& c) { return std::string(c.param.Name); });

// The folder a command named in what it said: "... are in season-.../" or "... are in kept/".
fs::path FolderNamed(const std::string& said, const std::string& after) {
  std::smatch m;
  // The text in front goes into the pattern as it is, so characters special to a regex would act
  // as such. Only digits and hyphens may follow "season-", and the slash is required but not
  // captured.
  const std::regex folder(after + "(season-[0-9-]+)/");
  // An empty path means that no folder was named; callers assert on that before they use it.
  return std::regex_search(said, m, folder) ? fs::path(m[1].str()) : fs::path();
}

TEST_F(Maintenance, ANewSeasonStartsEmptyAndItsBackupComesBackOnlyWhenConfirmed) {
  const CommandRun season = Run({"--new-season"});
  ASSERT_EQ(season.ExitCode, 0) << season.Err;
  const fs::path backup = FolderNamed(season.Out, "are in ");
  ASSERT_FALSE(backup.empty()) << season.Out;
  EXPECT_NE(season.Out.find("4 pilots"), std::string::npos) << season.Out;
  // The last pilot is not reset with the season: nullptr expects ORIN TALLE still there.
  ExpectFiles({"", "", "0\r\n", nullptr});
  EXPECT_EQ(ReadFile(Directory / backup / "NAMES.DAT"), Names);
  EXPECT_EQ(ReadFile(Directory / backup / "SCORES.DAT"), Scores);
  EXPECT_EQ(ReadFile(Directory / backup / "NUM_NAME.DAT"), Count);

  // Two pilots play the new season; one of them as in the last one.
  WriteFile(Directory / "NAMES.DAT", "NEW PILOT\r\nANYA VOSS\r\n");
  // ANYA VOSS has 120 here as in the backup, so only NEW PILOT counts as having played since:
  // hence "1 pilot" in the refusal and lost=1 in the log.
  WriteFile(Directory / "SCORES.DAT", "55\r\n120\r\n");
  WriteFile(Directory / "NUM_NAME.DAT", "2\r\n");
  const CommandRun unconfirmed = Run({"--restore-season=" + backup.string()});
  EXPECT_EQ(unconfirmed.ExitCode, 1);
  EXPECT_NE(unconfirmed.Err.find("1 pilot who played since"), std::string::npos) << unconfirmed.Err;
  // The refusal must leave the new season's files in place, not the backup's.
  ExpectFiles({"NEW PILOT\r\nANYA VOSS\r\n", "55\r\n120\r\n", "2\r\n", nullptr});

  // The folder is given with a trailing slash this time, the way the command's own output shows
  // it, and has to be accepted in both forms.
  const CommandRun restored = Run({"--restore-season=" + backup.string() + "/", "--confirm"});
  ASSERT_EQ(restored.ExitCode, 0) << restored.Err;
  // All four files are back to the fixture's contents, byte for byte.
  ExpectFiles({});
  const fs::path kept = FolderNamed(restored.Out, "are in ");
  ASSERT_FALSE(kept.empty()) << restored.Out;
  // The season that was replaced goes into a folder of its own; sharing the name would mix it with
  // the backup just restored.
  EXPECT_NE(kept, backup);
  EXPECT_EQ(ReadFile(Directory / kept / "NAMES.DAT"), "NEW PILOT\r\nANYA VOSS\r\n");

  const std::vector<LogRecord> logged = Logged();
  // Fatal, as the lines below index these records. The refused attempt in the middle is logged
  // too, so the restore is record 2.
  ASSERT_EQ(LogEvents(logged), (std::vector<std::string>{"new_season", "maintenance_refused", "season_restored"}));
  EXPECT_EQ(logged[0].Field.at("backup"), backup.string());
  EXPECT_EQ(logged[0].Field.at("pilots"), "4");
  EXPECT_EQ(logged[2].Field.at("lost"), "1");
  EXPECT_EQ(logged[2].Field.at("kept"), kept.string());
}

TEST_F(Maintenance, AFolderWithoutPilotFilesIsNotPutBack) {
  fs::create_directory(Directory / "season-empty");
  // With --confirm given, the missing confirmation can't be the reason for the refusal; only the
  // folder's lack of pilot files is left.
  const CommandRun run = Run({"--restore-season=season-empty", "--confirm"});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_NE(run.Err.find("Nothing put back"), std::string::npos) << run.Err;
  ExpectFiles({});
}

}  // namespace
