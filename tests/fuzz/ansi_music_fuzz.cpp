// Any text through the music player, as strings played one after another (split at Ctrl-N)
// with the settings carried on: no division by zero or invalid arithmetic (the processor
// traps them while a string plays), every sound and pause lasts 0 to 65535 ms, every tone is
// silence or a note of the table, the speaker is off when a string ends, and the settings
// stay within their ranges.
#include <fenv.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ansi/ansi_music.h"
#include "door/platform/backends.h"

namespace {

constexpr int LongestMs = 65535;
constexpr char MusicEnd = 14;  // Ctrl-N

// Sleeps are only checked, never waited.
struct CheckingClock final : ClockBackend {
  TimeOfDay Now() override { return {}; }
  void Sleep(int milliseconds) override {
    if (milliseconds < 0 || milliseconds > LongestMs) std::abort();
  }
  InputWait WaitForInput(int, const int*, int) override { return {}; }
};

struct CheckingSpeaker final : SpeakerBackend {
  bool On = false;
  void ToneOn(int frequencyHz) override {
    const bool known = std::find(NoteFrequencies.begin(), NoteFrequencies.end(), frequencyHz) !=
                       NoteFrequencies.end();
    if (!known) std::abort();
    On = true;
  }
  void ToneOff() override { On = false; }
};

CheckingClock Clock;
CheckingSpeaker Speaker;

bool SettingsInRange() {
  const double a = Music.MusicArticulation;
  return Music.MusicOctave >= 0 && Music.MusicOctave <= 6 && Music.MusicLength > 0 &&
         Music.MusicLength <= 1 && Music.MusicBeatTime > 0 && Music.MusicBeatTime <= 60000 &&
         (a == 7.0 / 8 || a == 1 || a == 3.0 / 4);
}

void Play(std::string_view music) {
  feenableexcept(FE_DIVBYZERO | FE_INVALID);
  AnsiPlayMusic(music);
  fedisableexcept(FE_DIVBYZERO | FE_INVALID);
  if (Speaker.On || !SettingsInRange()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  PlatformBackends backends = Platform();  // keeps the headless screen
  backends.Clock = &Clock;
  backends.Speaker = &Speaker;
  UsePlatformBackends(backends);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MusicReset();
  std::string_view text(reinterpret_cast<const char*>(data), size);
  while (!text.empty()) {
    const std::size_t end = std::min(text.find(MusicEnd), text.size());
    Play(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return 0;
}
