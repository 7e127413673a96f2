#pragma once
// A player for end-to-end tests who flies a whole patrol through whatever terminal shows the
// game: the local console, or a caller's screen on the far end of a line.

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "tests/support/pty_terminal.h"

// A whole patrol as a player would fly it. The game's generator is seeded from the clock, so
// the player answers whatever the game asks; a pilot lost in action starts a fresh game.
struct PatrolPlayer {
  explicit PatrolPlayer(PtyTerminal& terminal) : Terminal(terminal) {}
  PtyTerminal& Terminal;
  int SectorsFlown = 0;
  bool FightWon = false, Repaired = false, Lost = false, AskedForTactics = false;
  bool WantsRepair = false;  // a fight was won on this patrol: home to the repair shop
  PtyTerminal* Watching = nullptr;  // another view of the same game, kept read meanwhile
  bool ListRankings = false;  // at the end, the answer to " List Pilot Rankings <Y/n> "
  std::string PilotName;      // set to read this pilot's line in the rankings
  int RankedScore = -1;       // the score of that line, once the rankings were shown
  std::size_t AnsweredAt = 0;
  std::string StopAt;    // a prompt left unanswered: Step stops there and returns false
  bool Stopped = false;  // Step found StopAt waiting

  // The prompt the program waits at: the cursor stands right after its text.
  bool WaitingAt(const std::string& prompt) const {
    const std::string row = Terminal.Row(Terminal.CursorRow());
    const std::size_t at = row.rfind(prompt);
    return at != std::string::npos &&
           static_cast<int>(at + prompt.size()) == Terminal.CursorColumn();
  }
  bool RowsAboveHold(const std::string& text, int rows) const {
    for (int r = std::max(0, Terminal.CursorRow() - rows); r < Terminal.CursorRow(); ++r) {
      if (Terminal.Row(r).find(text) != std::string::npos) return true;
    }
    return false;
  }
  // The screen and cursor when the last answer went out. Output that only sets colours
  // leaves them as they were: the prompt is still the one just answered.
  std::string AnsweredScreen;
  int AnsweredRow = -1, AnsweredColumn = -1;
  std::chrono::steady_clock::time_point AnsweredTime;

  void Answer(const std::string& keys) {
    AnsweredAt = Terminal.BytesSeen();
    AnsweredScreen = Terminal.ScreenText();
    AnsweredRow = Terminal.CursorRow();
    AnsweredColumn = Terminal.CursorColumn();
    AnsweredTime = std::chrono::steady_clock::now();
    Terminal.SendKeys(keys);
  }
  // Something has happened since the last answer. A prompt drawn again exactly where it was,
  // on a screen that looks the same, counts as new once a few seconds have passed.
  bool MovedOn() const {
    if (Terminal.BytesSeen() == AnsweredAt) return false;
    if (Terminal.CursorRow() != AnsweredRow || Terminal.CursorColumn() != AnsweredColumn) return true;
    if (Terminal.ScreenText() != AnsweredScreen) return true;
    return std::chrono::steady_clock::now() - AnsweredTime > std::chrono::seconds(3);
  }
  static bool Holds(const std::string& screen, const char* text) {
    return screen.find(text) != std::string::npos;
  }
  void Note(const std::string& screen) {
    if (Holds(screen, " Game over for you! ")) Lost = true;
    if (!PilotName.empty() && Holds(screen, "The UDC's TOP Pilot is:")) ReadRanking();
    if (Holds(screen, " Ok... shes ready to roll!") || Holds(screen, " She's in perfect shape! ")) {
      Repaired = Repaired || Holds(screen, " Ok... shes ready to roll!");
      WantsRepair = false;
    }
  }

  // From the fight's report above the weapon prompt.
  int MissilesLeft() const {
    for (int row = Terminal.CursorRow(); row >= 0; --row) {
      const std::string line = Terminal.Row(row);
      const std::size_t at = line.find("Missiles left: ");
      if (at != std::string::npos) return std::stoi(line.substr(at + 15));
    }
    return 0;
  }

  // "    NAME ....... SCORE": the dots run to column 34.
  void ReadRanking() {
    for (int row = 0; row < Terminal.Rows(); ++row) {
      const std::string line = Terminal.Row(row);
      const std::string start = "    " + PilotName + " ";
      if (line.compare(0, start.size(), start) != 0) continue;
      const std::size_t digits = line.find_first_of("-0123456789", start.size());
      if (digits != std::string::npos) RankedScore = std::stoi(line.substr(digits));
    }
  }

  // One answer to the prompt that comes next; false when the program ended instead, or
  // when that prompt is StopAt.
  bool Step() {
    static const std::vector<std::string> prompts = {
        " Which Sector (0-Base) 1-100 > ", " Tactical Info on Target? <N/y> ", "   --> ",
        " --> ", "Press a Key ... ", "Press a key ... ", "Press a key ...", "Press a Key ...",
        "Press a key...", " Info on target? <y/N> ", " Do it?! [Y/N] ", " List Pilot Rankings <Y/n> ",
        "Continue,Stop,Non-stop ? ", "<More>"};
    std::string prompt;
    const bool waiting = Terminal.WaitFor([&] {
      if (Watching) Watching->ReadAvailable();
      if (!MovedOn()) return false;
      for (const auto& p : prompts) {
        if (WaitingAt(p)) {
          prompt = p;
          return true;
        }
      }
      return false;
    });
    if (!waiting) return false;
    Note(Terminal.ScreenText());
    if (prompt == StopAt) {
      Stopped = true;
      return false;
    }
    if (prompt == " Which Sector (0-Base) 1-100 > ") {
      // Each launch clears the screen, so a victory on it belongs to this patrol.
      if (Holds(Terminal.ScreenText(), " Congrats!!!  You defeated the enemy! ")) {
        FightWon = WantsRepair = true;
      }
      const bool homeward = WantsRepair || SectorsFlown >= 40;
      if (!homeward) ++SectorsFlown;
      Answer(homeward ? "0\r" : std::to_string(1 + (SectorsFlown * 37) % 100) + "\r");
    } else if (prompt == " Tactical Info on Target? <N/y> ") {
      Answer(AskedForTactics ? "n" : "y");
      AskedForTactics = true;
    } else if (prompt == "   --> ") {
      Answer(MissilesLeft() >= 5 ? "C" : "B");  // the strongest weapon at hand
    } else if (prompt == " --> ") {
      // The rescue's options, or the base menu: repair after a fight, fly at least three
      // sectors and win a fight, then quit.
      if (RowsAboveHold(" Option: ", 6)) Answer("B");
      else if (WantsRepair) Answer("R");
      else if (SectorsFlown < 3 || !FightWon) Answer("M");
      else Answer("Q");
    } else if (prompt == " Do it?! [Y/N] ") {
      Answer("y");
    } else if (prompt == " List Pilot Rankings <Y/n> ") {
      Answer(ListRankings ? "y" : "n");
    } else if (prompt == "Continue,Stop,Non-stop ? ") {
      Answer("N");
    } else if (prompt == "<More>") {
      // A long ranking stops after every screenful: this page may hold the pilot's line.
      if (!PilotName.empty()) ReadRanking();
      Answer(" ");
    } else {
      Answer(" ");
    }
    return true;
  }
};

