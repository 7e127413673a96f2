/*
 * Keeps set-up notes in file-wide state while collecting is on and drops them otherwise. Place and
 * source path are stored in either mode; the place is joined to a finding as it is noted, so a
 * later change leaves earlier findings alone.
 */
#include "setup/setup_findings.h"

#include <utility>

namespace {

bool Collecting = false;
std::string Place;
std::vector<SetupFinding> Findings;
std::string Source;

void Note(FindingWeight weight, std::string_view text) {
  if (!Collecting) return;
  Findings.push_back({weight, Place.empty() ? std::string(text) : Place + ": " + std::string(text)});
}

}  // namespace

// Switching either way empties everything, so findings must be taken before collecting is turned
// off.
void CollectSetupFindings(bool collecting) {
  Collecting = collecting;
  Place.clear();
  Findings.clear();
  Source.clear();
}

bool CollectingSetupFindings() { return Collecting; }

void NoteSetupMend(std::string_view text) { Note(FindingWeight::Mend, text); }

void NoteSetupFault(std::string_view text) { Note(FindingWeight::Fault, text); }

void NoteSetupStop(std::string_view text) { Note(FindingWeight::Stop, text); }

void StopSetupStep(std::string_view text) {
  Note(FindingWeight::Stop, text);
  // Thrown even when collecting is off, where Note has kept nothing.
  throw SetupStopped{};
}

void SetSetupFindingPlace(std::string place) { Place = std::move(place); }

std::vector<SetupFinding> TakeSetupFindings() { return std::exchange(Findings, {}); }

void NoteSetupSource(std::string path) { Source = std::move(path); }

const std::string& SetupSource() { return Source; }
