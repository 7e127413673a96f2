// The built program given files that are no text files: a drop file or configuration that
// is a link to /dev/zero, a FIFO, a directory or a file of megabytes. Each is refused at
// once as a set-up error (exit code 0), never waited on nor read without end, and the game
// files stay as they were. The program runs under an address-space limit, so a read without
// a bound ends it for want of memory instead of passing.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>

#include "tests/support/door_process.h"
#include "tests/support/door_run.h"

namespace fs = std::filesystem;

namespace {

// Far above what the door needs, far below what /dev/zero read whole would take.
constexpr long long AddressSpace = 256LL << 20;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool Sanitized = true;  // its shadow memory needs terabytes of address space
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif
#else
constexpr bool Sanitized = false;
#endif

enum class Kind { LinkToDevZero, Fifo, Directory, TwoMegabytes };

struct HostileCase {
  const char* Name;
  const char* File;  // in the game directory
  Kind Is;
  const char* Report;
};

void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.Name; }

const char* const CfgTooLarge = "ERROR: Configuration file, DOOR.CFG, is not a text file of at most 1 MB!";

const HostileCase HostileCases[] = {
    {"DropFileLinkedToDevZero", "DOOR.SYS", Kind::LinkToDevZero, "ERROR: Cannot load DOOR.SYS"},
    {"DropFileFifo", "DOOR.SYS", Kind::Fifo, "ERROR: Cannot load DOOR.SYS"},
    {"DropFileDirectory", "DOOR.SYS", Kind::Directory, "ERROR: Cannot load DOOR.SYS"},
    {"DropFileOfTwoMegabytes", "DOOR.SYS", Kind::TwoMegabytes, "ERROR: Cannot load DOOR.SYS"},
    {"ConfigurationLinkedToDevZero", "DOOR.CFG", Kind::LinkToDevZero, CfgTooLarge},
    {"ConfigurationFifo", "DOOR.CFG", Kind::Fifo, CfgTooLarge},
    {"ConfigurationOfTwoMegabytes", "DOOR.CFG", Kind::TwoMegabytes, CfgTooLarge},
};

// Every regular file of the directory with its bytes.
std::map<std::string, std::string> RegularFiles(const fs::path& directory) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(directory)) {
    if (entry.is_regular_file() && !entry.is_symlink()) {
      files[entry.path().filename().string()] = ReadFile(entry.path());
    }
  }
  return files;
}

// The file as the case has it. The large one starts as a whole DOOR.SYS (or DOOR.CFG), so
// only its size is wrong with it.
void MakeHostile(const fs::path& path, Kind kind) {
  const std::string start = ReadFile(path);
  fs::remove(path);
  switch (kind) {
    case Kind::LinkToDevZero: fs::create_symlink("/dev/zero", path); break;
    case Kind::Fifo: ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); break;
    case Kind::Directory: fs::create_directory(path); break;
    case Kind::TwoMegabytes: WriteFile(path, start + std::string(2 << 20, ' ')); break;
  }
}

class HostileFile : public TempDirectoryTest<::testing::TestWithParam<HostileCase>> {
 protected:
  HostileFile() : TempDirectoryTest("astrolux-hostile") {}
};

TEST_P(HostileFile, IsASetUpErrorWithExitCodeZero) {
  const HostileCase& c = GetParam();
  InstallGame(Directory / "game", "", DoorSys("38400"));
  const fs::path directory = Directory / "game";
  ASSERT_NO_FATAL_FAILURE(MakeHostile(directory / c.File, c.Is));
  const auto before = RegularFiles(directory);

  DoorLaunch launch;
  launch.Command = {ASTROLUX_BINARY};
  launch.Directory = directory;
  launch.ErrorFile = Directory / "errors.txt";
  if (!Sanitized) launch.AddressSpaceLimit = AddressSpace;
  const DoorEnd end = WaitForDoor(StartDoor(launch), std::chrono::seconds(20));

  EXPECT_TRUE(end.ExitedWith(0)) << "ended " << end.Ended << ", status " << end.Status;
  const std::string errors = ReadFile(Directory / "errors.txt");
  EXPECT_NE(errors.find(c.Report), std::string::npos) << errors;
  EXPECT_EQ(RegularFiles(directory), before);
}

INSTANTIATE_TEST_SUITE_P(Table, HostileFile, ::testing::ValuesIn(HostileCases),
                         [](const auto& c) { return std::string(c.param.Name); });

}  // namespace
