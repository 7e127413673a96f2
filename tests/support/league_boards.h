#pragma once
// A league for tests, each board a game directory of its own below one temporary folder: a
// hub (21:1/100, "The Hub") and members (21:1/101 "Starbase Two", 21:1/102 "Third Moon"),
// each with its key pair made by the built program, its LEAGUE.CFG, a mailer's outbound
// and secure inbound; the league's commands run through the built program, and a hand that
// carries what a flow file sends where a test needs no mailer.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "league/league_keys.h"
#include "league/league_ranking.h"
#include "tests/support/door_run.h"
#include "tests/support/tmux_session.h"

struct LeagueBoard {
  std::string Label;
  std::filesystem::path Root, Game, Outbound, Inbound;
  FtnAddress Address;
  int Number = 0;
  std::string Name;
  std::string PublicKey;  // hexadecimal
  std::string Extra;      // more lines of its LEAGUE.CFG

  std::string AddressText() const { return FtnAddressText(Address); }
  std::filesystem::path Refused() const { return Game / "league" / "REFUSED"; }
  std::string Log() const { return ReadFile(Game / "league" / "LEAGUE.LOG"); }
  std::optional<LeagueRanking> Ranking() const { return ReadStoredRanking((Game / "league" / "RANKING.DAT").string()); }
  SecretKey Key() const {
    std::string error;
    return *ReadSecretKey((Game / "board.key").string(), error);
  }
  // The league packets in its secure inbound, by name.
  std::vector<std::string> InboundPackets() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Inbound)) {
      if (IsPacketFileName(entry.path().filename().string())) names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

struct CommandResult {
  int Exit = -1;
  std::string Output;  // standard output and error
};

class TestLeague {
 public:
  explicit TestLeague(const std::filesystem::path& root) {
    Hub = Board(root, "hub", {21, 1, 100}, 1, "The Hub");
    Members.push_back(Board(root, "a", {21, 1, 101}, 2, "Starbase Two"));
    Members.push_back(Board(root, "b", {21, 1, 102}, 3, "Third Moon"));
  }

  LeagueBoard Hub;
  std::vector<LeagueBoard> Members;
  LeagueBoard& A() { return Members[0]; }
  LeagueBoard& B() { return Members[1]; }
  std::int64_t Now = 1'800'000'000;  // the commands' clock (ASTROLUX_LEAGUE_NOW)

  // Installs every board: the game's files, key pairs and LEAGUE.CFG.
  bool Install() {
    for (LeagueBoard* board : All()) {
      std::filesystem::create_directories(board->Root);
      InstallGameWithConfig(board->Game, "BBSTYPE DOORSYS\r\nBBSNAME " + board->Name + "\r\n");
      std::filesystem::create_directories(board->Outbound);
      std::filesystem::create_directories(board->Inbound);
      const CommandResult made = Run(*board, "--league-keygen=board.key");
      const std::vector<std::string> lines = Lines(made.Output);
      if (made.Exit != 0 || lines.size() < 3) return false;
      board->PublicKey = lines.back();
    }
    WriteSettings();
    return true;
  }

  void WriteSettings() {
    for (LeagueBoard* board : All()) {
      std::string text = "; " + board->Name + "\r\nLEAGUE 7\r\nADDRESS " + board->AddressText() + "\r\nNUMBER " +
                         std::to_string(board->Number) + "\r\nNAME " + board->Name + "\r\nHUB " + Hub.AddressText() +
                         "\r\nOUTBOUND " + board->Outbound.string() + "\r\nINBOUND " + board->Inbound.string() +
                         "\r\nSECRETKEY board.key\r\n";
      if (board == &Hub) {
        for (const LeagueBoard& m : Members) {
          text += "MEMBER " + m.AddressText() + " " + std::to_string(m.Number) + " " + m.PublicKey + " " + m.Name + "\r\n";
        }
      } else {
        text += "HUBKEY " + Hub.PublicKey + "\r\n";
      }
      WriteFile(board->Game / "LEAGUE.CFG", text + board->Extra);
    }
  }

  static void SetRoster(const LeagueBoard& board, const std::vector<std::pair<std::string, int>>& pilots) {
    std::string names, scores;
    for (const auto& [name, score] : pilots) {
      names += name + "\r\n";
      scores += std::to_string(score) + "\r\n";
    }
    WriteFile(board.Game / "NAMES.DAT", names);
    WriteFile(board.Game / "SCORES.DAT", scores);
    WriteFile(board.Game / "NUM_NAME.DAT", std::to_string(pilots.size()) + "\r\n");
  }

  // Runs the built program in the board's game directory on the league's clock.
  CommandResult Run(const LeagueBoard& board, const std::string& arguments) const {
    const std::string text = CommandOutput("cd '" + board.Game.string() + "' && ASTROLUX_LEAGUE_NOW=" + std::to_string(Now) +
                                           " '" + ASTROLUX_BINARY + "' " + arguments + " </dev/null 2>&1; echo \"exit=$?\"");
    const std::size_t at = text.rfind("exit=");
    return {at == std::string::npos ? -1 : std::stoi(text.substr(at + 5)), text.substr(0, at)};
  }

  // The files a board's flow file for `to` sends (its .flo, or .hlo for held mail), as listed.
  static std::vector<std::filesystem::path> Flowing(const LeagueBoard& from, const LeagueBoard& to, bool hold) {
    std::vector<std::filesystem::path> files;
    for (const std::string& line : Lines(ReadFile(FlowFile(from, to, hold)))) {
      if (!line.empty() && line[0] == '^') files.emplace_back(line.substr(1));
    }
    return files;
  }
  static std::filesystem::path FlowFile(const LeagueBoard& from, const LeagueBoard& to, bool hold) {
    char name[16];
    std::snprintf(name, sizeof name, "%04x%04x.%s", to.Address.Net, to.Address.Node, hold ? "hlo" : "flo");
    return from.Outbound / name;
  }

  // What a mailer does on a good session, where a test needs none: every file the flow
  // file lists goes to the other board's inbound, and the flow file goes.
  static void Carry(const LeagueBoard& from, const LeagueBoard& to, bool hold) {
    for (const std::filesystem::path& file : Flowing(from, to, hold)) {
      std::filesystem::rename(file, to.Inbound / file.filename());
    }
    std::filesystem::remove(FlowFile(from, to, hold));
  }

  // A whole night by hand: every member exports, the hub merges, every member imports.
  bool Night() {
    for (const LeagueBoard& m : Members) {
      if (Run(m, "--league-export").Exit != 0) return false;
      Carry(m, Hub, false);
    }
    if (Run(Hub, "--league-merge").Exit != 0) return false;
    for (const LeagueBoard& m : Members) {
      Carry(Hub, m, true);
      if (Run(m, "--league-import").Exit != 0) return false;
    }
    return true;
  }

  std::vector<LeagueBoard*> All() {
    std::vector<LeagueBoard*> all{&Hub};
    for (LeagueBoard& m : Members) all.push_back(&m);
    return all;
  }

 private:
  static LeagueBoard Board(const std::filesystem::path& root, const std::string& label, FtnAddress address, int number,
                           const std::string& name) {
    LeagueBoard board;
    board.Label = label;
    board.Root = root / label;
    board.Game = board.Root / "game";
    board.Outbound = board.Root / "outbound";
    board.Inbound = board.Root / "inbound";
    board.Address = address;
    board.Number = number;
    board.Name = name;
    return board;
  }
};

// A ranking's rows as "position board score name" texts, to compare rankings whole.
inline std::vector<std::string> RankingRows(const std::optional<LeagueRanking>& ranking) {
  std::vector<std::string> rows;
  if (!ranking) return rows;
  for (const RankingRow& row : ranking->Rows) {
    const RankedBoard* board = RowBoard(*ranking, row);
    rows.push_back(std::to_string(row.Position) + " " + (board ? board->Name : "?") + (board && board->Stale ? "*" : "") +
                   " " + std::to_string(row.Score) + " " + row.Name);
  }
  return rows;
}
