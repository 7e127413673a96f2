#pragma once
// The scripted events that can break into a patrol move.

// Where a move goes on after an event.
enum class EncounterEnd {
  Fight,       // back to the move: enemies are counted, with the event's place in the report
  NextPrompt,  // the move is over without a fight (the mine)
  BackToBase,  // the pilot flies home (the rescue)
};

EncounterEnd SpecialEncounter();
