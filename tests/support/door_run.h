#pragma once
// The built door in a game directory of its own, as a BBS node starts it: a fresh copy of
// data/ with a DOOR.CFG for DOOR.SYS and the drop file of one remote caller (or a DOOR.CFG
// and drop file of the test's own), and the steps of a call the end-to-end tests share.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const std::filesystem::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A new empty directory below the system's temporary one; empty on failure.
inline std::filesystem::path NewTempDirectory(std::string_view prefix) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  if (mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

// The lines of a text file without their CR LF ends.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// DOOR.SYS of a caller (JOHN SMITH unless named) on COM1 with ANSI graphics and 60 minutes
// left (unless given), at the given speed and access level.
inline std::string DoorSys(std::string_view speed, std::string_view accessLevel = "10",
                           std::string_view name = "JOHN SMITH", std::string_view minutes = "60") {
  std::string text;
  for (int line = 1; line <= 20; ++line) {
    switch (line) {
      case 1: text += "COM1:"; break;
      case 2: case 5: text += speed; break;
      case 10: text += name; break;
      case 15: text += accessLevel; break;
      case 19: text += minutes; break;
      case 20: text += "GR"; break;
      default: text += "Y"; break;
    }
    text += "\r\n";
  }
  return text;
}

// DOOR32.SYS as a BBS writes it for the alias John Smith (real name Ann Real) with ANSI: the
// comm type, the caller's handle, the minutes left and the node, each line ended by `end`.
inline std::string Door32Sys(std::string_view commType, std::string_view handle,
                             std::string_view timeLeft, std::string_view node,
                             std::string_view end) {
  std::string text;
  for (std::string_view line : {commType, handle, std::string_view("38400"),
                                std::string_view("Test BBS 1.0"), std::string_view("7"),
                                std::string_view("Ann Real"), std::string_view("John Smith"),
                                std::string_view("50"), timeLeft, std::string_view("1"), node}) {
    text += std::string(line) + std::string(end);
  }
  return text;
}

// The shipped DOOR.CFG with a BBS's drop file (DOORSYS, DOOR32, ...) in place of the sysop's
// logon.
inline std::string ShippedConfigFor(std::string_view bbsType) {
  std::string config = ReadFile(std::filesystem::path(ASTROLUX_SOURCE_DIR) / "data" / "DOOR.CFG");
  const std::string logon = "BBSTYPE SYSOP";
  config.replace(config.find(logon), logon.size(), "BBSTYPE " + std::string(bbsType));
  return config;
}

// Makes `directory` a new installation: whatever was there goes, data/ is copied, and
// DOOR.CFG is `config`. No drop file: the caller writes the one its BBS would, where it would.
inline void InstallGameWithConfig(const std::filesystem::path& directory, std::string_view config) {
  std::filesystem::remove_all(directory);
  std::filesystem::copy(std::filesystem::path(ASTROLUX_SOURCE_DIR) / "data", directory);
  WriteFile(directory / "DOOR.CFG", config);
}

// Makes `directory` a new installation for DOOR.SYS: the configuration (with one more line,
// "" for none) and the drop file are written.
inline void InstallGame(const std::filesystem::path& directory, std::string_view configLine,
                        std::string_view doorSys) {
  InstallGameWithConfig(directory,
                        "BBSTYPE DOORSYS\r\nBBSNAME Test Board\r\n" + std::string(configLine) + "\r\n");
  WriteFile(directory / "DOOR.SYS", doorSys);
}

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>

#include "tests/support/patrol_player.h"
#include "tests/support/pty_terminal.h"

// The serial driver a game runs through: the FOSSIL interface, or the door's own UART
// driver (the configuration line INTERNAL).
struct DriverCase {
  const char* Name;
  const char* ConfigLine;  // "" keeps the FOSSIL interface
};

inline void PrintTo(const DriverCase& driver, std::ostream* out) { *out << driver.Name; }

inline auto BothDrivers() {
  return ::testing::Values(DriverCase{"Fossil", ""}, DriverCase{"Internal", "INTERNAL"});
}
inline std::string DriverName(const ::testing::TestParamInfo<DriverCase>& driver) {
  return driver.param.Name;
}

// A test with a new directory of its own below the system's temporary one (named after
// `prefix`), removed after it.
template <typename Base = ::testing::Test>
class TempDirectoryTest : public Base {
 protected:
  explicit TempDirectoryTest(std::string_view prefix) : Prefix(prefix) {}
  void SetUp() override {
    Directory = NewTempDirectory(Prefix);
    ASSERT_FALSE(Directory.empty());
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(Directory, ignored);
  }

  std::string Prefix;
  std::filesystem::path Directory;
};

// A game directory of its own for each test, installed for one caller with the driver of
// the test's parameter; `Install` starts afresh (after a pilot lost in action).
class DriverGameTest : public TempDirectoryTest<::testing::TestWithParam<DriverCase>> {
 protected:
  DriverGameTest(std::string_view prefix, std::string_view speed, std::string_view accessLevel)
      : TempDirectoryTest(prefix), Speed(speed), AccessLevel(accessLevel) {}
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(TempDirectoryTest::SetUp());
    Install();
  }
  void Install() { InstallGame(Directory, GetParam().ConfigLine, DoorSys(Speed, AccessLevel)); }

  std::string Speed, AccessLevel;
};

// The title stands on the caller's screen in colour: the door's ANSI reached him unchanged.
inline bool TitleInColour(const PtyTerminal& caller) {
  for (int row = 0; row < caller.Rows(); ++row) {
    const std::size_t at = caller.Row(row).find("Astrolux #1  Frontier Sweeper");
    if (at != std::string::npos && caller.Cell(row, static_cast<int>(at)).Foreground > 0) return true;
  }
  return false;
}

// Flies the player's patrol to its end, at most 2000 steps, and notes the last screen.
inline void FlyToTheEnd(PatrolPlayer& player) {
  for (int steps = 0; player.Step();) ASSERT_LT(++steps, 2000) << player.Terminal.ScreenText();
  player.Note(player.Terminal.ScreenText());
}

// Flies the player's patrol to its end; then the door, on the terminal that started it or
// holds its line, ends with exit code 0.
inline void FlyToTheEndAndExit(PatrolPlayer& player, PtyTerminal& door,
                               std::chrono::milliseconds deadline = std::chrono::seconds(10)) {
  ASSERT_NO_FATAL_FAILURE(FlyToTheEnd(player));
  const auto status = door.WaitForExit(deadline);
  ASSERT_TRUE(status.has_value()) << door.ScreenText();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
}

// The caller quits at the base menu and declines the rankings: the goodbye reaches him, and
// the door, on the terminal that started it, ends with exit code 0.
inline void QuitAtTheBaseMenu(PtyTerminal& caller, PtyTerminal& door) {
  caller.SendKeys("q");
  ASSERT_TRUE(caller.WaitForPrompt(" List Pilot Rankings <Y/n> ")) << caller.ScreenText();
  caller.SendKeys("n");
  EXPECT_TRUE(caller.WaitForText(" Thanks for Playing ... ")) << caller.ScreenText();
  const auto status = door.WaitForExit(std::chrono::seconds(20));
  ASSERT_TRUE(status.has_value()) << door.ScreenText();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << *status;
}

// The door started as a native one on the caller's pty, standard I/O: its title reaches
// the caller in colour, and its local screen stays off the caller's line.
inline void StartOnStandardIo(PtyTerminal& caller, const std::vector<std::string>& command,
                              const std::filesystem::path& directory) {
  caller.SpeakCp437();
  ASSERT_TRUE(caller.Start(command, directory));
  ASSERT_TRUE(caller.WaitForPrompt(" Press a Key ... ")) << caller.ScreenText();
  EXPECT_FALSE(caller.AlternateScreen()) << "the door drew its local screen on the caller's line";
  EXPECT_TRUE(TitleInColour(caller)) << caller.ScreenText();
}

// A game the pilot came back from: he won a fight, and his name and score were saved.
inline void ExpectFightWonAndScoreSaved(const PatrolPlayer& player,
                                        const std::filesystem::path& directory) {
  ASSERT_TRUE(player.FightWon) << player.Terminal.ScreenText();
  EXPECT_EQ(ReadFile(directory / "NAMES.DAT"), "JOHN SMITH\r\n");
  EXPECT_GE(std::stoi(ReadFile(directory / "SCORES.DAT")), 10);
}

// The rest of a game the sysop watches: the caller flies his patrol to its end while the
// sysop's terminal, where the door runs, is read as well; the door ends with exit code 0.
// `lost` tells a pilot lost in action; one who came back won a fight and was saved.
inline void FlyWatchedToTheEnd(PtyTerminal& caller, PtyTerminal& sysop,
                               const std::filesystem::path& directory, bool& lost) {
  PatrolPlayer player(caller);
  player.Watching = &sysop;
  ASSERT_NO_FATAL_FAILURE(FlyToTheEndAndExit(player, sysop, std::chrono::seconds(20)));
  lost = player.Lost;
  if (!lost) ExpectFightWonAndScoreSaved(player, directory);
}
