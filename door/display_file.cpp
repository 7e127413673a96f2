#include "door/display_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "comm/port.h"
#include "door/door_console.h"
#include "session/door_session.h"
#include "door/platform/files.h"
#include "door/platform/process.h"
#include "door/platform/screen.h"

const std::array<std::string_view, DisplayLevelCount> DisplayExtensions = {"", "", ".ASC", ".ANS",
                                                                           ".MUS"};

namespace {

constexpr std::string_view PagePrompt = "Continue,Stop,Non-stop ? ";
// The line counter starts at 1 and counts LF bytes, so it reaches this at the 24th line.
constexpr std::uint16_t PromptAtLine = 24;

struct ChosenFile {
  Text255 Name;
  bool NonStop = false;
};

// The file is read a block at a time, so a picture of any size is shown in the same memory.
constexpr std::size_t BlockSize = 16384;
// The most bytes handed on at once: what a caller's abort key can still let through.
constexpr std::size_t RunLimit = 255;
constexpr char MusicEnd = 14;  // Ctrl-N: the local interpreter plays the music here

// What one display keeps while it runs.
struct Display {
  BlockFile File;
  std::array<char, BlockSize> Block;
  std::size_t Next = 0, End = 0;  // the part of the block not yet shown
  std::uint16_t LineCounter = 1;
  bool Stop = false;
  bool NonStop = false;
  char Last = 0;  // the last character taken; none before the first
  Display() = default;
  ~Display() { BlockClose(File); }  // also when the program ends inside the display
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;
};

// The door's own "<More>" prompt must not break into a picture, and the sysop's copy goes
// through the ANSI interpreter; both are given back however the display ends.
struct DisplayModes {
  bool PagingOn = Session.PagingOn;
  bool LocalAnsi = Session.LocalAnsi;
  DisplayModes() {
    Session.PagingOn = false;
    Session.LocalAnsi = true;
  }
  ~DisplayModes() {
    Session.PagingOn = PagingOn;
    Session.LocalAnsi = LocalAnsi;
  }
  DisplayModes(const DisplayModes&) = delete;
  DisplayModes& operator=(const DisplayModes&) = delete;
};

// A name with a dot is taken as it is; otherwise the richest variant that exists, from the
// caller's level down. Only the ANSI and IBM-graphics variants run without the page prompt.
ChosenFile ChooseFile(const Text255& name) {
  if (name.View().find('.') != std::string_view::npos) return {name, false};
  const int top = std::min<int>(Session.GraphicsLevel, DisplayLevelCount - 1);
  for (int level = top; level >= 0; --level) {
    Text255 candidate = name;
    candidate.Append(DisplayExtensions[static_cast<std::size_t>(level)]);
    if (FileCanOpen(candidate)) return {candidate, level == 2 || level == 3};
  }
  return {"ERROR", false};
}

// The prompt stays on the caller's screen until the next text overwrites it; locally it is
// wiped at once.
void AskToContinue(Display& display) {
  display.LineCounter = 1;
  DoorWrite(PagePrompt);
  const char answer = DoorReadKey();
  DoorWrite(std::string(PagePrompt.size() + 1, KeyBackspace));
  ConsoleClearToEndOfLine();
  if (answer == 'S' || answer == 's') display.Stop = true;
  if (answer == 'N' || answer == 'n') display.NonStop = true;
}

// The key of this pass, 0 for none (a terminal's answer is none, so the file goes on). Ctrl-S
// pauses until the next key, which then counts.
char TakeDisplayKey() {
  const char key = DoorPollKey();
  return key == KeyCtrlS ? DoorReadKey() : key;
}

bool IsAbortKey(char key) { return key == KeyCtrlK || key == KeyCtrlC; }

enum class DisplayEnd { Finished, Aborted };

// True while bytes are left; reads the next block once the last is shown.
bool BytesLeft(Display& display) {
  if (display.Next < display.End) return true;
  display.Next = display.End = 0;
  if (const DosError error = BlockRead(display.File, display.Block.data(), BlockSize, display.End);
      error != DosOk) {
    RunError(error, display.File.Path);
  }
  return display.End > 0;
}

// How many of the waiting bytes go out at once: nothing can happen between them. A run ends
// with a line end the paging counts or the end of a music sequence, so the caller has the
// same bytes when the prompt comes or the music plays.
std::size_t RunLength(const Display& display) {
  std::size_t limit = std::min(RunLimit, display.End - display.Next);
  const char* run = display.Block.data() + display.Next;
  const auto endAfterFirst = [&](char end) {
    if (const void* at = std::memchr(run, end, limit); at != nullptr) {
      limit = static_cast<std::size_t>(static_cast<const char*>(at) - run) + 1;
    }
  };
  endAfterFirst(MusicEnd);
  if (!display.NonStop) endAfterFirst(KeyLineFeed);  // without the prompt no line end matters
  return limit;
}

// A key is looked for before every run; a key that was there makes the run one character,
// so an abort key takes effect within one character of where it was seen.
DisplayEnd ShowCharacters(Display& display) {
  while (!display.Stop && BytesLeft(display)) {
    if (display.Last == KeyLineFeed) ++display.LineCounter;
    if (display.LineCounter == PromptAtLine && !display.NonStop) AskToContinue(display);
    if (display.Stop) break;
    const char key = TakeDisplayKey();
    if (IsAbortKey(key)) return DisplayEnd::Aborted;
    const std::size_t length = key != 0 ? 1 : RunLength(display);
    const std::string_view run(display.Block.data() + display.Next, length);
    display.Next += length;
    display.Last = run.back();
    DoorWriteBlock(run);
  }
  return DisplayEnd::Finished;
}

void ReportMissing(const Text255& name) {
  DoorWriteLine("File " + name.Str() + " missing - please inform sysop");
}

}  // namespace

void DisplayFile(const Text255& name) {
  const DoorPlaceFor displaying("file display");
  const DisplayModes modes;
  const ChosenFile chosen = ChooseFile(name);
  Display display;
  display.NonStop = chosen.NonStop;
  // Only a regular file is shown: a FIFO or a device under that name counts as missing.
  if (!FileCanOpen(chosen.Name)) {
    ReportMissing(name);
    return;
  }
  const DosError opened = BlockOpenRead(display.File, chosen.Name);
  // A file that is there but cannot be read is an I/O failure, not a missing file.
  if (opened == DosDiskReadError) RunError(opened, display.File.Path);
  if (opened != DosOk) {
    ReportMissing(name);
    return;
  }
  const DisplayEnd end = ShowCharacters(display);
  if (end == DisplayEnd::Aborted) {
    if (!Session.LocalMode) ComPurgeOutput();  // what is still queued for the caller is dropped
    DoorWriteLine("");
    return;
  }
  SetForeground(Session.DefaultForeground);
}
