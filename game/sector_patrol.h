#pragma once
// The sector patrol: the launch from the base, the sector prompt and one move after another
// until the pilot returns to base or the game ends.

void ShowLaunchSequence();
// Prompts for sectors and plays the moves; returns when the pilot is back at base. The
// prompt is a loop, so any number of moves uses the same stack.
void SectorPatrol();
