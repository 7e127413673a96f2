#pragma once
// The PC speaker on the host's sound device, through ALSA: tone on starts a square wave at
// that frequency, tone off stops it. A thread of the back-end makes the wave, so the door's
// one flow of control only sets the frequency and its own delays keep the timing.

#include <string>

#include "door/platform/backends.h"

// Opens the ALSA device by its name as ALSA spells it ("default", "null",
// "file:FILE=out.wav,FORMAT=wav", ...). nullptr when it cannot be opened; then why is in
// error. ALSA's own messages never reach standard error, which may be the sysop's screen.
SpeakerBackend* OpenAlsaSpeaker(const std::string& device, std::string& error);
// Sounds out what is due, stops the stream and closes the device (program end).
void CloseAlsaSpeaker();
