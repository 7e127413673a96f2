// The speaker on the host's sound device: music played through ALSA's file device (no sound
// card needed) is recorded as a WAV file, and the recorded tones are measured against the
// notes: pitch by zero crossings, length by the run of sounding samples.

#include "door/platform/alsa_speaker.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ansi/ansi_music.h"
#include "door/platform/backends.h"
#include "door/platform/speaker.h"

namespace {

constexpr double SampleRate = 44100;

struct Recorded {
  double Hz;
  double Ms;
};

std::vector<std::int16_t> WavSamples(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const std::string text(bytes.begin(), bytes.end());
  const std::size_t data = text.find("data");
  std::vector<std::int16_t> samples;
  if (data == std::string::npos) return samples;
  for (std::size_t i = data + 8; i + 1 < bytes.size(); i += 2) {
    samples.push_back(static_cast<std::int16_t>(static_cast<std::uint8_t>(bytes[i]) |
                                                (static_cast<std::uint8_t>(bytes[i + 1]) << 8)));
  }
  return samples;
}

// Each run of sounding samples is one tone: its pitch from the sign changes in it.
std::vector<Recorded> Tones(const std::vector<std::int16_t>& samples) {
  std::vector<Recorded> tones;
  std::size_t i = 0;
  while (i < samples.size()) {
    if (samples[i] == 0) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    int changes = 0;
    while (i < samples.size() && samples[i] != 0) {
      if (i > start && (samples[i] > 0) != (samples[i - 1] > 0)) ++changes;
      ++i;
    }
    const double seconds = static_cast<double>(i - start) / SampleRate;
    tones.push_back({changes / 2.0 / seconds, seconds * 1000});
  }
  return tones;
}

std::vector<MusicNote> Parsed;
void Collect(const MusicNote& note) { Parsed.push_back(note); }

class AlsaSpeakerTest : public ::testing::Test {
 protected:
  std::string path_ = ::testing::TempDir() + "alsa_speaker_" + std::to_string(getpid()) + ".wav";
  void SetUp() override { UseHostBackends(); }
  void TearDown() override {
    CloseAlsaSpeaker();
    UseHostBackends();
    std::remove(path_.c_str());
  }
};

TEST_F(AlsaSpeakerTest, MusicSoundsAtTheNotesPitchesForTheirLengths) {
  const std::string music = "T120L8O3CEGO4CP8MSL16FA";
  std::string error;
  SpeakerBackend* speaker = OpenAlsaSpeaker("file:FILE=" + path_ + ",FORMAT=wav", error);
  ASSERT_NE(speaker, nullptr) << error;
  PlatformBackends backends = Platform();
  backends.Speaker = speaker;
  UsePlatformBackends(backends);
  MusicReset();
  AnsiPlayMusic(music);
  CloseAlsaSpeaker();

  MusicReset();
  Parsed.clear();
  MusicParse(music, Collect);
  std::vector<MusicNote> sounding;
  for (const MusicNote& note : Parsed) {
    if (note.FrequencyHz > 18 && note.OnMs > 0) sounding.push_back(note);
  }
  const std::vector<Recorded> tones = Tones(WavSamples(path_));
  ASSERT_EQ(tones.size(), sounding.size());
  for (std::size_t i = 0; i < tones.size(); ++i) {
    SCOPED_TRACE("note " + std::to_string(i));
    EXPECT_NEAR(tones[i].Hz, sounding[i].FrequencyHz, 0.02 * sounding[i].FrequencyHz);
    EXPECT_NEAR(tones[i].Ms, sounding[i].OnMs, 10.0);
  }
}

TEST_F(AlsaSpeakerTest, FrequenciesOfEighteenHertzOrLessAreSilent) {
  std::string error;
  SpeakerBackend* speaker = OpenAlsaSpeaker("file:FILE=" + path_ + ",FORMAT=wav", error);
  ASSERT_NE(speaker, nullptr) << error;
  speaker->ToneOn(18);
  usleep(100'000);
  speaker->ToneOff();
  speaker->ToneOn(400);
  usleep(100'000);
  speaker->ToneOff();
  CloseAlsaSpeaker();
  const std::vector<Recorded> tones = Tones(WavSamples(path_));
  ASSERT_EQ(tones.size(), 1u);
  EXPECT_NEAR(tones[0].Hz, 400, 8);
}

// A device that is not there leaves the speaker silent, with one note for the sysop and
// nothing else: the door plays on.
TEST_F(AlsaSpeakerTest, AMissingDeviceFailsToOpenAndSaysWhy) {
  std::string error;
  EXPECT_EQ(OpenAlsaSpeaker("nonexistent", error), nullptr);
  EXPECT_FALSE(error.empty());
}

TEST(SpeakerChoice, TheSysopsWordsAreKnownOrRefused) {
  for (const char* choice : {"", "off", "OFF", "alsa", "Alsa", "alsa:file:FILE=Out.wav,FORMAT=wav", "ALSA:hw:0,0"}) {
    EXPECT_TRUE(ValidSpeakerChoice(choice)) << choice;
  }
  for (const char* choice : {"on", "alsa:", "pulse", "off:x", "alsa default"}) {
    EXPECT_FALSE(ValidSpeakerChoice(choice)) << choice;
  }
}

}  // namespace
