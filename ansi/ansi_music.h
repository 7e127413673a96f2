#pragma once
// ANSI music: plays the music strings of screen files on the speaker, note by note. The
// settings hold for the whole run, so each string goes on with what the last one left.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

struct MusicSettings {
  std::int16_t MusicOctave = 4;        // 0 to 6
  double MusicLength = 1.0 / 4;        // default note length, a fraction of a whole note
  double MusicBeatTime = 500;          // milliseconds of a quarter note (tempo 120)
  double MusicArticulation = 7.0 / 8;  // the part of a note's time that sounds
};
extern MusicSettings Music;

// Hz of each semitone, 12 to an octave from 65 Hz at entry 1; entry 0 is silence.
inline constexpr std::array<int, 85> NoteFrequencies = [] {
  constexpr int Lowest[24] = {65,  69,  73,  78,  82,  87,  92,  98,  104, 110, 116, 123,
                              131, 139, 147, 156, 165, 175, 185, 196, 208, 220, 233, 247};
  std::array<int, 85> hz{};
  for (std::size_t i = 0; i < 24; ++i) hz[i + 1] = Lowest[i];
  for (std::size_t i = 25; i < hz.size(); ++i) hz[i] = 2 * hz[i - 12];
  return hz;
}();

// One sound: the speaker at the frequency for On milliseconds, then silent for Off.
struct MusicNote {
  int FrequencyHz = 0;
  int OnMs = 0;
  int OffMs = 0;
};
using MusicPlayer = void (*)(const MusicNote& note);

void MusicReset();  // the start settings: octave 4, quarter notes, tempo 120, articulation 7/8

// Plays the string; returns when the last note has ended, with the speaker off.
void AnsiPlayMusic(std::string_view music);

// Reads a music string (its first 255 characters), changes the settings as its commands say
// and hands every note to play, in order. Never fails on any bytes: the fuzz entry of music.
void MusicParse(std::string_view music, MusicPlayer play);
