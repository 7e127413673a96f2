// The trace: how the bytes of the caller's line are named (a table of byte runs, on a raw
// and on a telnet line, sequences split between two reads among them), and its file: made
// anew with mode 0600 whatever stood at the path, never through a link, what was recorded
// before it opened kept, and a note and silence at its bound.

#include "door/platform/trace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "door/platform/wire_names.h"
#include "tests/support/door_run.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// The expectation keeps the borders between reads, so a case fixes at which read a name comes out
// as well as what it is.
struct NamingCase {
  const char* Name;
  bool Telnet;
  std::vector<std::string> Chunks;  // handed to the namer one by one
  std::string Named;                // what each chunk gave, joined by " | ", then Finish's
};

void PrintTo(const NamingCase& c, std::ostream* out) { *out << c.Name; }

// The s suffix gives each string its full length, so a zero byte inside a chunk is handed on
// rather than ending it. Some literals are cut in two because a hex escape takes in every hex
// digit that follows: "\xff" "b" is two bytes, while "\xffb" would be one escape too large for a
// char.
const NamingCase NamingCases[] = {
    {"TextAndLineEnd", false, {"Hi there\r\n"s}, "\"Hi there\" <CR> <LF>"},
    {"QuotesAndHighBytes", false, {"a\"b\\\xdb\xb2"s}, "\"a\\\"b\\\\\\xDB\\xB2\""},
    {"ColoursAndCursor", false, {"\x1b[1;33mX\x1b[5;10H\x1b[2J\x1b[K"s}, "<SGR 1;33> \"X\" <CUP 5;10> <ED 2> <EL>"},
    {"UnknownFinal", false, {"\x1b[5z"s}, "<CSI 5 z>"},
    {"Music", false, {"\x1b[MFT120L8C\x0e."s}, "<MUSIC \"MFT120L8C\"> \".\""},
    {"CallersCursorKeys", false, {"\x1bOA\x1b[D"s}, "<SS3 A> <CUB>"},
    {"SequenceSplitBetweenReads", false, {"x\x1b[1;"s, "33my"s}, "\"x\" | <SGR 1;33> \"y\""},
    {"BrokenSequenceIsBytes", false, {"\x1b[1\rz"s}, "<ESC> \"[1\" <CR> \"z\""},
    {"UnfinishedAtTheEnd", false, {"\x1b[1"s}, " | <ESC> \"[1\""},
    {"IacOnARawLineIsData", false, {"\xff\xfb\x01"s}, "\"\\xFF\\xFB\" <SOH>"},
    {"Negotiation", true, {"\xff\xfb\x01\xff\xfd\x00"s}, "<IAC WILL ECHO> <IAC DO BINARY>"},
    {"DoubledIacIsOneDataByte", true, {"a\xff\xff" "b"s}, "\"a\\xFFb\""},
    {"TerminalTypeAnswer", true, {"\xff\xfa\x18\x00" "ANSI\xff\xf0"s}, "<IAC SB TTYPE> <NUL> \"ANSI\" <IAC SE>"},
    {"CommandSplitBetweenReads", true, {"\xff"s, "\xfd\x18" "k"s}, " | <IAC DO TTYPE> \"k\""},
    {"AnsiInsideTelnetData", true, {"\x1b[0m\xff\xf1"s}, "<SGR 0> <IAC NOP>"},
};

class WireNaming : public ::testing::TestWithParam<NamingCase> {};

TEST_P(WireNaming, NamesEachChunkAsItComes) {
  const NamingCase& c = GetParam();
  WireNamer namer;
  namer.SpeakTelnet(c.Telnet);
  std::string named;
  for (std::size_t i = 0; i < c.Chunks.size(); ++i) {
    std::string out;
    // One namer takes all the chunks of a case, so what it holds back from an unfinished sequence
    // is still there for the next call.
    namer.Name(reinterpret_cast<const std::uint8_t*>(c.Chunks[i].data()), c.Chunks[i].size(), out);
    // The separator goes in even when a chunk gave nothing. In CommandSplitBetweenReads the lone
    // FF byte yields no name, so the result starts with " | " and the whole command appears under
    // the second chunk.
    named += (i > 0 ? " | " : "") + out;
  }
  std::string finished;
  namer.Finish(finished);
  // Finish gives out what is still held back; an empty result adds no separator, so cases that end
  // on a whole sequence expect none.
  if (!finished.empty()) named += " | " + finished;
  EXPECT_EQ(named, c.Named);
}

INSTANTIATE_TEST_SUITE_P(Table, WireNaming, ::testing::ValuesIn(NamingCases),
                         [](const auto& p) { return std::string(p.param.Name); });

class TraceFile : public ::testing::Test {
 protected:
  void SetUp() override {
    Directory = NewTempDirectory("astrolux-trace");
    // A fatal failure here keeps the test body from running, so no test works on a path without
    // its directory.
    ASSERT_FALSE(Directory.empty());
    Path = Directory / "call.trace";
  }
  void TearDown() override {
    // The trace is state of the whole program. It is stopped here as well because a failed ASSERT
    // leaves a test before its own TraceStop.
    TraceStop();
    fs::remove_all(Directory);
  }
  bool Open(std::string& failure) { return TraceOpen(Path.string(), failure); }
  // Looks at the entry itself, not at what a link points to, and drops the file type bits. A
  // failed lstat gives 0, which cannot pass for 0600.
  static unsigned Mode(const fs::path& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
  }

  fs::path Directory;
  fs::path Path;
};

// What stands at the path goes; the trace is a new file of the sysop's, mode 0600.
struct StandingCase {
  const char* Name;
  // Prepares the path before the trace opens; elsewhere is an existing file for a link to point
  // to.
  void (*Place)(const fs::path& path, const fs::path& elsewhere);
  bool Opens;
};

void PrintTo(const StandingCase& c, std::ostream* out) { *out << c.Name; }

const StandingCase StandingCases[] = {
    {"Nothing", [](const fs::path&, const fs::path&) {}, true},
    {"AnOldFileOfMode0644",
     [](const fs::path& path, const fs::path&) {
       WriteFile(path, "an old trace");
       // Set outright, so the umask has no say; a trace that reused this file would show 0644
       // instead of 0600.
       fs::permissions(path, fs::perms(0644));
     },
     true},
    {"ALinkToAnotherFile", [](const fs::path& path, const fs::path& elsewhere) { fs::create_symlink(elsewhere, path); },
     true},
    {"ADanglingLink", [](const fs::path& path, const fs::path& elsewhere) {
       fs::create_symlink(elsewhere.string() + ".none", path);
     },
     true},
    {"ADirectory", [](const fs::path& path, const fs::path&) { fs::create_directory(path); }, false},
};

class StandingAtThePath : public TraceFile, public ::testing::WithParamInterface<StandingCase> {};

TEST_P(StandingAtThePath, IsReplacedByANewFileAndNeverWrittenThrough) {
  const StandingCase& c = GetParam();
  const fs::path elsewhere = Directory / "elsewhere";
  WriteFile(elsewhere, "not the trace's");
  c.Place(Path, elsewhere);
  // Recording starts before the file is opened, the order in which the trace is meant to be used.
  TraceStart(TraceCall);
  std::string failure;
  ASSERT_EQ(Open(failure), c.Opens) << failure;
  TraceRecord("note", "hello");
  TraceStop();
  // Checked before the cases part, so it holds for the directory too, where opening fails.
  EXPECT_EQ(ReadFile(elsewhere), "not the trace's");
  if (!c.Opens) {
    EXPECT_FALSE(failure.empty());
    EXPECT_TRUE(fs::is_directory(Path));
    return;
  }
  // Needed beside the content check below, since reading the path would follow a link and find the
  // trace all the same.
  EXPECT_FALSE(fs::is_symlink(Path));
  EXPECT_EQ(Mode(Path), 0600u);
  const std::string trace = ReadFile(Path);
  EXPECT_EQ(trace.find("an old trace"), std::string::npos);
  EXPECT_NE(trace.find(" note hello\n"), std::string::npos) << trace;
}

INSTANTIATE_TEST_SUITE_P(Table, StandingAtThePath, ::testing::ValuesIn(StandingCases),
                         [](const auto& p) { return std::string(p.param.Name); });

TEST_F(TraceFile, WhatWasRecordedBeforeTheFileOpenedComesFirstThenTheRestInOrder) {
  TraceStart(TraceCall);
  TraceRecord("drop", "before");
  const std::uint8_t bytes[] = {'o', 'k'};
  TraceWire(TraceDirection::In, bytes, sizeof bytes);
  std::string failure;
  ASSERT_TRUE(Open(failure)) << failure;
  TraceWire(TraceDirection::Out, bytes, sizeof bytes);
  TraceStop();
  std::vector<std::string> kinds;
  for (const std::string& line : Lines(ReadFile(Path))) {
    // The time takes 15 characters and a blank follows, so the text starts at 16. The check is
    // fatal because substr throws when it starts beyond the end of a line.
    ASSERT_GE(line.size(), 16u);
    EXPECT_EQ(line[2], ':');
    EXPECT_EQ(line[8], '.');  // HH:MM:SS.uuuuuu
    kinds.push_back(line.substr(16));
  }
  ASSERT_EQ(kinds.size(), 5u);
  // rfind from position 0 tests for a prefix. The rest of this line is left open, so it is removed
  // before the exact comparison.
  EXPECT_EQ(kinds[0].rfind("start of the trace, ", 0), 0u) << kinds[0];
  kinds.erase(kinds.begin());
  EXPECT_EQ(kinds, (std::vector<std::string>{"drop before", "in \"ok\"", "out \"ok\"", "stop of the trace"}));
}

TEST_F(TraceFile, StopsWithANoteAtItsBound) {
  constexpr std::size_t Bound = 4096;
  TraceStart(TraceCall | TraceMachine, Bound);
  std::string failure;
  ASSERT_TRUE(Open(failure)) << failure;
  // A line takes at least 32 bytes, 16 for the time and blank and 16 for the text with its line
  // end, so 1000 of them need 32000 and pass the bound of 4096 early.
  for (int i = 0; i < 1000; ++i) TracePortWrite(0x3F8, 0x41);
  EXPECT_EQ(TraceKinds, 0) << "every kind is off once the bound is reached";
  TraceRecord("note", "after the bound");
  TraceStop();
  const std::string trace = ReadFile(Path);
  // The closing note counts towards the bound as well, so room for it has to be left.
  EXPECT_LE(trace.size(), Bound);
  const std::vector<std::string> lines = Lines(trace);
  ASSERT_GT(lines.size(), 10u);
  EXPECT_NE(lines[1].find(" port out 3F8 41"), std::string::npos) << lines[1];
  // Being the last line, the note also shows that neither the later record nor TraceStop added
  // anything after it.
  EXPECT_NE(lines.back().find(" note the trace has reached its bound of 4096 bytes and stops here"), std::string::npos)
      << lines.back();
}

}  // namespace
