// Any bytes through the local ANSI interpreter, inside a window: after every byte the
// cursor is inside the window, nothing outside the window changes, the window stays as it
// was set, and bytes fed one at a time leave the same screen as the same bytes in one write.
// Then the bytes go, in pieces the input's own bytes cut, through the screen it replaced
// (tests/ansi/reference_screen.h) as well: after every piece both hold the same cells,
// cursor, colours, interpreter state and music settings.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>

#include "ansi/ansi_music.h"
#include "ansi/ansi_sequence.h"
#include "ansi/ansi_terminal.h"
#include "door/platform/backends.h"
#include "door/platform/screen.h"
#include "tests/ansi/reference_screen.h"

namespace {

// Music and bells wait through the clock: this one never sleeps.
struct InstantClock final : ClockBackend {
  TimeOfDay Now() override { return {}; }
  void Sleep(int) override {}
  InputWait WaitForInput(int, const int*, int) override { return {}; }
};

struct MuteSpeaker final : SpeakerBackend {
  void ToneOn(int) override {}
  void ToneOff() override {}
};

struct Window {
  int Left, Top, Right, Bottom;
};
// Above the status line; a box off every edge; one narrower than a tab stop.
constexpr Window Windows[] = {{1, 1, 80, 24}, {11, 4, 50, 20}, {1, 1, 6, 3}};

void InstallBackends() {
  static InstantClock clock;
  static MuteSpeaker speaker;
  PlatformBackends backends = Platform();  // keeps the headless screen
  backends.Clock = &clock;
  backends.Speaker = &speaker;
  UsePlatformBackends(backends);
}

void StartScreen(const VideoAdapter& powerOn, const Window& w) {
  Video = powerOn;
  AnsiReset();
  MusicReset();
  ConsoleSetWindow(w.Left, w.Top, w.Right, w.Bottom);
}

bool CursorInWindow(const Window& w) {
  return Video.CursorColumn >= w.Left - 1 && Video.CursorColumn <= w.Right - 1 &&
         Video.CursorRow >= w.Top - 1 && Video.CursorRow <= w.Bottom - 1;
}

bool WindowKept(const Window& w) {
  return Video.WindowLeft == w.Left && Video.WindowTop == w.Top && Video.WindowRight == w.Right &&
         Video.WindowBottom == w.Bottom && Video.Rows == 25;
}

// The cells as they were, with those of the window as they are now.
bool OutsideUnchanged(const Window& w, const VideoAdapter& before) {
  VideoAdapter expected = before;
  const std::size_t width = static_cast<std::size_t>((w.Right - w.Left + 1) * 2);
  for (int row = w.Top - 1; row < w.Bottom; ++row) {
    const std::size_t at = static_cast<std::size_t>((row * ScreenColumns + w.Left - 1) * 2);
    std::memcpy(expected.Memory.data() + at, Video.Memory.data() + at, width);
  }
  return expected.Memory == Video.Memory;
}

bool SameScreen(VideoAdapter a, VideoAdapter b) {
  VideoRowsInOrder(a);
  VideoRowsInOrder(b);
  return a.Memory == b.Memory && a.CursorColumn == b.CursorColumn && a.CursorRow == b.CursorRow &&
         a.TextAttr == b.TextAttr;
}

bool SameMusic(const MusicSettings& a, const MusicSettings& b) {
  return a.MusicOctave == b.MusicOctave && a.MusicLength == b.MusicLength && a.MusicBeatTime == b.MusicBeatTime &&
         a.MusicArticulation == b.MusicArticulation;
}

// Reads the memory as a screen save would, rows put in order.
bool SameAsReference() {
  const AnsiCollector& collected = AnsiCollected();
  const reference::AnsiTerminalState& old = reference::AnsiTerminal;
  const AnsiPen& pen = AnsiPenNow();
  VideoRowsInOrder(Video);
  const VideoAdapter& want = reference::Video;
  return Video.Memory == want.Memory && Video.CursorColumn == want.CursorColumn &&
         Video.CursorRow == want.CursorRow && Video.TextAttr == want.TextAttr && collected.InEscape == old.InEscape &&
         collected.AfterEsc == old.AfterEsc && collected.SequenceText.View() == old.SequenceText.View() &&
         pen.BoldOn == old.BoldOn && pen.BlinkOn == old.BlinkOn && pen.CurrentForeground == old.CurrentForeground &&
         pen.SavedColumn == old.SavedColumn && pen.SavedRow == old.SavedRow;
}

// Pieces of 1 to 64 bytes, each length taken from the byte the piece starts at.
void CompareWithReference(std::string_view text, const VideoAdapter& powerOn, const Window& w) {
  StartScreen(powerOn, w);
  reference::Video = Video;
  reference::AnsiTerminal = {};
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = std::min<std::size_t>(text.size() - at, static_cast<unsigned char>(text[at]) % 64 + 1);
    const MusicSettings before = Music;
    reference::AnsiWrite(text.substr(at, length));
    const MusicSettings expected = Music;
    Music = before;
    AnsiWrite(text.substr(at, length));
    if (!SameMusic(Music, expected) || !SameAsReference()) std::abort();
    at += length;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InstallBackends();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  VideoReset();
  const VideoAdapter powerOn = Video;
  for (const Window& w : Windows) {
    StartScreen(powerOn, w);
    const VideoAdapter before = Video;
    for (std::size_t i = 0; i < text.size(); ++i) {
      AnsiWrite(text.substr(i, 1));
      if (!CursorInWindow(w)) std::abort();
    }
    if (!WindowKept(w) || !OutsideUnchanged(w, before)) std::abort();
  }
  // The last window again, the bytes in one write.
  const VideoAdapter byByte = Video;
  StartScreen(powerOn, Windows[std::size(Windows) - 1]);
  AnsiWrite(text);
  if (!SameScreen(Video, byByte)) std::abort();
  for (const Window& w : Windows) CompareWithReference(text, powerOn, w);
  return 0;
}
