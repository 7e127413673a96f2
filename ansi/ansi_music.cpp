#include "ansi/ansi_music.h"

#include "base/ascii_case.h"
#include "door/platform/clock.h"
#include "door/platform/speaker.h"

MusicSettings Music;

namespace {

constexpr std::size_t MusicCapacity = 255;
// No sound or pause lasts longer than a 16-bit millisecond count: a slow tempo with a long
// run of dots would otherwise overflow, or hold the node for days.
constexpr double LongestMs = 65535;
constexpr int NoteOffsets[] = {9, 11, 0, 2, 4, 5, 7};  // A to G, semitones within an octave

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// x with its fraction cut off. A time that is whole in exact arithmetic may come out of
// binary fractions a hair below it (60000 / 56 * 4 * 7/8 gives 3749.9999...), so a
// millionth of a millisecond is added before the cut.
int WholeMs(double x) {
  constexpr double Hair = 1e-6;
  if (!(x > 0)) return 0;
  return static_cast<int>(x + Hair < LongestMs ? x + Hair : LongestMs);
}

// Outside the table (a flat below its first entry) there is nothing to play: silence.
int Frequency(int index) {
  return index >= 0 && index < static_cast<int>(NoteFrequencies.size())
             ? NoteFrequencies[static_cast<std::size_t>(index)]
             : 0;
}

// The walk over a music string. Past its end every character reads as a blank, as if one
// were appended, so a command may always look one character ahead.
struct MusicWalk {
  std::string_view Text;
  std::size_t At = 0;
  char CharAt(std::size_t i) const { return i < Text.size() ? Text[i] : ' '; }
  char Current() const { return CharAt(At); }
  char Ahead() const { return CharAt(At + 1); }
  char TakeAhead() { return CharAt(++At); }
  bool Done() const { return At >= Text.size(); }
};

// The digits after the current character, as a 16-bit number that wraps and is then taken
// as signed; the walk stays on the last digit, or where it was when no digit follows (0).
std::int16_t MusicReadNumber(MusicWalk& walk) {
  std::uint16_t value = 0;
  while (IsDigit(walk.Ahead())) {
    value = static_cast<std::uint16_t>(value * 10 + (walk.TakeAhead() - '0'));
  }
  return static_cast<std::int16_t>(value);
}

// Milliseconds of a note of the current length.
double NoteTime() { return Music.MusicLength / 0.25 * Music.MusicBeatTime; }

MusicNote NoteOfCurrentLength(int frequencyHz) {
  const double t = NoteTime();
  return {frequencyHz, WholeMs(t * Music.MusicArticulation), WholeMs((1 - Music.MusicArticulation) * t)};
}

MusicNote Silence(double offMs) { return {0, 0, WholeMs(offMs)}; }

// Letter, then an optional sharp or flat, an optional length and any number of dots.
void PlayNoteLetter(MusicWalk& walk, char letter, MusicPlayer play) {
  const int index = 12 * Music.MusicOctave + NoteOffsets[letter - 'A'];
  MusicNote note = NoteOfCurrentLength(Frequency(index));
  if (walk.Ahead() == '#' || walk.Ahead() == '+') {
    walk.TakeAhead();
    note.FrequencyHz = Frequency(index + 1);
  } else if (walk.Ahead() == '-') {
    walk.TakeAhead();
    note.FrequencyHz = Frequency(index - 1);
  }
  if (IsDigit(walk.Ahead())) {
    const std::int16_t n = MusicReadNumber(walk);
    // A length of 0, or one the reader turned negative, has no time: the note keeps the
    // current length, as "L" keeps it.
    if (n > 0) {
      const double k = (1.0 / n) / 0.25;
      note.OnMs = WholeMs(Music.MusicArticulation * Music.MusicBeatTime * k);
      note.OffMs = WholeMs((1 - Music.MusicArticulation) * k * Music.MusicBeatTime);
    }
  }
  double dots = 1;
  while (walk.Ahead() == '.') {
    walk.TakeAhead();
    dots *= 1.5;
  }
  note.OnMs = WholeMs(note.OnMs * dots);  // a dot lengthens the sounding part only
  play(note);
}

void SetArticulation(char c) {
  if (c == 'N') Music.MusicArticulation = 7.0 / 8;
  if (c == 'L') Music.MusicArticulation = 1;
  if (c == 'S') Music.MusicArticulation = 3.0 / 4;
}

void SetOctave(char c) {
  const int octave = static_cast<unsigned char>(c) - '0';
  Music.MusicOctave = static_cast<std::int16_t>(octave >= 0 && octave <= 6 ? octave : 4);
}

void SetLength(std::int16_t n) {
  if (n > 0) Music.MusicLength = 1.0 / n;
}

// A tempo of 0, or one the reader turned negative, is no tempo: the beat stays.
void SetTempo(std::int16_t n) {
  if (n > 0) Music.MusicBeatTime = 60.0 / n * 1000;
}

void PlayNoteNumber(std::int16_t n, MusicPlayer play) {
  if (n >= 1 && n <= 84) {
    play(NoteOfCurrentLength(NoteFrequencies[static_cast<std::size_t>(n)]));
  } else if (n == 0) {
    play(Silence(Music.MusicLength / 0.25 * Music.MusicArticulation * Music.MusicBeatTime));
  }
}

void Pause(std::int16_t n, MusicPlayer play) {
  const int count = n < 1 ? 1 : (n > 64 ? 64 : n);
  play(Silence((1.0 / count) / 0.25 * Music.MusicBeatTime));
}

void MusicCommand(MusicWalk& walk, MusicPlayer play) {
  const char command = AsciiUpper(walk.Current());
  switch (command) {
    case 'A': case 'B': case 'C': case 'D': case 'E': case 'F': case 'G':
      PlayNoteLetter(walk, command, play);
      return;
    case 'M': SetArticulation(walk.TakeAhead()); return;  // taken as written
    case 'O': SetOctave(walk.TakeAhead()); return;
    case '<':
      if (Music.MusicOctave > 0) --Music.MusicOctave;
      return;
    case '>':
      if (Music.MusicOctave < 6) ++Music.MusicOctave;
      return;
    case 'L': SetLength(MusicReadNumber(walk)); return;
    case 'T': SetTempo(MusicReadNumber(walk)); return;
    case 'N': PlayNoteNumber(MusicReadNumber(walk), play); return;
    case 'P': Pause(MusicReadNumber(walk), play); return;
    default: return;  // blanks, digits, signs and dots outside a note, everything else
  }
}

void PlayNote(const MusicNote& note) {
  ToneOn(note.FrequencyHz);  // the speaker is silent at 18 Hz and below, so 0 rests
  Delay(note.OnMs);
  ToneOff();
  Delay(note.OffMs);
}

}  // namespace

void MusicReset() { Music = MusicSettings{}; }

void MusicParse(std::string_view music, MusicPlayer play) {
  for (MusicWalk walk{music.substr(0, MusicCapacity)}; !walk.Done(); ++walk.At) {
    MusicCommand(walk, play);
  }
}

void AnsiPlayMusic(std::string_view music) {
  MusicParse(music, PlayNote);
  ToneOff();
}
