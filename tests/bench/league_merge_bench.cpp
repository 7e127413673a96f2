// The hub's merge at the league's scale: 100 boards of 200 pilots each (the game's own
// roster bound). The hub's game directory holds its own 200 pilots and the newest snapshot
// of each of its 99 members in the secure inbound; the built program's --league-merge checks
// and takes them, ranks 20,000 pilots and writes the 99 ranking packets under their hold
// flow files. Reported: the merge's wall time (the benchmark's time), its processor time
// (user and system, cpu_s: what a busy machine does not inflate) and its peak resident
// memory (peak_MB), both the merge process's own, from wait4.

#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "league/league_keys.h"
#include "league/league_packet.h"
#include "tests/support/door_process.h"
#include "tests/support/door_run.h"

namespace fs = std::filesystem;

namespace {

constexpr int Boards = 100, Pilots = 200;
constexpr std::int64_t Now = 1'800'000'000;

SecretKey KeyOf(int board) {
  std::array<std::uint8_t, 32> seed{};
  seed.fill(static_cast<std::uint8_t>(board));
  return SecretKeyFromSeed(seed);
}
FtnAddress AddressOf(int board) { return {21, 1, static_cast<std::uint16_t>(100 + board)}; }
std::string PilotName(int board, int pilot) { return "PILOT " + std::to_string(pilot) + " OF BOARD " + std::to_string(board); }
int ScoreOf(int board, int pilot) { return (board * 7919 + pilot * 104729) % 30000; }

// The hub's game directory: settings, key, its own roster.
fs::path Hub() {
  const fs::path root = NewTempDirectory("astrolux-league-bench");
  const fs::path game = root / "game";
  InstallGameWithConfig(game, "BBSTYPE DOORSYS\r\nBBSNAME Hub\r\n");
  fs::create_directories(root / "outbound");
  fs::create_directories(root / "inbound");
  std::string error;
  MakeKeyFile((game / "board.key").string(), error);
  std::string settings = "LEAGUE 7\r\nADDRESS 21:1/101\r\nNUMBER 1\r\nNAME Hub\r\nHUB 21:1/101\r\nOUTBOUND " +
                         (root / "outbound").string() + "\r\nINBOUND " + (root / "inbound").string() + "\r\nSECRETKEY board.key\r\n";
  for (int board = 2; board <= Boards; ++board) {
    const PublicKey key = PublicKeyOf(KeyOf(board));
    settings += "MEMBER " + FtnAddressText(AddressOf(board)) + " " + std::to_string(board) + " " + HexText(key.data(), key.size()) +
                " Board " + std::to_string(board) + "\r\n";
  }
  WriteFile(game / "LEAGUE.CFG", settings);
  std::string names, scores;
  for (int pilot = 0; pilot < Pilots; ++pilot) {
    names += PilotName(1, pilot) + "\r\n";
    scores += std::to_string(ScoreOf(1, pilot)) + "\r\n";
  }
  WriteFile(game / "NAMES.DAT", names);
  WriteFile(game / "SCORES.DAT", scores);
  WriteFile(game / "NUM_NAME.DAT", std::to_string(Pilots) + "\r\n");
  return root;
}

// A night's snapshots of the 99 members, each a sequence past the night before.
void Snapshots(const fs::path& root, int night) {
  for (int board = 2; board <= Boards; ++board) {
    LeaguePacket p;
    p.Kind = PacketKind::Snapshot;
    p.League = 7;
    p.Season = 1;
    p.Sender = AddressOf(board);
    p.Destination = AddressOf(1);
    p.Sequence = static_cast<std::uint64_t>(Now) * 1000 + static_cast<std::uint64_t>(night);
    p.MadeUtc = Now;
    for (int pilot = 0; pilot < Pilots; ++pilot) p.Pilots.push_back({PilotName(board, pilot), static_cast<std::int16_t>(ScoreOf(board, pilot))});
    WriteFile(root / "inbound" / PacketFileName(board, p.Sequence), SignedPacket(p, KeyOf(board)));
  }
}

void BM_HubMergeOf100BoardsOf200Pilots(benchmark::State& state) {
  const fs::path root = Hub();
  setenv("ASTROLUX_LEAGUE_NOW", std::to_string(Now).c_str(), 1);
  long peakKb = 0;
  double cpu = 0;
  int night = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Snapshots(root, ++night);
    state.ResumeTiming();
    DoorLaunch launch;
    launch.Command = {ASTROLUX_BINARY, "--league-merge"};
    launch.Directory = root / "game";
    launch.ErrorFile = root / "merge.err";
    const pid_t merge = StartDoor(launch);
    int status = 0;
    rusage usage{};
    wait4(merge, &status, 0, &usage);
    state.PauseTiming();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !fs::is_empty(root / "inbound")) {
      state.SkipWithError(("the merge failed: " + ReadFile(root / "merge.err")).c_str());
      break;
    }
    peakKb = std::max(peakKb, usage.ru_maxrss);
    cpu += static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    state.ResumeTiming();
  }
  unsetenv("ASTROLUX_LEAGUE_NOW");
  state.counters["peak_MB"] = static_cast<double>(peakKb) / 1024.0;
  state.counters["cpu_s"] = night > 0 ? cpu / night : 0;
  std::error_code ignored;
  fs::remove_all(root, ignored);
}
BENCHMARK(BM_HubMergeOf100BoardsOf200Pilots)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
