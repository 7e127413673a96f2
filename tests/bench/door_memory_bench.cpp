// How much memory the built program holds while it shows a caller a 50 MB screen file
// (ASTROLUX_MEMORY_BYTES for another size). The launch screen of its game directory
// (R0.ANS) is such a file; a telnet caller plays until the launch screen has reached him,
// then hangs up. Reported: the door's peak resident memory (VmHWM of the running program,
// read while it waits at the first sector prompt), against the same call with the shipped
// launch screen. (ru_maxrss would not do: it counts the memory of the process that started
// the door, which here holds the 50 MB file itself.)

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/door_process.h"
#include "tests/support/door_run.h"
#include "tests/support/patrol_player.h"
#include "tests/support/process_usage.h"
#include "tests/support/telnet_caller.h"

namespace fs = std::filesystem;

namespace {

std::size_t BigFileBytes() {
  const char* set = std::getenv("ASTROLUX_MEMORY_BYTES");
  return set != nullptr ? static_cast<std::size_t>(std::atoll(set)) : std::size_t{50} << 20;
}

// ANSI art as the door's screens have it: a colour, a line of blocks and text, CR LF.
std::string AnsiScreen(std::size_t size) {
  std::string text;
  text.reserve(size + 80);
  for (int line = 0; text.size() < size; ++line) {
    text += "\x1b[1;3" + std::to_string(1 + line % 7) + "m";
    text += "\xdb\xdb\xb2\xb2\xb1\xb1\xb0\xb0 Frontier sector " + std::to_string(line % 100) +
            " patrol beacon \xb0\xb1\xb2\xdb";
    text += "\r\n";
  }
  return text;
}

// One call in a fresh game directory; the launch screen is replaced when launchScreen is
// not empty. The door's peak resident memory in kB, or -1 when the call did not go through.
long PeakOfOneCall(const std::string& launchScreen) {
  const fs::path game = NewTempDirectory("astrolux-memory");
  if (game.empty()) return -1;
  InstallGameWithConfig(game, "BBSTYPE DOORSYS\r\nBBSNAME Test Board\r\n");
  if (!launchScreen.empty()) WriteFile(game / "R0.ANS", launchScreen);
  fs::create_directory(game / "node1");
  WriteFile(game / "node1" / "DOOR.SYS", DoorSys("38400", "Y", "MEMORY PILOT"));

  const int port = TelnetCaller::FreePort();
  DoorLaunch launch;
  launch.Command = {ASTROLUX_BINARY, "--com1=listen:127.0.0.1:" + std::to_string(port),
                    "/P" + (game / "node1").string(), "/N1"};
  launch.Directory = game;
  const pid_t door = StartDoor(launch);
  bool launched = false;
  long peak = -1;
  {
    TelnetCaller caller;
    if (door > 0 && caller.Connect(port, std::chrono::seconds(30))) {
      PatrolPlayer player(caller.Screen());
      const std::size_t enough = launchScreen.size();
      // The first sector prompt comes after the launch screen.
      for (int steps = 0; steps < 200 && !launched; ++steps) {
        if (!player.Step() && !caller.Screen().WaitFor([&] { return caller.Screen().BytesSeen() > enough; },
                                                       std::chrono::seconds(120))) {
          break;
        }
        launched = player.SectorsFlown > 0 && caller.Screen().BytesSeen() > enough;
      }
      if (launched) peak = PeakResidentKb(door);
    }
  }  // the caller hangs up
  const DoorEnd end = WaitForDoor(door, std::chrono::seconds(60));
  std::error_code ignored;
  fs::remove_all(game, ignored);
  return end.Ended ? peak : -1;
}

void BM_DoorPeakMemory(benchmark::State& state) {
  const std::string big = AnsiScreen(BigFileBytes());
  for (auto _ : state) {
    const long plain = PeakOfOneCall("");
    const long showingBig = PeakOfOneCall(big);
    if (plain < 0 || showingBig < 0) return state.SkipWithError("the call did not reach the launch screen");
    state.counters["file_mb"] = static_cast<double>(big.size()) / (1 << 20);
    state.counters["peak_kb_shipped_screen"] = static_cast<double>(plain);
    state.counters["peak_kb_big_screen"] = static_cast<double>(showingBig);
  }
}

}  // namespace

BENCHMARK(BM_DoorPeakMemory)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_MAIN();
