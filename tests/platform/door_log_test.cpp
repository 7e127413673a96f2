// The door log's lines and file: values escaped so that no name forges a line or a field,
// every line within the bound and parsed back whole, appended one write at a time, never
// through a link, and one note (never more) when the file cannot be written.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "door/platform/door_log.h"
#include "tests/support/door_run.h"
#include "tests/support/log_lines.h"
#include "tests/support/test_backends.h"

namespace {

// Checks the door log at two levels. The first tests call the escaping and line-building functions
// directly with this fixed date and time, then read the result back through LogUnescaped or
// ParseLog, so writer and reader must agree. The file tests run in a fixture that makes a
// temporary directory current and puts test backends in place. WriteLog then appends there, and
// the notes it gives gather in one shared list that the tests count.
const CalendarDate Date{2025, 3, 7};
const TimeOfDay Time{9, 5, 4, 0};

struct EscapeCase {
  const char* Name;
  std::string Text;
  std::string Escaped;
};

TEST(LogEscaped, EscapesEveryByteThatCouldEndALineOrSplitAFieldAndGivesItBack) {
  // Each row is checked in both directions. The row with a NUL gives its length, since a string
  // made from the bare literal would end at the NUL and test nothing.
  const EscapeCase cases[] = {
      {"plain", "ZANTO", "ZANTO"},
      {"blank", "ZANTO QUIRM", "ZANTO%20QUIRM"},
      {"line ends", "A\r\nB", "A%0D%0AB"},
      {"key and value separator", "a=b", "a%3Db"},
      {"the escape itself", "100%", "100%25"},
      {"delete and high bytes", std::string("\x7f\x80\xff", 3), "%7F%80%FF"},
      {"nul and escape", std::string("\0\x1b", 2), "%00%1B"},
      {"punctuation kept", "!~-:/.", "!~-:/."},
      {"empty", "", ""},
  };
  for (const EscapeCase& c : cases) {
    EXPECT_EQ(LogEscaped(c.Text), c.Escaped) << c.Name;
    EXPECT_EQ(LogUnescaped(c.Escaped), c.Text) << c.Name;
  }
}

TEST(LogLine, ANameThatWritesALineOfItsOwnStaysOneFieldOfOneLine) {
  const std::string forged = "EVE\n2025-03-07 09:05:04 node=9 caller=SYSOP event=end code=0";
  const std::string line = LogLine(Date, Time, "2", forged, "start", {{"text", "x event=end"}});
  // The first line end found must be the last byte of the line, so the one inside the forged name
  // was escaped.
  EXPECT_EQ(line.find('\n'), line.size() - 1);
  std::string fault;
  const std::vector<LogRecord> records = ParseLog(line, fault);
  ASSERT_EQ(fault, "");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Stamp, "2025-03-07 09:05:04");
  EXPECT_EQ(records[0].Keys, (std::vector<std::string>{"node", "caller", "event", "text"}));
  EXPECT_EQ(records[0].Field.at("node"), "2");
  EXPECT_EQ(records[0].Field.at("caller"), forged);
  EXPECT_EQ(records[0].Event(), "start");
  EXPECT_EQ(records[0].Field.at("text"), "x event=end");
}

// Every length around the bound, with values of plain bytes and of bytes written as three:
// the cut falls at each place of an escape and of a key in turn.
TEST(LogLine, ALongLineIsCutToTheBoundBetweenWholeEscapesAndSaysSo) {
  // An 'A' takes one byte in the line and \x01 takes three, as %01.
  for (const char byte : {'A', '\x01'}) {
    for (std::size_t length = 140; length <= 520; ++length) {
      // With three-byte escapes each longer value moves the end by three, which would always cut
      // at the same place of an escape. The caller's length shifts that: 140 gives three J's, 141
      // one and 142 two.
      const std::string value(length, byte);
      const std::string line = LogLine(Date, Time, "1", std::string(length % 3 + 1, 'J'), "setup_error",
                                       {{"text", value}, {"code", "5"}});
      const std::string where = "byte " + std::to_string(byte) + ", length " + std::to_string(length);
      ASSERT_LE(line.size(), LogLineBound) << where;
      std::string fault;
      const std::vector<LogRecord> records = ParseLog(line, fault);
      ASSERT_EQ(fault, "") << where;
      ASSERT_EQ(records.size(), 1u) << where;
      const LogRecord& record = records[0];
      const bool cut = record.Field.count("cut") != 0;
      if (!cut) {
        EXPECT_EQ(record.Field.at("text"), value) << where;
        EXPECT_EQ(record.Field.at("code"), "5") << where;
        continue;
      }
      EXPECT_EQ(record.Keys.back(), "cut") << where;
      EXPECT_EQ(record.Field.at("cut"), "yes") << where;
      // An escape is kept or dropped whole, so a cut line may end a little short of the bound, but
      // by no more than four bytes.
      EXPECT_GE(line.size(), LogLineBound - 4) << where << ": cut more than it had to";
      // The cut may leave no text field at all. Where there is one, it must be the beginning of
      // the value, which is what rfind from position 0 finding it at 0 means.
      if (record.Field.count("text")) {
        EXPECT_EQ(value.rfind(record.Field.at("text"), 0), 0u) << where;
      }
    }
  }
}

// Shared by the tests of this program, so SetUp empties it before each one.
std::vector<std::string> Notes;
void KeepNote(std::string_view text) { Notes.emplace_back(text); }

// Lines appended by WriteLog in a directory of the test's own, on the test clock, with the
// notes it gives kept.
class LogFileTest : public TempDirectoryTest<> {
 protected:
  LogFileTest() : TempDirectoryTest("astrolux-log") {}
  void SetUp() override {
    // A failed assertion in the base's SetUp returns only from that function. Without this check
    // the set-up would go on with no directory to work in.
    ASSERT_NO_FATAL_FAILURE(TempDirectoryTest::SetUp());
    oldDirectory_ = std::filesystem::current_path();
    std::filesystem::current_path(Directory);
    ActiveTestClock = &clock_;
    UsePlatformBackends({&screen_, &clock_, &speaker_, Platform().Random});
    // The reset comes before the note function and the caller are set, so that it cannot undo
    // them.
    ResetLog();
    Notes.clear();
    SetLogNote(KeepNote);
    SetLogWho(3, "ANYA VOSS");
    clock_.SetTime(23, 59, 58);
    // A fixed mask keeps the mode check independent of the shell's: 022 takes nothing from 0640,
    // but would turn 0666 into 0644.
    oldMask_ = umask(022);
  }
  // The backends are members of this fixture, so the host's must be back in place before it is
  // destroyed.
  void TearDown() override {
    umask(oldMask_);
    ResetLog();
    UseHostBackends();
    ActiveTestClock = nullptr;
    std::filesystem::current_path(oldDirectory_);
    TempDirectoryTest::TearDown();
  }
  std::string File(const std::string& name) const { return ReadFile(Directory / name); }

  TestClock clock_;
  TestScreen screen_;
  TestSpeaker speaker_;
  std::filesystem::path oldDirectory_;
  mode_t oldMask_ = 0;
};

TEST_F(LogFileTest, EachEventAppendsOneLineToTheFileAsNamedMadeForOwnerAndGroup) {
  WriteFile(Directory / "Door.Log", "an older line\n");
  SetLogFile("Door.Log");
  WriteLog("start", {{"speed", "38400"}});
  SetLogWho(0, "");
  WriteLog("bulletin");
  const std::vector<std::string> lines = Lines(File("Door.Log"));
  ASSERT_EQ(lines.size(), 3u) << File("Door.Log");
  EXPECT_EQ(lines[0], "an older line");
  // The first ten characters are the date, as in 2025-03-07, which the fixture does not set; only
  // the time is fixed.
  EXPECT_EQ(lines[1].substr(10), " 23:59:58 node=3 caller=ANYA%20VOSS event=start speed=38400");
  EXPECT_EQ(lines[2].substr(10), " 23:59:58 node= caller= event=bulletin");
  EXPECT_FALSE(std::filesystem::exists(Directory / "DOOR.LOG")) << "the name keeps its case";

  std::filesystem::remove(Directory / "Door.Log");  // logrotate moved it away
  // The name must be opened anew here: a descriptor kept from the earlier writes would add to the
  // removed file, and no new one would appear.
  WriteLog("end");
  struct stat status {};
  ASSERT_EQ(stat("Door.Log", &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u);
  EXPECT_EQ(Lines(File("Door.Log")).size(), 1u);
  EXPECT_TRUE(Notes.empty());
}

TEST_F(LogFileTest, OffWritesNothing) {
  // Written before this test names any log, so the state ResetLog leaves is tried too.
  WriteLog("start");
  SetLogFile("");
  WriteLog("start");
  EXPECT_TRUE(std::filesystem::is_empty(Directory));
  EXPECT_TRUE(Notes.empty());
}

struct UnwritableCase {
  const char* Name;
  const char* LogName;  // below the case's own folder
  void (*Make)(const std::filesystem::path& log, const std::filesystem::path& elsewhere);
};

// What may stand in the log's place: each gives one note, however many lines are tried,
// and nothing is written anywhere.
TEST_F(LogFileTest, ALogThatCannotBeWrittenGivesOneNoteAndWritesNothingElsewhere) {
  const UnwritableCase cases[] = {
      {"a link to another file", "door.log",
       [](const std::filesystem::path& log, const std::filesystem::path& elsewhere) {
         // The target exists and is empty, so a write that followed the link would succeed and
         // show up in it.
         WriteFile(elsewhere, "");
         std::filesystem::create_symlink(elsewhere, log);
       }},
      {"a directory", "door.log", [](const std::filesystem::path& log, const std::filesystem::path&) {
         std::filesystem::create_directory(log);
       }},
      {"a FIFO nobody reads", "door.log", [](const std::filesystem::path& log, const std::filesystem::path&) {
         // An ordinary open for writing waits until a FIFO has a reader, so a log opened that way
         // would hang the test here.
         ASSERT_EQ(mkfifo(log.c_str(), 0600), 0);
       }},
      {"a folder that does not exist", "none/door.log", [](const std::filesystem::path&, const std::filesystem::path&) {}},
  };
  for (const UnwritableCase& c : cases) {
    const std::filesystem::path folder = Directory / c.Name;
    std::filesystem::create_directory(folder);
    const std::filesystem::path log = folder / c.LogName;
    const std::filesystem::path elsewhere = folder / "other.txt";
    c.Make(log, elsewhere);
    Notes.clear();
    SetLogFile(log.string());
    std::string failure;
    EXPECT_FALSE(LogWritable(failure)) << c.Name;  // as --check finds it
    EXPECT_NE(failure, "") << c.Name;
    WriteLog("start");
    WriteLog("end");
    // The check and both writes together leave a single note.
    ASSERT_EQ(Notes.size(), 1u) << c.Name;
    EXPECT_NE(Notes[0].find(log.string()), std::string::npos) << Notes[0];
    if (std::filesystem::exists(elsewhere)) {
      EXPECT_EQ(ReadFile(elsewhere), "") << c.Name;
    }
    SetLogFile(log.string());
    WriteLog("start");
    EXPECT_EQ(Notes.size(), 2u) << c.Name << ": the log named again may note again";
  }
}

}  // namespace
