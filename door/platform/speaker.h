#pragma once
// The PC speaker: a tone at a frequency until it is turned off.

void ToneOn(int frequencyHz);
void ToneOff();
