#include "door/platform/files.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <thread>
#include <vector>

#include "door/platform/backends.h"
#include "door/platform/process.h"
#include "tests/support/lock_holder.h"

namespace fs = std::filesystem;

namespace {

class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name over the X characters, so it needs a string it may change;
    // root_ is taken only after it succeeded.
    std::string pattern = (fs::temp_directory_path() / "files_test.XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    // The overloads with an error code do not throw, so a cleanup that fails does not fail the
    // test.
    std::error_code ignored;
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(root_, ignored);
  }

  // Joined as text, not as paths, so an empty name gives the directory itself with a slash at the
  // end. Listing relies on that for its default.
  std::string At(const std::string& relative) const { return root_.string() + "/" + relative; }
  void Write(const std::string& relative, const std::string& content) const {
    fs::create_directories(fs::path(At(relative)).parent_path());
    // The stream is a temporary and closes at the end of the statement, so the bytes are in the
    // file before the next call. Binary mode keeps CR, LF and Ctrl-Z as given.
    std::ofstream(At(relative), std::ios::binary) << content;
  }
  // A missing file reads as empty text, just like an empty one; Listing is what tells them apart.
  std::string Read(const std::string& relative) const {
    std::ifstream in(At(relative), std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }
  // Names of one level only, in a set because a directory gives its entries in no fixed order.
  // Names that start with a dot are included, so a temporary left behind shows up.
  std::set<std::string> Listing(const std::string& relative = "") const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(At(relative))) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }
  static bool Root() { return ::geteuid() == 0; }

  fs::path root_;
};

std::string Upper(std::string text) {
  // toupper is undefined for negative values, so each character goes through unsigned char first.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

// --- Reading lines ---------------------------------------------------------------------------

struct LineCase {
  // Ends up in the name of the test, where googletest takes letters and digits but no blanks or
  // dashes.
  const char* Name;
  std::string Content;
  std::vector<std::string> Lines;
};

// FilesTest is already a Test, so only the parameter interface is added; TestWithParam would bring
// in a second Test base.
class LineReading : public FilesTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LineReading, GivesEachLineWithoutItsEnd) {
  Write("t.txt", GetParam().Content);
  TextFile file;
  ASSERT_EQ(TextOpenRead(file, At("t.txt")), DosOk);
  std::vector<std::string> lines;
  // The bound of ten is above the longest case, three lines, so a reader that never reports the
  // end gives a failed comparison instead of an endless loop.
  while (!TextEof(file) && lines.size() < 10) {
    std::string line;
    ASSERT_EQ(TextReadLine(file, line), DosOk);
    lines.push_back(line);
  }
  EXPECT_EQ(lines, GetParam().Lines);
  // Reading past the end is no error but gives an empty line. The string starts as "x" so that a
  // call which leaves it untouched is noticed.
  std::string past = "x";
  EXPECT_EQ(TextReadLine(file, past), DosOk);
  EXPECT_EQ(past, "");
  EXPECT_EQ(TextClose(file), DosOk);
}

// CR LF counts as one end, a lone CR or LF as one too: "\r\n\n\r\n" is three empty lines. Ctrl-Z
// ends the text wherever it stands, so "tw" is the last line and "three" is not seen; straight
// after a line end it adds no empty line.
INSTANTIATE_TEST_SUITE_P(
    Files, LineReading,
    ::testing::Values(LineCase{"CrLf", "one\r\ntwo\r\n", {"one", "two"}},
                      LineCase{"Lf", "one\ntwo\n", {"one", "two"}},
                      LineCase{"LastLineWithoutEnd", "one\r\ntwo", {"one", "two"}},
                      LineCase{"CtrlZEndsText", "one\r\ntw\x1a" "o\r\nthree\r\n", {"one", "tw"}},
                      LineCase{"CtrlZAfterLastLine", "one\r\n\x1a", {"one"}},
                      LineCase{"Empty", "", {}},
                      LineCase{"EmptyLines", "\r\n\n\r\n", {"", "", ""}},
                      LineCase{"EmptyLfLine", "a\n\nb", {"a", "", "b"}},
                      LineCase{"LoneCrEndsLine", "a\rb\r\n", {"a", "b"}},
                      LineCase{"MixedEnds", "a\nb\r\nc", {"a", "b", "c"}}),
    [](const auto& param) { return std::string(param.param.Name); });

TEST_F(FilesTest, CharactersIncludeLineEndsAndEndInCtrlZ) {
  Write("t.txt", "ab\r\n\x1azz");
  TextFile file;
  ASSERT_EQ(TextOpenRead(file, At("t.txt")), DosOk);
  std::string got;
  // Five reads take a, b, CR, LF and Ctrl-Z, each with DosOk. The "zz" behind the Ctrl-Z is not
  // reached, as the end of the text is reported then.
  for (int i = 0; i < 5; ++i) {
    char c = 0;
    ASSERT_EQ(TextReadChar(file, c), DosOk);
    got += c;
  }
  EXPECT_EQ(got, "ab\r\n\x1a");
  EXPECT_TRUE(TextEof(file));
}

TEST_F(FilesTest, AClosedFileCannotBeRead) {
  // A TextFile that was never opened counts as closed, and a close brings it back to that state:
  // the last read is refused although the file holds a line.
  TextFile file;
  std::string line;
  char c = 0;
  std::int32_t number = 0;
  EXPECT_EQ(TextReadLine(file, line), DosFileNotOpen);
  EXPECT_EQ(TextReadChar(file, c), DosFileNotOpen);
  EXPECT_EQ(TextReadNumberLine(file, number, 0, 10), DosFileNotOpen);
  EXPECT_EQ(TextClose(file), DosFileNotOpen);

  Write("t.txt", "1\r\n");
  ASSERT_EQ(TextOpenRead(file, At("t.txt")), DosOk);
  ASSERT_EQ(TextClose(file), DosOk);
  EXPECT_EQ(TextReadLine(file, line), DosFileNotOpen);
}

// --- Reading numbers -------------------------------------------------------------------------

struct NumberCase {
  const char* Name;
  std::string Line;
  // Both limits belong to the range: 100 is accepted for 0 to 100, and 101 is not.
  std::int32_t Minimum, Maximum;
  DosError Result;
  // Compared only when Result is DosOk; the failing cases carry a 0 that nothing looks at.
  std::int32_t Number;
};

class NumberReading : public FilesTest, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(NumberReading, ReadsTheNumberAndSkipsTheRestOfTheLine) {
  const NumberCase& c = GetParam();
  // The second line shows how far the call has read. It must use up exactly one line, also when
  // the number is refused: "12 pilots" gives 12, "abc" gives an error, and after both the next
  // read gives "next".
  Write("n.dat", c.Line + "\r\nnext\r\n");
  TextFile file;
  ASSERT_EQ(TextOpenRead(file, At("n.dat")), DosOk);
  std::int32_t number = -99;
  EXPECT_EQ(TextReadNumberLine(file, number, c.Minimum, c.Maximum), c.Result);
  if (c.Result == DosOk) {
    EXPECT_EQ(number, c.Number);
  }
  std::string line;
  ASSERT_EQ(TextReadLine(file, line), DosOk);
  EXPECT_EQ(line, "next");
}

// 2147483648 is one past the top of 32 bits and must be refused even with the widest limits, not
// wrap to a negative number. The values of 26 digits overflow 64 bits as well, so a wider sum that
// is checked only at the end would not do.
INSTANTIATE_TEST_SUITE_P(
    Files, NumberReading,
    ::testing::Values(
        NumberCase{"Plain", "42", 0, 100, DosOk, 42},
        NumberCase{"LeadingBlanksAndTabs", " \t 7", 0, 100, DosOk, 7},
        NumberCase{"PlusSign", "+5", 0, 100, DosOk, 5},
        NumberCase{"MinusSign", "-5", -10, 10, DosOk, -5},
        NumberCase{"TextAfterNumber", "12 pilots", 0, 100, DosOk, 12},
        NumberCase{"Bounds", "100", 0, 100, DosOk, 100},
        NumberCase{"WholeRangeTop", "2147483647", INT32_MIN, INT32_MAX, DosOk, INT32_MAX},
        NumberCase{"WholeRangeBottom", "-2147483648", INT32_MIN, INT32_MAX, DosOk, INT32_MIN},
        NumberCase{"Text", "abc", 0, 100, DosInvalidNumericFormat, 0},
        NumberCase{"EmptyLine", "", 0, 100, DosInvalidNumericFormat, 0},
        NumberCase{"SignAlone", "-", 0, 100, DosInvalidNumericFormat, 0},
        NumberCase{"AboveMaximum", "101", 0, 100, DosInvalidNumericFormat, 0},
        NumberCase{"BelowMinimum", "-1", 0, 100, DosInvalidNumericFormat, 0},
        NumberCase{"JustPast32Bits", "2147483648", INT32_MIN, INT32_MAX, DosInvalidNumericFormat, 0},
        NumberCase{"Huge", "99999999999999999999999999", INT32_MIN, INT32_MAX,
                   DosInvalidNumericFormat, 0},
        NumberCase{"HugeNegative", "-99999999999999999999999999", INT32_MIN, INT32_MAX,
                   DosInvalidNumericFormat, 0}),
    [](const auto& param) { return std::string(param.param.Name); });

// Blanks with nothing after them count as the end of the text, while an empty line that has its
// line end is a format error, as the EmptyLine case above shows.
TEST_F(FilesTest, NumberAtEndOfTextIsZero) {
  for (const std::string content : {"", "   ", "7\r\n"}) {
    SCOPED_TRACE(content);
    Write("n.dat", content);
    TextFile file;
    ASSERT_EQ(TextOpenRead(file, At("n.dat")), DosOk);
    std::int32_t number = -1;
    if (content == "7\r\n") {
      ASSERT_EQ(TextReadNumberLine(file, number, 0, 10), DosOk);
      ASSERT_EQ(number, 7);
    }
    // The minimum is 1 here, so the 0 lies outside the range: at the end of the text the limits
    // are not applied.
    EXPECT_EQ(TextReadNumberLine(file, number, 1, 10), DosOk);
    EXPECT_EQ(number, 0);
  }
}

// --- Names ignoring case ---------------------------------------------------------------------

TEST_F(FilesTest, FindsNamesIgnoringCase) {
  // Game.dat and GAME.DAT, and DATA and data, stand side by side, so this needs a file system that
  // tells case apart.
  Write("home/bbs/node1/door.sys", "x");
  Write("PCBOARD.SYS", "x");
  Write("Game.dat", "x");
  Write("GAME.DAT", "x");
  Write("DATA/other.x", "x");
  Write("data/file.x", "x");
  // A name that matches exactly wins over one that differs in case, so "/data/FILE.X" goes into
  // data, not DATA, and finds file.x there. From the first part that is not found the name stays
  // as asked, only with slashes: NOWHERE and NEW.DAT keep their capitals, so a new file gets the
  // name the caller gave.
  struct Case {
    std::string Name, Expected;
  } cases[] = {
      {"/HOME/BBS/NODE1\\DOOR.SYS", "/home/bbs/node1/door.sys"},
      {"\\home\\bbs\\node1\\door.sys", "/home/bbs/node1/door.sys"},
      {"/HOME/BBS/NODE1\\", "/home/bbs/node1/"},
      {"/PCBoard.Sys", "/PCBOARD.SYS"},
      {"/Game.dat", "/Game.dat"},
      {"/GAME.DAT", "/GAME.DAT"},
      {"/data/FILE.X", "/data/file.x"},
      {"/Home/./BBS/../BBS/Node1/Door.Sys", "/home/./bbs/../bbs/node1/door.sys"},
      {"/HOME/BBS/NODE1/NEW.DAT", "/home/bbs/node1/NEW.DAT"},
      {"/HOME/NOWHERE/DOOR.SYS", "/home/NOWHERE/DOOR.SYS"},
      {"/pcboard.sys/DOOR.SYS", "/PCBOARD.SYS/DOOR.SYS"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HostPath(root_.string() + c.Name), root_.string() + c.Expected) << c.Name;
  }
}

TEST_F(FilesTest, FindsAWholeUpperCasedPath) {
  Write("home/bbs/node1/door.sys", "x");
  // The temporary directory's own path is put in capitals too, so every part from the root down
  // has to be looked up, not just those the test made.
  std::string dos = Upper(At("home/bbs/node1"));
  std::replace(dos.begin(), dos.end(), '/', '\\');
  EXPECT_EQ(HostPath(dos + "\\DOOR.SYS"), At("home/bbs/node1/door.sys"));
  EXPECT_EQ(HostPath(dos + "\\"), At("home/bbs/node1/"));
}

TEST_F(FilesTest, FindsRelativeNamesIgnoringCase) {
  Write("home/bbs/node1/door.sys", "x");
  // The current directory belongs to the whole process. It must be put back before TearDown
  // removes the tree, so the checks in between are EXPECT, which goes on after a failure.
  fs::path old = fs::current_path();
  fs::current_path(At("home/bbs"));
  EXPECT_EQ(HostPath("NODE1\\DOOR.SYS"), "node1/door.sys");
  EXPECT_EQ(HostPath("..\\BBS\\Node1\\Door.Sys"), "../bbs/node1/door.sys");
  EXPECT_EQ(HostPath(".\\NODE1"), "./node1");
  fs::current_path(old);
}

TEST_F(FilesTest, ReadsAndReplacesTheFileOfAnyCase) {
  Write("names.dat", "Old\r\n");
  TextFile file;
  ASSERT_EQ(TextOpenRead(file, At("NAMES.DAT")), DosOk);
  std::string line;
  ASSERT_EQ(TextReadLine(file, line), DosOk);
  EXPECT_EQ(line, "Old");

  // The same variable is still open for reading here; it can be opened for writing without a close
  // in between.
  ASSERT_EQ(TextRewrite(file, At("NAMES.DAT")), DosOk);
  TextWriteLine(file, "New");
  ASSERT_EQ(TextClose(file), DosOk);
  // The replacement takes the spelling found on disk; a NAMES.DAT beside names.dat would leave two
  // files.
  EXPECT_EQ(Listing(), std::set<std::string>{"names.dat"});
  EXPECT_EQ(Read("names.dat"), "New\r\n");
}

// --- Errors ----------------------------------------------------------------------------------

TEST_F(FilesTest, OpeningGivesTheDosErrorNumber) {
  Write("home/door.sys", "x");
  // A missing name in a directory that exists is "file not found". A missing directory, or a file
  // where a directory should be, is "path not found", and a directory opened as a file is "access
  // denied".
  struct Case {
    std::string Name;
    DosError Expected;
  } cases[] = {
      {"missing.dat", DosFileNotFound},
      {"nowhere/missing.dat", DosPathNotFound},
      {"home/door.sys/missing.dat", DosPathNotFound},
      {"home", DosAccessDenied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TextFile file;
    EXPECT_EQ(TextOpenRead(file, At(c.Name)), c.Expected);
    EXPECT_EQ(file.Mode, TextFileMode::Closed);
    std::uint8_t buffer[4];
    // Starts at 9 so that a failing read is seen to set it to 0.
    std::size_t got = 9;
    EXPECT_EQ(ReadFileBytes(At(c.Name), buffer, sizeof buffer, got), c.Expected);
    EXPECT_EQ(got, 0u);
    EXPECT_FALSE(FileCanOpen(At(c.Name)));
  }
  EXPECT_TRUE(FileCanOpen(At("HOME/DOOR.SYS")));
}

// Only regular files are read: a FIFO is not waited on, a device not read for ever, and a
// text file larger than the bound is not read at all.
TEST_F(FilesTest, OnlyRegularFilesWithinTheBoundAreRead) {
  ASSERT_EQ(::mkfifo(At("fifo.sys").c_str(), 0600), 0);
  // Reached through a link, so it is the kind of the target that counts, not that of the link.
  fs::create_symlink("/dev/zero", At("zero.sys"));
  // One byte over the bound is refused, while exactly the bound, in full.sys, is still read whole.
  Write("big.sys", std::string(TextFileBound + 1, 'x'));
  Write("full.sys", std::string(TextFileBound, 'x'));
  struct Case {
    const char* Name;
    DosError Text;   // TextOpenRead
    DosError Bytes;  // ReadFileBytes, which reads a few bytes only
  } cases[] = {
      {"fifo.sys", DosDiskReadError, DosDiskReadError},
      {"zero.sys", DosDiskReadError, DosDiskReadError},
      {"big.sys", DosDiskReadError, DosOk},
      {"full.sys", DosOk, DosOk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TextFile file;
    EXPECT_EQ(TextOpenRead(file, At(c.Name)), c.Text);
    // A refused file must leave no partial text behind.
    EXPECT_EQ(file.Content.size(), c.Text == DosOk ? TextFileBound : 0u);
    std::uint8_t buffer[4];
    std::size_t got = 0;
    EXPECT_EQ(ReadFileBytes(At(c.Name), buffer, sizeof buffer, got), c.Bytes);
    // Follows the reading of bytes, not of text: big.sys can be opened although it is too large
    // for TextOpenRead.
    EXPECT_EQ(FileCanOpen(At(c.Name)), c.Bytes == DosOk);
  }
  // The bound is only the default of the third argument; a caller that passes a larger one gets
  // the whole file.
  TextFile unbounded;
  EXPECT_EQ(TextOpenRead(unbounded, At("big.sys"), SIZE_MAX), DosOk);
  EXPECT_EQ(unbounded.Content.size(), TextFileBound + 1);
}

TEST_F(FilesTest, WritingGivesTheDosErrorNumber) {
  fs::create_directories(At("home"));
  TextFile file;
  // The contents go to disk only at the close, yet a bad target must be reported at the opening,
  // before the caller has written anything.
  EXPECT_EQ(TextRewrite(file, At("nowhere/new.dat")), DosPathNotFound);
  EXPECT_EQ(TextAppend(file, At("nowhere/new.dat")), DosPathNotFound);
  EXPECT_EQ(TextRewrite(file, At("home")), DosAccessDenied);
  EXPECT_EQ(file.Mode, TextFileMode::Closed);
}

TEST_F(FilesTest, PermissionsGiveAccessDenied) {
  if (Root()) GTEST_SKIP() << "root bypasses file permissions";
  Write("secret.dat", "x");
  Write("locked/old.dat", "old\r\n");
  fs::permissions(At("secret.dat"), fs::perms::none);
  // old.dat itself stays writable. What refuses the rewrite is the directory, where a replacement
  // has to make a new entry.
  fs::permissions(At("locked"), fs::perms::owner_read | fs::perms::owner_exec);
  TextFile file;
  EXPECT_EQ(TextOpenRead(file, At("secret.dat")), DosAccessDenied);
  EXPECT_FALSE(FileCanOpen(At("secret.dat")));
  EXPECT_EQ(TextRewrite(file, At("locked/old.dat")), DosAccessDenied);
  EXPECT_EQ(Read("locked/old.dat"), "old\r\n");
}

// --- Writing ---------------------------------------------------------------------------------

TEST_F(FilesTest, RewriteWritesCrLfLinesOnClose) {
  // Longer than the new text, so that writing over it without cutting it off would leave a tail to
  // be seen.
  Write("s.dat", "old contents that are longer\r\n");
  TextFile file;
  ASSERT_EQ(TextRewrite(file, At("s.dat")), DosOk);
  TextWrite(file, "a");
  TextWriteLine(file, "b");
  TextWriteLine(file, "");
  EXPECT_EQ(Read("s.dat"), "old contents that are longer\r\n");  // nothing before the close
  ASSERT_EQ(TextClose(file), DosOk);
  EXPECT_EQ(Read("s.dat"), "ab\r\n\r\n");
  EXPECT_EQ(Listing(), std::set<std::string>{"s.dat"});
}

// A node killed in the middle of a replacement leaves its temporary; the next replacement of
// that file takes away those of processes that are gone, and keeps those of live ones.
TEST_F(FilesTest, ReplacingRemovesTemporariesOfNodesThatAreGone) {
  const pid_t gone = fork();
  // _exit skips the exit handlers and the stream buffers copied from the test process, which would
  // otherwise run or be printed twice.
  if (gone == 0) _exit(0);
  ASSERT_GT(gone, 0);
  // Until it is waited for, the ended child is a zombie whose id still answers as a process; after
  // this the id belongs to nobody.
  waitpid(gone, nullptr, 0);
  // The parent of the test is a process that surely runs and is not the test itself.
  const pid_t alive = getppid();
  Write("s.dat", "old\r\n");
  Write(".s.dat." + std::to_string(gone) + ".1.tmp", "half a sav");
  Write(".s.dat." + std::to_string(alive) + ".7.tmp", "being written");
  Write(".other.dat." + std::to_string(gone) + ".1.tmp", "another file's");
  TextFile file;
  ASSERT_EQ(TextRewrite(file, At("s.dat")), DosOk);
  TextWriteLine(file, "new");
  ASSERT_EQ(TextClose(file), DosOk);
  EXPECT_EQ(Read("s.dat"), "new\r\n");
  EXPECT_EQ(Listing(), (std::set<std::string>{"s.dat", ".s.dat." + std::to_string(alive) + ".7.tmp",
                                              ".other.dat." + std::to_string(gone) + ".1.tmp"}));
}

TEST_F(FilesTest, AppendKeepsTheOldTextUpToCtrlZ) {
  // The Ctrl-Z has to go before the new line is added, since a reader stops there and would not
  // see "two" behind it.
  Write("log.txt", "one\r\n\x1a");
  TextFile file;
  ASSERT_EQ(TextAppend(file, At("LOG.TXT")), DosOk);
  TextWriteLine(file, "two");
  ASSERT_EQ(TextClose(file), DosOk);
  EXPECT_EQ(Read("log.txt"), "one\r\ntwo\r\n");

  // A file that does not exist yet is no error for an append; it starts out empty.
  ASSERT_EQ(TextAppend(file, At("new.txt")), DosOk);
  TextWriteLine(file, "first");
  ASSERT_EQ(TextClose(file), DosOk);
  EXPECT_EQ(Read("new.txt"), "first\r\n");
}

TEST_F(FilesTest, ReplacingKeepsTheModeAndNewFilesAre644) {
  Write("private.dat", "x");
  fs::permissions(At("private.dat"), fs::perms::owner_read | fs::perms::owner_write);
  // Set for the test because a stricter mask in the tester's shell, such as 077, would make the
  // new file 600. It holds for the whole process and is put back after the last file is made.
  mode_t oldMask = ::umask(022);
  TextFile file;
  ASSERT_EQ(TextRewrite(file, At("private.dat")), DosOk);
  ASSERT_EQ(TextClose(file), DosOk);
  ASSERT_EQ(TextRewrite(file, At("fresh.dat")), DosOk);
  ASSERT_EQ(TextClose(file), DosOk);
  ::umask(oldMask);
  struct stat st {};
  ASSERT_EQ(::stat(At("private.dat").c_str(), &st), 0);
  // The file was replaced by a new one, which must take over the old mode instead of the 644 of a
  // fresh file. The mask 07777 drops the bits for the kind of file.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  ASSERT_EQ(::stat(At("fresh.dat").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
}

// --- Files at a path the sysop names -------------------------------------------------------

// What stands at the path before the write. "mine.txt" (0600) and "folder/" stand beside it in
// every case, for a link to name.
enum class Standing { Nothing, File, LinkToFile, DanglingLink, LinkToFolder, Folder };

TEST_F(FilesTest, AFileAtANamedPathReplacesWhatStandsThereAndNeverWritesThroughALink) {
  const struct {
    const char* Name;
    Standing At;
    DosError Result;
    mode_t Mode;  // of the new file
  } cases[] = {
      {"nothing", Standing::Nothing, DosOk, 0644},
      {"a file keeps its mode", Standing::File, DosOk, 0640},
      {"a link to a file", Standing::LinkToFile, DosOk, 0644},
      {"a link to nothing", Standing::DanglingLink, DosOk, 0644},
      {"a link to a folder", Standing::LinkToFolder, DosOk, 0644},
      {"a folder", Standing::Folder, DosAccessDenied, 0},
  };
  const mode_t oldMask = ::umask(022);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string dir = std::string("w") + std::to_string(static_cast<int>(c.At));
    Write(dir + "/mine.txt", "mine\r\n");
    fs::permissions(At(dir + "/mine.txt"), fs::perms::owner_read | fs::perms::owner_write);
    fs::create_directories(At(dir + "/folder"));
    const std::string path = At(dir + "/ranks.asc");
    switch (c.At) {
      case Standing::Nothing: break;
      case Standing::File:
        Write(dir + "/ranks.asc", "old\r\n");
        fs::permissions(path, static_cast<fs::perms>(0640));
        break;
      case Standing::LinkToFile: fs::create_symlink(At(dir + "/mine.txt"), path); break;
      case Standing::DanglingLink: fs::create_symlink(At(dir + "/missing.txt"), path); break;
      case Standing::LinkToFolder: fs::create_symlink(At(dir + "/folder"), path); break;
      case Standing::Folder: fs::create_directories(path); break;
    }
    EXPECT_EQ(ReplaceFileAtPath(path, "new\r\n"), c.Result);
    EXPECT_EQ(Read(dir + "/mine.txt"), "mine\r\n");
    EXPECT_TRUE(fs::is_empty(At(dir + "/folder")));
    EXPECT_EQ(Listing(dir), (std::set<std::string>{"mine.txt", "folder", "ranks.asc"})) << "no temporary left";
    if (c.Result != DosOk) continue;
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, c.Mode);
    EXPECT_EQ(Read(dir + "/ranks.asc"), "new\r\n");
  }
  ::umask(oldMask);
  EXPECT_EQ(ReplaceFileAtPath(At("nowhere/ranks.asc"), "x"), DosPathNotFound);
  EXPECT_EQ(ReplaceFileAtPath(At("w0/"), "x"), DosPathNotFound);
}

// The temporary's name cannot be guessed: names planted beforehand where a writer that counted
// would put its temporaries neither stop the write nor catch it.
TEST_F(FilesTest, TemporaryNamesPlantedInAdvanceChangeNothing) {
  Write("mine.txt", "mine\r\n");
  const std::string pid = std::to_string(::getpid());
  for (int n = 0; n <= 300; ++n) {
    fs::create_symlink(At("mine.txt"), At(".ranks.asc." + pid + "." + std::to_string(n) + ".tmp"));
  }
  ASSERT_EQ(ReplaceFileAtPath(At("ranks.asc"), "new\r\n"), DosOk);
  EXPECT_EQ(Read("ranks.asc"), "new\r\n");
  EXPECT_EQ(Read("mine.txt"), "mine\r\n");
  EXPECT_EQ(Listing().size(), 2u + 301u) << "the planted names are another's: they stay";
}

// The game's own files may be links the sysop made (to a folder the nodes share): those are
// followed, and the file they name is replaced.
TEST_F(FilesTest, AGameFileLinkedElsewhereIsReplacedWhereTheLinkPoints) {
  Write("shared/scores.dat", "old\r\n");
  fs::create_symlink(At("shared/scores.dat"), At("SCORES.DAT"));
  TextFile file;
  ASSERT_EQ(TextRewrite(file, At("SCORES.DAT")), DosOk);
  TextWriteLine(file, "new");
  ASSERT_EQ(TextClose(file), DosOk);
  EXPECT_TRUE(fs::is_symlink(At("SCORES.DAT")));
  EXPECT_EQ(Read("shared/scores.dat"), "new\r\n");
}

// A write that fails part way (here: past the file-size limit, which holds for root too)
// must leave the old file as it was and no temporary file behind.
// Runs work in a child process whose files may hold at most 64 bytes (SIGXFSZ ignored, so a
// write past the limit fails as on a full disk); gives the child's exit code, -1 if it had none.
template <typename Work>
int ExitOfWorkWithSmallFiles(Work work) {
  pid_t child = ::fork();
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{64, 64};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    ::_exit(work());
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST_F(FilesTest, AFailedWriteLeavesTheOldFileIntact) {
  const std::string old = "old scores\r\n";
  Write("scores.dat", old);
  EXPECT_EQ(ExitOfWorkWithSmallFiles([&] {
              TextFile file;
              if (TextRewrite(file, At("SCORES.DAT")) != DosOk) return 1;
              for (int i = 0; i < 100; ++i) TextWriteLine(file, "a line that will not fit");
              return static_cast<int>(TextClose(file));
            }),
            DosDiskWriteError);
  EXPECT_EQ(Read("scores.dat"), old);
  EXPECT_EQ(Listing(), std::set<std::string>{"scores.dat"});
}

// Files replaced as one change: when one of them cannot be written, none is replaced, so
// names and scores never come from two different rosters.
TEST_F(FilesTest, FilesReplacedTogetherStayOldWhenOneCannotBeWritten) {
  Write("names.dat", "OLD NAME\r\n");
  Write("scores.dat", "1\r\n");
  EXPECT_EQ(ExitOfWorkWithSmallFiles([&] {
              std::string failed;
              const DosError result = ReplaceFilesTogether(
                  {{At("NAMES.DAT"), "NEW NAME\r\n"}, {At("SCORES.DAT"), std::string(200, '7')}}, failed);
              return result == DosDiskWriteError && failed.ends_with("scores.dat") ? 0 : 1;
            }),
            0);
  EXPECT_EQ(Read("names.dat"), "OLD NAME\r\n");
  EXPECT_EQ(Read("scores.dat"), "1\r\n");
  EXPECT_EQ(Listing(), (std::set<std::string>{"names.dat", "scores.dat"}));

  std::string failed;
  ASSERT_EQ(ReplaceFilesTogether({{At("NAMES.DAT"), "NEW NAME\r\n"}, {At("SCORES.DAT"), "7\r\n"}}, failed), DosOk);
  EXPECT_EQ(Read("names.dat"), "NEW NAME\r\n");
  EXPECT_EQ(Read("scores.dat"), "7\r\n");
}

// A replacement staged ahead of the lock: the file is as it was until the rename, and one
// never renamed leaves nothing behind.
TEST_F(FilesTest, AStagedReplacementChangesNothingUntilItIsRenamed) {
  for (const bool renamed : {false, true}) {
    SCOPED_TRACE(renamed);
    Write("lastplyr.dat", "ANYA VOSS\r\n");
    {
      StagedReplacement next;
      ASSERT_EQ(StageReplacement(next, At("LASTPLYR.DAT"), "ZANTO QUIRM\r\n"), DosOk);
      EXPECT_EQ(Read("lastplyr.dat"), "ANYA VOSS\r\n");
      if (renamed) {
        ASSERT_EQ(CommitReplacement(next), DosOk);
        EXPECT_EQ(Read("lastplyr.dat"), "ZANTO QUIRM\r\n");
        EXPECT_EQ(FlushRename(next), DosOk);
      }
    }
    EXPECT_EQ(Read("lastplyr.dat"), renamed ? "ZANTO QUIRM\r\n" : "ANYA VOSS\r\n");
    EXPECT_EQ(Listing(), std::set<std::string>{"lastplyr.dat"});
  }
}

TEST_F(FilesTest, ReadsTheFirstBytes) {
  Write("screen.ans", "ABCDEF");
  std::uint8_t buffer[8] = {};
  std::size_t got = 0;
  // Room for four of the six bytes gives the first four; below, room for eight gives six, and the
  // short count is no error.
  ASSERT_EQ(ReadFileBytes(At("SCREEN.ANS"), buffer, 4, got), DosOk);
  EXPECT_EQ(got, 4u);
  EXPECT_EQ(std::string(buffer, buffer + got), "ABCD");
  ASSERT_EQ(ReadFileBytes(At("screen.ans"), buffer, sizeof buffer, got), DosOk);
  EXPECT_EQ(std::string(buffer, buffer + got), "ABCDEF");
}

// --- Locks -----------------------------------------------------------------------------------

// What the waits below saw between their tries.
const LockHolder* Holder = nullptr;
// The callbacks take no argument, so what they share with the tests is kept here. Each test that
// waits sets it back to 0 first.
int Pauses = 0;
// Only the first pause lets go; later ones are just counted, as the lock may take more than one
// try to arrive.
void LetGoAtTheFirstPause() {
  if (Pauses++ == 0) Holder->LetGo();
}
void CountPauses() { ++Pauses; }

// A node of an older version locks the whole file, alone: readers and writers of this one
// wait for it.
TEST_F(FilesTest, ALockWaitsForTheOtherHolder) {
  for (const LockMode mode : {LockMode::Alone, LockMode::Shared}) {
    SCOPED_TRACE(mode == LockMode::Shared ? "shared" : "alone");
    const LockHolder holder(At("GAME.LCK"));
    ASSERT_TRUE(holder.Holding());
    EXPECT_EQ(Listing(), std::set<std::string>{"GAME.LCK"});  // created by the holder
    Holder = &holder;
    Pauses = 0;
    FileLock lock;
    ASSERT_EQ(FileLockAcquire(lock, At("game.lck"), LetGoAtTheFirstPause, mode), DosOk);
    EXPECT_GE(Pauses, 1) << "the lock was granted while the other process held it";
    FileLockRelease(lock);
    EXPECT_EQ(lock.Fd, -1);
    ASSERT_EQ(FileLockAcquire(lock, At("game.lck"), nullptr, mode), DosOk);  // free: no pause at all
    FileLockRelease(lock);
  }
}

// Another process of this version that takes the lock with FileLockAcquire, tells when it
// holds it, and lets go when told (or is killed with the test).
class LockingProcess {
 public:
  LockingProcess(const std::string& path, LockMode mode, const std::string& key = "") {
    int held[2];
    if (::pipe(held) != 0 || ::pipe(letGo_) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(held[0]);
      FileLock lock;
      if (FileLockAcquire(lock, path, nullptr, mode, key) != DosOk || ::write(held[1], "H", 1) != 1) ::_exit(1);
      char c = 0;
      (void)!::read(letGo_[0], &c, 1);
      FileLockRelease(lock);
      ::_exit(0);
    }
    ::close(held[1]);
    ::close(letGo_[0]);
    held_ = held[0];
  }
  ~LockingProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(held_);
    ::close(letGo_[1]);
  }
  LockingProcess(const LockingProcess&) = delete;
  LockingProcess& operator=(const LockingProcess&) = delete;

  // Whether it holds the lock within the time (once it said so, it holds it until told).
  bool HoldsWithin(int milliseconds) {
    if (!holds_) {
      pollfd ready{held_, POLLIN, 0};
      char c = 0;
      holds_ = ::poll(&ready, 1, milliseconds) == 1 && ::read(held_, &c, 1) == 1;
    }
    return holds_;
  }
  // Lets go of the lock it holds; one still waiting for it is stopped.
  void LetGo() {
    if (pid_ <= 0) return;  // never every process
    if (!holds_) ::kill(pid_, SIGKILL);
    (void)!::write(letGo_[1], "U", 1);
    ::waitpid(std::exchange(pid_, -1), nullptr, 0);
  }
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int held_ = -1;
  int letGo_[2] = {-1, -1};
  bool holds_ = false;
};

// A reader's key is his alone: readers without it or with another go beside him, one with
// the same key waits for him.
LockingProcess* KeyHolder = nullptr;
void KeyHolderLetsGoAtTheFirstPause() {
  if (Pauses++ == 0) KeyHolder->LetGo();
}

TEST_F(FilesTest, AReadersKeyIsHisAlone) {
  const std::string path = At("SCORES.LCK");
  ASSERT_NE(LockKeyByte("ZANTO QUIRM"), LockKeyByte("ANYA VOSS"));
  LockingProcess holder(path, LockMode::Shared, "ZANTO QUIRM");
  ASSERT_TRUE(holder.HoldsWithin(10000));
  for (const char* key : {"", "ANYA VOSS"}) {
    SCOPED_TRACE(key);
    FileLock beside;
    Pauses = 0;
    ASSERT_EQ(FileLockAcquire(beside, path, CountPauses, LockMode::Shared, key), DosOk);
    EXPECT_EQ(Pauses, 0);
    FileLockRelease(beside);
  }
  KeyHolder = &holder;
  Pauses = 0;
  FileLock same;
  ASSERT_EQ(FileLockAcquire(same, path, KeyHolderLetsGoAtTheFirstPause, LockMode::Shared, "ZANTO QUIRM"), DosOk);
  EXPECT_GE(Pauses, 1) << "two readers held one key at once";
  FileLockRelease(same);
}

// The process that holds a lock on the lock file's byte that conflicts with `type`; 0: none.
pid_t HolderOfByte(const std::string& path, short type, off_t byte) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  struct flock region {};
  region.l_type = type;
  region.l_whence = SEEK_SET;
  region.l_start = byte;
  region.l_len = 1;
  const bool asked = fd >= 0 && ::fcntl(fd, F_GETLK, &region) == 0;
  if (fd >= 0) ::close(fd);
  return asked && region.l_type != F_UNLCK ? region.l_pid : 0;
}

// Readers hold the lock together; a writer waits for them, and a reader who comes while the
// writer waits waits behind him: a stream of readers never keeps a writer out.
TEST_F(FilesTest, ReadersShareTheLockAndAWriterWaitingBeforeANewReaderGoesFirst) {
  const std::string path = At("SCORES.LCK");
  LockingProcess first(path, LockMode::Shared);
  ASSERT_TRUE(first.HoldsWithin(10000));
  FileLock beside;
  Pauses = 0;
  ASSERT_EQ(FileLockAcquire(beside, path, CountPauses, LockMode::Shared), DosOk);
  EXPECT_EQ(Pauses, 0) << "a reader waited for a reader";
  FileLockRelease(beside);

  LockingProcess writer(path, LockMode::Alone);
  // The writer has closed the gate (the second byte) and waits for the reader to leave.
  for (int tries = 0; HolderOfByte(path, F_RDLCK, 1) != writer.Pid() && tries < 1000; ++tries) ::usleep(10000);
  ASSERT_EQ(HolderOfByte(path, F_RDLCK, 1), writer.Pid());
  EXPECT_FALSE(writer.HoldsWithin(100));
  LockingProcess later(path, LockMode::Shared);
  EXPECT_FALSE(later.HoldsWithin(200)) << "a reader went past a waiting writer";

  first.LetGo();
  EXPECT_TRUE(writer.HoldsWithin(10000));
  EXPECT_FALSE(later.HoldsWithin(200)) << "a reader went in beside a writer";
  writer.LetGo();
  EXPECT_TRUE(later.HoldsWithin(10000));
}

// While the lock is another's, nothing is held back: a hang-up or termination signal ends
// the program at the next pause, the hang-up through its action, and the lock never comes.
TEST_F(FilesTest, ASignalEndsAWaitForALock) {
  const LockHolder holder(At("GAME.LCK"));
  ASSERT_TRUE(holder.Holding());
  for (int signal : {SIGHUP, SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    // Static, because the functions handed over below capture nothing and can reach only such
    // variables.
    static int raised;
    static bool hungUp, locked;
    raised = signal;
    hungUp = locked = false;
    Pauses = 0;
    SetHangUpAction([] { hungUp = true; });
    static std::string path;
    path = At("GAME.LCK");
    const int code = ProgramRun({}, [] {
      // Raised before the wait begins, so the signal is already pending when the lock is first
      // found taken.
      std::raise(raised);
      FileLock lock;
      // Set only if the wait returns with the lock. The program ends inside the call, so it stays
      // false.
      locked = FileLockAcquire(lock, path, CountPauses) == DosOk;
    });
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(locked);
    EXPECT_EQ(Pauses, 0) << "the watch ran after the signal";
    EXPECT_EQ(hungUp, signal == SIGHUP);
  }
  // The action outlives the test, so it is taken away for those that follow.
  SetHangUpAction(nullptr);
}

// A lock wait blocks in the system for a whole stretch; an end signal ends the stretch at
// once, also when it lands on another thread of the door (here this one holds it back, as a
// thread in the system's wait could not take it): the stretch of a minute returns long
// before its end.
TEST_F(FilesTest, AnEndSignalOnAnotherThreadCutsABlockingLockWaitShort) {
  const LockHolder holder(At("GAME.LCK"));
  ASSERT_TRUE(holder.Holding());
  static std::string path;
  static LockWaitEnd end;
  static int waitedMs;
  path = At("GAME.LCK");
  end = LockWaitEnd::Held;
  waitedMs = -1;
  EXPECT_EQ(ProgramRun({}, [] {
              const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
              std::thread other([] {
                ::usleep(100000);
                ::kill(::getpid(), SIGTERM);
              });
              sigset_t ends, before;
              sigemptyset(&ends);
              sigaddset(&ends, SIGTERM);
              pthread_sigmask(SIG_BLOCK, &ends, &before);
              end = Platform().Clock->WaitForLock({fd, false, 0, 0}, 60000, waitedMs);
              other.join();
              ::close(fd);
              pthread_sigmask(SIG_SETMASK, &before, nullptr);  // the signal, held back, ends the run here
            }),
            0);
  EXPECT_EQ(end, LockWaitEnd::Busy);
  EXPECT_LT(waitedMs, 60000);
}

TEST_F(FilesTest, ALockInAMissingDirectoryFails) {
  FileLock lock;
  EXPECT_EQ(FileLockAcquire(lock, At("nowhere/game.lck")), DosPathNotFound);
  EXPECT_EQ(lock.Fd, -1);
}

}  // namespace
