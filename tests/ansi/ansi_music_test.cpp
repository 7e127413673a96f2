// ANSI music: music strings in, the tones of the speaker (frequency, sounding time and the
// silence after it) out. With the start settings a quarter note lasts 500 ms, 7/8 of it sounding.

#include "ansi/ansi_music.h"

#include <string>
#include <vector>

#include "ansi/ansi_terminal.h"
#include "tests/support/test_platform.h"

namespace {

struct Sound {
  int Hz;
  std::int64_t OnMs, OffMs;
  friend bool operator==(const Sound&, const Sound&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Sound& s) {
    return out << "{" << s.Hz << " Hz, on " << s.OnMs << ", off " << s.OffMs << "}";
  }
};

struct MusicCase {
  friend std::ostream& operator<<(std::ostream& out, const MusicCase& c) { return out << c.Name; }
  const char* Name;
  std::vector<std::string> Strings;  // played one after the other
  std::vector<Sound> Sounds;
};

class MusicTest : public SessionTest {
 protected:
  // The recorded tones as sounds: each one's silence lasts until the next tone or the end.
  std::vector<Sound> Played() const {
    std::vector<Sound> sounds;
    const std::vector<Tone>& tones = speaker_.Tones;
    for (std::size_t i = 0; i < tones.size(); ++i) {
      const std::int64_t silentUntil = i + 1 < tones.size() ? tones[i + 1].OnMs : clock_.NowMs;
      sounds.push_back({tones[i].FrequencyHz, tones[i].OffMs - tones[i].OnMs, silentUntil - tones[i].OffMs});
    }
    return sounds;
  }
  void ExpectSpeakerOff() const {
    if (!speaker_.Tones.empty()) {
      EXPECT_GE(speaker_.Tones.back().OffMs, 0) << "speaker left on";
    }
  }
};

class MusicStrings : public MusicTest, public ::testing::WithParamInterface<MusicCase> {};

TEST_P(MusicStrings, PlayAsWritten) {
  for (const std::string& music : GetParam().Strings) AnsiPlayMusic(music);
  EXPECT_EQ(Played(), GetParam().Sounds);
  ExpectSpeakerOff();
}

const Sound QuarterC{988, 437, 62};  // entry 48
const Sound EighthC{988, 218, 31};

INSTANTIATE_TEST_SUITE_P(
    Notes, MusicStrings,
    ::testing::Values(
        MusicCase{"C", {"C"}, {QuarterC}},
        MusicCase{"A", {"A"}, {{1664, 437, 62}}},
        MusicCase{"LowerCaseNote", {"c"}, {QuarterC}},
        MusicCase{"NoteNumberOne", {"N1"}, {{65, 437, 62}}},
        MusicCase{"NoteNumberTop", {"N84"}, {{7904, 437, 62}}},
        MusicCase{"NoteNumberZeroRests", {"N0"}, {{0, 0, 437}}},
        MusicCase{"NoteNumberWithoutDigitsRests", {"N"}, {{0, 0, 437}}},
        MusicCase{"NoteNumberAboveTopIsNothing", {"N85C"}, {QuarterC}},
        MusicCase{"OctaveZeroCIsEntryZero", {"O0C"}, {{0, 437, 62}}},
        MusicCase{"Sharp", {"C#"}, {{1048, 437, 62}}},  // entry 49
        MusicCase{"Plus", {"C+"}, {{1048, 437, 62}}},
        MusicCase{"Flat", {"D-"}, {{1048, 437, 62}}},
        MusicCase{"FlatBelowEntryZeroIsSilent", {"O0C-"}, {{0, 437, 62}}},
        MusicCase{"OwnLengthKeepsTheDefault", {"C8C"}, {EighthC, QuarterC}},
        MusicCase{"LengthCommand", {"L8C"}, {EighthC}},
        MusicCase{"DotLengthensTheSoundOnly", {"C."}, {{988, 655, 62}}},
        MusicCase{"TwoDots", {"C.."}, {{988, 983, 62}}},
        MusicCase{"DotAfterLength", {"C8."}, {{988, 327, 31}}},
        MusicCase{"SharpAfterLengthIsIgnored", {"C8#"}, {EighthC}},
        MusicCase{"NoteLengthZeroKeepsTheDefault", {"C0"}, {QuarterC}},
        MusicCase{"NegativeNoteLengthKeepsTheDefault", {"C40000"}, {QuarterC}}),
    [](const auto& p) { return std::string(p.param.Name); });

INSTANTIATE_TEST_SUITE_P(
    Settings, MusicStrings,
    ::testing::Values(
        MusicCase{"Staccato", {"MSC"}, {{988, 375, 125}}},
        MusicCase{"Legato", {"MLC"}, {{988, 500, 0}}},
        MusicCase{"LegatoThenNormal", {"MLMNC"}, {QuarterC}},
        MusicCase{"LowerCaseArticulationLetterIsNothing", {"MSmnC", "MSMnC"}, {{988, 375, 125}, {988, 375, 125}}},
        MusicCase{"Tempo240", {"T240C"}, {{988, 218, 31}}},
        // Times that are whole in exact arithmetic stay whole (3750 and 400 ms sounding).
        MusicCase{"WholeTimesAreNotCutShort", {"T56L1C", "T150L3MSC"}, {{988, 3750, 535}, {988, 400, 133}}},
        MusicCase{"TempoZeroIsIgnored", {"T0C"}, {QuarterC}},
        MusicCase{"TempoWithoutDigitsIsIgnored", {"TC"}, {QuarterC}},
        MusicCase{"NegativeTempoIsIgnored", {"T40000C", "T65535C"}, {QuarterC, QuarterC}},
        MusicCase{"LengthZeroIsIgnored", {"L0C"}, {QuarterC}},
        MusicCase{"NegativeLengthIsIgnored", {"L40000C"}, {QuarterC}},
        MusicCase{"OctaveUpAndDown", {">C", "<<C"}, {{1976, 437, 62}, {494, 437, 62}}},
        MusicCase{"OctaveUpStopsAtSix", {"O6>C"}, {{3952, 437, 62}}},
        MusicCase{"OctaveDownStopsAtZero", {"O0<C"}, {{0, 437, 62}}},
        MusicCase{"OctaveOutOfRangeIsFour", {"O2O7C", "O2O/C"}, {QuarterC, QuarterC}},
        MusicCase{"OctaveAsLastCharacterIsFour", {"O2", "O", "C"}, {QuarterC}},
        MusicCase{"SettingsCarryOver", {"O2L16", "C"}, {{247, 109, 15}}},  // entry 24, 125 ms
        MusicCase{"OtherCharactersAreIgnored", {"X#+-.9 ,C"}, {QuarterC}}),
    [](const auto& p) { return std::string(p.param.Name); });

INSTANTIATE_TEST_SUITE_P(
    Pauses, MusicStrings,
    ::testing::Values(MusicCase{"Quarter", {"P4"}, {{0, 0, 500}}},
                      MusicCase{"AboveSixtyFourIsSixtyFour", {"P99"}, {{0, 0, 31}}},
                      MusicCase{"WithoutDigitsIsWhole", {"P"}, {{0, 0, 2000}}},
                      MusicCase{"ZeroIsWhole", {"P0"}, {{0, 0, 2000}}},
                      MusicCase{"NegativeIsWhole", {"P40000"}, {{0, 0, 2000}}}),
    [](const auto& p) { return std::string(p.param.Name); });

// Tempo 1 makes a whole note four minutes long; with dots it would overflow any count.
TEST_F(MusicTest, NoSoundOutlastsASixteenBitDelay) {
  AnsiPlayMusic("T1L1C" + std::string(200, '.') + "P1");
  EXPECT_EQ(Played(), (std::vector<Sound>{{988, 65535, 30000}, {0, 0, 65535}}));
}

// The string is read up to 255 characters; the last one may still look ahead.
TEST_F(MusicTest, LongStringIsReadToItsCapacity) {
  AnsiPlayMusic(std::string(253, ' ') + "CCC");
  EXPECT_EQ(Played(), (std::vector<Sound>{QuarterC, QuarterC}));
  speaker_.Tones.clear();
  AnsiPlayMusic(std::string(254, ' ') + "O");  // takes the blank after the end
  AnsiPlayMusic("L1O2C");
  AnsiPlayMusic(std::string(254, ' ') + "O");
  AnsiPlayMusic("C");
  ASSERT_EQ(speaker_.Tones.size(), 2u);
  EXPECT_EQ(speaker_.Tones[1].FrequencyHz, 988);
}

// Music through the interpreter: ESC [, one character that is dropped, the music, Ctrl-N.
TEST_F(MusicTest, SequenceHandsItsMusicOver) {
  AnsiWrite(Esc("[MFEG\x0e") + Esc("[MFO2\x0e") + Esc("[MFE\x0e"));
  // F, E and G in octave 4 (entries 53, 52, 55), then F in octave 4 again, and in octave 2
  // the F that follows ESC[M and the E (entries 29, 28).
  const Sound notes[] = {{1320, 437, 62}, {1248, 437, 62}, {1480, 437, 62}, {1320, 437, 62},
                         {330, 437, 62},  {312, 437, 62}};
  EXPECT_EQ(Played(), std::vector<Sound>(std::begin(notes), std::end(notes)));
  EXPECT_EQ(ScreenText().find_first_not_of("\n"), std::string::npos) << "music shown as text";
  ExpectSpeakerOff();
}

TEST_F(MusicTest, ShortMusicSequencesPlayNothing) {
  AnsiWrite(Esc("[\x0e") + Esc("[M\x0e") + "X");
  EXPECT_TRUE(speaker_.Tones.empty());
  EXPECT_EQ(ScreenRow(1).substr(0, 2), "X ");
}

}  // namespace
