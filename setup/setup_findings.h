#pragma once
// The set-up's collecting mode, for astrolux --check: a set-up error that would stop the door
// is kept here instead of ending the program, with every value a reader had to mend or hold
// and every line or switch it could not use. Outside that mode the notes cost nothing and say
// nothing: the door goes on, or stops, as it always did.

#include <string>
#include <string_view>
#include <vector>

enum class FindingWeight {
  Mend,   // a value the set-up mended or held: the call starts with it
  Fault,  // something the set-up cannot use and leaves out: the call starts without it
  Stop,   // a set-up error: no call would start
};
struct SetupFinding {
  FindingWeight Weight;
  std::string Text;  // with its place in front ("DOOR.CFG line 7: ...")
};

void CollectSetupFindings(bool collecting);
bool CollectingSetupFindings();
void NoteSetupMend(std::string_view text);
void NoteSetupFault(std::string_view text);
// A set-up error while collecting, noted where the reading goes on (the next line of DOOR.CFG).
void NoteSetupStop(std::string_view text);
// A set-up error while collecting: noted, then thrown as SetupStopped, which ends the step of
// the set-up it came in (RunSetupStep) instead of the program.
[[noreturn]] void StopSetupStep(std::string_view text);
struct SetupStopped {};
// Runs one step of the set-up; while collecting, a step that a set-up error stopped gives way
// to the next. Outside that mode nothing is caught: a set-up error ends the program.
template <typename Step>
void RunSetupStep(Step step) {
  try {
    step();
  } catch (const SetupStopped&) {
  }
}
// Where the notes from now on come from ("DOOR.CFG line 7"), put before each; empty: none.
void SetSetupFindingPlace(std::string place);
// The findings noted so far, in order; taking them empties the list.
std::vector<SetupFinding> TakeSetupFindings();
// The file a reader opened, or tried to, as the host names it: where the check says it looked.
void NoteSetupSource(std::string path);
const std::string& SetupSource();
