// scripts/skipped-tests, which scripts/test runs over every configuration's output to list
// the skipped tests with their reasons at the end: fed GoogleTest's output as a test program
// prints it and as ctest's log holds it.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/door_run.h"
#include "tests/support/tmux_session.h"

namespace fs = std::filesystem;

namespace {

// One passed test, one skipped with a reason of two lines, one skipped with none, and a
// failed test whose message holds the word.
const std::string ProgramOutput =
    "[ RUN      ] Lines.Pass\n"
    "[       OK ] Lines.Pass (0 ms)\n"
    "[ RUN      ] Corpus.Art/Two\n"
    "/src/tests/support/ansi_corpus.h:30: Skipped\n"
    "no ANSI corpus at ../shared/ansi-corpus\n"
    "(set ASTROLUX_ANSI_CORPUS)\n"
    "[  SKIPPED ] Corpus.Art/Two (0 ms)\n"
    "[ RUN      ] Files.Quiet\n"
    "/src/tests/platform/files_test.cpp:339: Skipped\n"
    "\n"
    "[  SKIPPED ] Files.Quiet (0 ms)\n"
    "[ RUN      ] Files.Broken\n"
    "/src/tests/platform/files_test.cpp:350: Failure\n"
    "Skipped\n"
    "[  FAILED  ] Files.Broken (0 ms)\n"
    "[  SKIPPED ] 2 tests, listed below:\n"
    "[  SKIPPED ] Corpus.Art/Two\n"
    "[  SKIPPED ] Files.Quiet\n";

// The same tests as ctest's log keeps them: one block a test, the program's output inside.
std::string CtestLog() {
  return "1/2 Testing: Lines.Pass\nOutput:\n----------\n" + ProgramOutput.substr(0, ProgramOutput.find("[ RUN      ] Corpus")) +
         "<end of output>\n2/2 Testing: Corpus.Art/Two\nOutput:\n----------\nRunning main()\n" +
         ProgramOutput.substr(ProgramOutput.find("[ RUN      ] Corpus")) + "<end of output>\n";
}

TEST(SkippedTests, EachSkippedTestIsListedWithItsReasonAndConfiguration) {
  const fs::path directory = NewTempDirectory("astrolux-skipped");
  ASSERT_FALSE(directory.empty());
  const std::string expected =
      "Corpus.Art/Two (WHERE): no ANSI corpus at ../shared/ansi-corpus (set ASTROLUX_ANSI_CORPUS)\n"
      "Files.Quiet (WHERE): no reason given\n";
  const struct {
    const char* Name;
    std::string Text;
  } cases[] = {{"program", ProgramOutput}, {"ctest", CtestLog()}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteFile(directory / c.Name, c.Text);
    const std::string listed = CommandOutput("'" ASTROLUX_SOURCE_DIR "/scripts/skipped-tests' " + std::string(c.Name) + " '" +
                                             (directory / c.Name).string() + "'");
    std::string want = expected;
    for (std::size_t at; (at = want.find("WHERE")) != std::string::npos;) want.replace(at, 5, c.Name);
    EXPECT_EQ(listed, want);
  }
  fs::remove_all(directory);
}

}  // namespace
