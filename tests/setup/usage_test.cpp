// What --help prints, through the built program, and that it names every line the program
// knows, as the README's table of lines does.

#include "setup/usage.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "door/platform/lines/port_lines.h"
#include "door/platform/process.h"
#include "tests/support/door_run.h"

namespace fs = std::filesystem;

namespace {

// The program's standard output, started in an empty directory without a terminal;
// standard error goes to err.txt there.
std::string RunInEmptyDirectory(const fs::path& directory, const std::string& parameters, int& status) {
  // The redirections belong to the command after "cd", so err.txt lands in the new directory. A
  // program that waits for input instead of ending is stopped after 20 seconds, and timeout's own
  // exit code then fails the test.
  const std::string command = "cd '" + directory.string() + "' && timeout 20 '" ASTROLUX_BINARY "' " +
                              parameters + " </dev/null 2>err.txt";
  FILE* out = popen(command.c_str(), "r");
  std::string text;
  char buffer[4096];
  // Reads to the end of the output before pclose, so the program never writes into a closed pipe.
  for (std::size_t n; out != nullptr && (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) text.append(buffer, n);
  // When popen fails the status is -1, which WIFEXITED does not take for a normal exit.
  status = out != nullptr ? pclose(out) : -1;
  return text;
}

TEST(Usage, TheBuiltProgramPrintsItWithoutATerminalOrAConfigurationAndEnds) {
  const fs::path directory = NewTempDirectory("astrolux-usage");
  ASSERT_FALSE(directory.empty());
  // The last form puts a node parameter in front: --help must work there too.
  for (const char* parameters : {"--help", "-h", "/N3 --help"}) {
    SCOPED_TRACE(parameters);
    int status = 0;
    EXPECT_EQ(RunInEmptyDirectory(directory, parameters, status), std::string(UsageText()));
    // WEXITSTATUS means something only after a normal exit, so this check has to stop the test.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadFile(directory / "err.txt"), "") << "no set-up error: DOOR.CFG is not read";
  }
  fs::remove_all(directory);
}

HostLine* Made = nullptr;
void MakeCom1() { Made = HostLineFor(1); }

// The kinds of line the program knows, as it tells a sysop who names another.
std::vector<std::string> KnownLineKinds() {
  // Reset before and after, so that no earlier line of port 1 answers here and the failed one is
  // not left for later tests.
  ResetHostLines();
  ProgramRun({"--com1=nonsense"}, MakeCom1);
  const std::string failure = HostLineFailure(1);
  ResetHostLines();
  const std::string marker = "(known lines: ";
  const std::size_t from = failure.find(marker);
  if (from == std::string::npos) return {};
  // The list must run to the end of the message but for one closing character, which the final - 1
  // cuts off: "(known lines: a, b)" leaves "a, b".
  std::istringstream list(failure.substr(from + marker.size(), failure.size() - from - marker.size() - 1));
  std::vector<std::string> kinds;
  // std::ws skips the blank after each comma, which would otherwise become part of the next kind.
  for (std::string kind; std::getline(list >> std::ws, kind, ',');) kinds.push_back(kind);
  return kinds;
}

TEST(Usage, NamesEveryLineTheProgramKnowsAsTheReadmeTableDoes) {
  const std::vector<std::string> kinds = KnownLineKinds();
  // An empty list would let the loop below pass without checking anything.
  ASSERT_GE(kinds.size(), 6u) << HostLineFailure(1);
  const std::string usage(UsageText());
  const std::string readme = ReadFile(fs::path(ASTROLUX_SOURCE_DIR) / "README.md");
  for (const std::string& kind : kinds) {
    SCOPED_TRACE(kind);
    // stdio takes no argument, so a blank follows it in the usage; the other kinds are followed by
    // a colon.
    const std::string form = kind == "stdio" ? kind + " " : kind + ":";
    // The line break and the six blanks tie the match to the start of an entry, so a mention
    // within a sentence does not count.
    EXPECT_NE(usage.find("\n      " + form), std::string::npos) << usage;
    EXPECT_NE(readme.find("\n| `" + (kind == "stdio" ? kind + "`" : form)), std::string::npos);
  }
}

// Every --NAME the program's code reads, from the platform's parameters or as a whole
// argument ("--comN=" for the ports' lines).
std::set<std::string> SwitchesInTheCode() {
  const std::regex platform(R"re(PlatformParameter\("([a-z-]+)")re"), literal(R"re("(--[a-z-]+=?)")re");
  std::set<std::string> found;
  for (const char* folder : {"app", "door", "setup", "game", "comm", "ansi", "league"}) {
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(ASTROLUX_SOURCE_DIR) / folder)) {
      if (entry.path().extension() != ".cpp") continue;
      const std::string code = ReadFile(entry.path());
      for (std::sregex_iterator at(code.begin(), code.end(), platform), end; at != end; ++at) {
        found.insert((*at)[1] == "com" ? "--comN=" : "--" + (*at)[1].str() + "=");
      }
      for (std::sregex_iterator at(code.begin(), code.end(), literal), end; at != end; ++at) found.insert((*at)[1]);
    }
  }
  return found;
}

TEST(Usage, NamesEverySwitchTheCodeReads) {
  const std::set<std::string> switches = SwitchesInTheCode();
  // Two switches known to exist guard against a wrong folder or pattern, with which the loop would
  // find nothing to check and pass.
  ASSERT_TRUE(switches.contains("--comN=") && switches.contains("--dropfile=")) << "the code was not found";
  const std::string usage(UsageText());
  for (const std::string& name : switches) {
    EXPECT_NE(usage.find("  " + name), std::string::npos) << name << " is read but not in the usage";
  }
}

struct SwitchCase {
  const char* Parameter;
  bool Known;
};

TEST(Usage, KnowsTheSwitchesItListsAsTheyAreSpelled) {
  const SwitchCase cases[] = {
      {"--dropfile=/bbs/node1/DOOR32.SYS", true},
      {"--caller-charset=utf8", true},  // listed on a line of its own
      {"--nodes", true},
      {"--watch=2", true},
      {"--help", true},
      {"--check", true},  // the sysop's commands, each on a line of its own
      {"--pilots", true},
      {"--rename-pilot=ZANTO QUIRM", true},
      {"--to=ZANTO Q", true},
      {"--restore-season=season-2025-01-31-235900", true},
      {"--confirm", true},
      {"--chek", false},
      {"--bulletin", true},  // a listed name, whatever its value
      {"--com1=telnet:3", true},
      {"--com4=stdio", true},
      {"--com5=stdio", false},  // no such port
      {"--comN=stdio", false},
      {"--com=stdio", false},
      {"--DROPFILE=/bbs/DOOR.SYS", false},  // case counts, as where the switches are read
      {"--inactivty=5", false},
      {"--", false},
      {"-h", false},  // no "--" switch
      {"/N3", false},
  };
  for (const SwitchCase& c : cases) EXPECT_EQ(KnownSwitch(c.Parameter), c.Known) << c.Parameter;
}

std::vector<std::string> Unknown;
void TakeUnknownSwitches() { Unknown = UnknownSwitches(); }

TEST(Usage, UnknownSwitchesAreNamedWithoutTheirValuesInTheCommandLinesOrder) {
  ProgramRun({"/N2", "--inactivty=5", "--dropfile=/bbs/DOOR.SYS", "--password=secret", "x", "--bogus"},
             TakeUnknownSwitches);
  EXPECT_EQ(Unknown, (std::vector<std::string>{"--inactivty", "--password", "--bogus"}));
}

}  // namespace
