#pragma once
// The pilots' stored scores: NUM_NAME.DAT (the count), NAMES.DAT and SCORES.DAT (a line
// each per pilot, in the order they first played).

#include <cstdint>
#include <string>
#include <vector>

struct PilotRoster {
  std::int32_t PilotCount = 0;
  std::vector<std::string> PilotNames;    // positions 1 to PilotCount at index 0 to PilotCount - 1
  std::vector<std::int16_t> PilotScores;
};

extern PilotRoster Roster;

void LoadPilotRecords();
// Reads the roster as it stands, under the lock the nodes share, for a reader that is no
// call (the rankings bulletin): nothing is added or written.
void ReadPilotRecordsShared();
void SavePilotRecords();
void ShowPilotRankings();
// The legend of the scores' titles, as the rankings show it, and a blank line.
void ShowScoreLegend();

// A running score as the 16-bit value the score file stores: saturated, never wrapped.
std::int16_t StoredScore(std::int32_t score);
