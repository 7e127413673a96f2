#include "door/platform/speaker.h"

#include <string>

#include "base/ascii_case.h"
#include "door/platform/alsa_speaker.h"
#include "door/platform/backends.h"
#include "door/platform/process.h"

namespace {

enum class SpeakerKind { Default, Off, Alsa };

struct SpeakerChoice {
  SpeakerKind Kind = SpeakerKind::Default;
  std::string Device = "default";
};

SpeakerChoice Chosen;
bool SoundOpen = false;  // the host speaker sounds on the sysop's device

// The kind in any case, as the configuration's other words; the device as written.
bool Parse(std::string_view text, SpeakerChoice& choice) {
  if (text.empty()) {
    choice = {};
  } else if (SameIgnoringCase(text, "off")) {
    choice = {SpeakerKind::Off, ""};
  } else if (SameIgnoringCase(text, "alsa")) {
    choice = {SpeakerKind::Alsa, "default"};
  } else if (SameIgnoringCase(text.substr(0, 5), "alsa:") && text.size() > 5) {
    choice = {SpeakerKind::Alsa, std::string(text.substr(5))};
  } else {
    return false;
  }
  return true;
}

// A device the sysop named and that failed gets one note; the default that finds no sound
// card says nothing, as a node without sound always did.
void OpenSoundDevice(bool sysopAsked) {
  if (SoundOpen) return;
  std::string error;
  SpeakerBackend* device = OpenAlsaSpeaker(Chosen.Device, error);
  SoundOpen = device != nullptr;
  UseHostSoundDevice(device);
  if (!SoundOpen && sysopAsked) {
    SysopMessage("The speaker stays silent: sound device " + Chosen.Device + " could not be opened (" + error + ").");
  }
}

}  // namespace

void ToneOn(int frequencyHz) { Platform().Speaker->ToneOn(frequencyHz); }

void ToneOff() { Platform().Speaker->ToneOff(); }

bool ValidSpeakerChoice(std::string_view choice) {
  SpeakerChoice parsed;
  return Parse(choice, parsed);
}

bool ChooseHostSpeaker(std::string_view choice) {
  const std::string parameter = PlatformParameter("speaker");
  SpeakerChoice parsed;
  if (!Parse(parameter.empty() ? choice : std::string_view(parameter), parsed)) return false;
  Chosen = parsed;
  if (Chosen.Kind == SpeakerKind::Alsa) OpenSoundDevice(true);
  return true;
}

void HostSpeakerOnTerminal() {
  if (Chosen.Kind == SpeakerKind::Default) OpenSoundDevice(false);
}

void CloseHostSpeaker() {
  SoundOpen = false;
  UseHostSoundDevice(nullptr);
  CloseAlsaSpeaker();
  Chosen = {};
}

namespace {

// What still sounds is heard out at the program's end, and the device is closed.
[[maybe_unused]] const bool Closes = AtProgramEnd(EndStep::Speaker, CloseHostSpeaker);

}  // namespace
