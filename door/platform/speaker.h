#pragma once
// The PC speaker: a tone at a frequency until it is turned off.

#include <string_view>

void ToneOn(int frequencyHz);
void ToneOff();

// The host's speaker, as the sysop chose it: "off", "alsa" (the default sound device) or
// "alsa:DEVICE", the device named as ALSA spells it. An empty choice leaves the default:
// the sound device once the local screen is on a terminal, silence for a headless node. The
// program's --speaker= parameter wins over the choice given here. False: not a choice.
bool ChooseHostSpeaker(std::string_view choice);
// Whether a choice is one the door knows (for the configuration file).
bool ValidSpeakerChoice(std::string_view choice);
// The local screen is now on a terminal: the default choice opens the sound device.
void HostSpeakerOnTerminal();
// Program end: what still sounds is heard out and the device is closed.
void CloseHostSpeaker();
