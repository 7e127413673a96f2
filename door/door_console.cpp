#include "door/door_console.h"

#include <algorithm>
#include <string>

#include "ansi/ansi_terminal.h"
#include "comm/port.h"
#include "session/door_session.h"
#include "door/hot_keys.h"
#include "door/inactivity.h"
#include "base/number_text.h"
#include "door/outside_keys.h"
#include "door/platform/backends.h"
#include "door/platform/clock.h"
#include "door/platform/door_log.h"
#include "door/platform/keyboard.h"
#include "door/platform/node_monitor.h"
#include "door/platform/process.h"
#include "door/platform/screen.h"
#include "door/time_limit.h"
#include "door/time_warnings.h"

const std::array<std::int16_t, 16> ForegroundCodes = {30,  34,  32,  36,  31,  35,  33,  37,
                                                      130, 134, 132, 136, 131, 135, 133, 137};
const std::array<std::int16_t, 8> BackgroundCodes = {40, 44, 42, 46, 41, 45, 43, 47};

namespace {

// What stands on the caller's line for the key wait under way (the line he types, the
// "<More>" prompt): a notice written meanwhile shows it again after itself.
const Text255* TypedLine = nullptr;

// Sets the line being typed for as long as a read lasts, however it ends.
struct TypingLine {
  const Text255* Previous = TypedLine;
  explicit TypingLine(const Text255& text) { TypedLine = &text; }
  ~TypingLine() { TypedLine = Previous; }
  TypingLine(const TypingLine&) = delete;
  TypingLine& operator=(const TypingLine&) = delete;
};

void ShowLocally(std::string_view text) {
  if (Session.LocalAnsi) {
    AnsiWrite(text);
  } else {
    ConsoleWrite(text);
  }
}

// The local copy of a text, piece by piece between the bells that quiet mode leaves out:
// nothing is copied on the way.
void ShowLocalCopy(std::string_view text) {
  if (!Session.QuietMode) return ShowLocally(text);
  for (std::size_t at = 0; at <= text.size();) {
    const std::size_t bell = std::min(text.find(KeyBell, at), text.size());
    ShowLocally(text.substr(at, bell - at));
    at = bell + 1;
  }
}

bool ValidColour(std::int16_t colour) { return colour >= 0 && colour <= 15; }

bool IsControlForLine(unsigned char key) {
  return (key >= 1 && key <= 7) || (key >= 10 && key <= 12) || (key >= 14 && key <= 31) || key >= 127;
}

char DecodeCursorKey(char k3) {
  switch (k3) {
    case 'A': return KeyCtrlE;
    case 'B': return KeyCtrlX;
    case 'C': return KeyCtrlD;
    case 'D': return KeyCtrlS;
    default: return 0;
  }
}

// The sysop's Up and Down keys.
void GiveMinutes(std::int32_t minutes) {
  AdjustCallersTime(minutes);
  WriteLog("time", {{"change", (minutes > 0 ? "+" : "") + std::to_string(minutes)},
                    {"minutes_left", std::to_string(MinutesLeft())}});
}

// A local key for the wait: an extended key goes to the hot keys and the time keys first.
char TakeLocalKey() {
  NoteKey();  // every key of the sysop's counts, the ones the door takes itself too
  char key = static_cast<char>(ConsoleReadKey());
  if (key == 0 && ConsoleKeyPressed()) {
    std::uint8_t scan = ConsoleReadKey();
    if (!OutsideKeyAllowed(scan, LastKeySource())) {
      RefuseOutsideKey(LastKeySource());
      scan = 0;  // used up, so the game is not handed it either
    }
    DispatchHotKey(scan);
    NoteKey();  // the sysop's shell, help box or chat may have lasted minutes: none counts
    if (scan == ScanUp) {
      GiveMinutes(2);
      scan = 0;
    } else if (scan == ScanDown) {
      GiveMinutes(-2);
      scan = 0;
    }
    key = static_cast<char>(scan);
  }
  return key;
}

// Keys already read, handed out one per read before any new one.
void PushBack(std::string_view keys) {
  Session.PushedBackKey = keys.front();
  Session.PushedBackRest = keys.substr(1);
}

char TakePushedBack() {
  const char key = Session.PushedBackKey;
  const std::string_view rest = Session.PushedBackRest;
  Session.PushedBackKey = rest.empty() ? 0 : rest.front();
  Session.PushedBackRest = rest.empty() ? rest : rest.substr(1);
  return key;
}

// Parameter and intermediate bytes of a control sequence, between "ESC [" and its final byte.
bool InsideSequence(char c) { return c >= 0x20 && c <= 0x3F; }
// More than this and the bytes are no terminal's answer: the rest reaches the game as keys.
constexpr int LongestSequence = 32;
using SequenceBytes = BoundedString<LongestSequence + 1>;

// The rest of a sequence comes from the side its ESC came from: that side goes first (the
// other side's keys wait where they are), so the turns of the two sides never split one.
char WaitForKeyOfTheSameSide(std::int32_t passLimit = 0) {
  Session.SysopKeyLast = Session.LastKeyRemote;
  return WaitForKeyWithin(passLimit);
}

// The rest of a control sequence after "ESC [", as far as it has arrived: its parameter bytes
// and its final byte. Cut short, or past the bound, it ends in a parameter byte, which is no
// cursor key.
SequenceBytes ReadControlSequence() {
  SequenceBytes bytes;
  bytes.Append(WaitForKeyOfTheSameSide());
  for (int length = 0; InsideSequence(bytes[bytes.Length() - 1]) && length < LongestSequence; ++length) {
    if (!DoorKeyPressed()) break;
    bytes.Append(WaitForKeyOfTheSameSide());
  }
  return bytes;
}

char FinalKey(const SequenceBytes& bytes) { return DecodeCursorKey(bytes[bytes.Length() - 1]); }

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// One key read after the 20 ms pause, with more waiting: ESC may begin a cursor sequence from
// the caller. The whole sequence is read, as far as it has arrived: only the cursor keys reach
// the game, so a terminal's answers (a cursor position report ESC [ row ; col R, a device
// attribute answer ESC [ ? ... c) are never keys. ESC O and a letter is a key of a terminal in
// its application mode (xterm's cursor keys, and F1 to F4 as ESC O P to S): the arrows as with
// ESC [, any other letter dropped.
char ReadEscapeSequence() {
  const char k2 = WaitForKeyOfTheSameSide();
  if (k2 == '[') return FinalKey(ReadControlSequence());
  if (k2 == 'O' && DoorKeyPressed()) {
    const char k3 = WaitForKeyOfTheSameSide();
    if (IsLetter(k3)) return DecodeCursorKey(k3);
    PushBack(std::string{k2, k3});
    return KeyEscape;
  }
  PushBack(std::string_view(&k2, 1));
  return KeyEscape;
}

// A lone ESC from the caller waits about a second (passes of the key wait) for what follows:
// a terminal's answer that a slow link split after its ESC is still an answer.
constexpr std::int32_t AnswerWaitPasses = 1000;

// The ESC key, unless a terminal's answer follows: that is dropped whole, neither a key nor
// activity. Anything else that follows comes after the ESC, as it came.
char ReadAfterLoneEscape() {
  const char next = WaitForKeyOfTheSameSide(AnswerWaitPasses);
  if (next == 0) return KeyEscape;
  Delay(20);  // as after every key, so the rest of a sequence can arrive
  if (next != '[') {
    PushBack(std::string_view(&next, 1));
    return KeyEscape;
  }
  const SequenceBytes rest = ReadControlSequence();
  if (FinalKey(rest) == 0) return 0;
  PushBack("[" + rest.Str());
  return KeyEscape;
}

// One key for the game, 0 when what came is none (an answer, Ctrl-A, Ctrl-N).
char ReadOneKey() {
  char result = 0;
  if (Session.PushedBackKey != 0) {
    result = TakePushedBack();
    if (result == KeyCtrlN) result = KeyCtrlA;  // never handed out, pushed back or not
  } else {
    char key = WaitForKey();
    if (key == KeyCtrlN) key = KeyCtrlA;
    Delay(20);
    result = key;
    if (key == KeyEscape && DoorKeyPressed()) {
      result = ReadEscapeSequence();
    } else if (key == KeyEscape && Session.LastKeyRemote) {
      result = ReadAfterLoneEscape();
      Session.LastKeyRemote = true;  // the ESC is the caller's, whatever came after it
    }
  }
  if (result == KeyCtrlA) return 0;
  if (result != 0) NoteKey();
  return result;
}

// The notices and the inactivity watch, on the first pass of a key wait and once a second.
void WatchCallersTime() {
  WatchTimeWarnings();
  WatchInactivity();
}

// The passes of a key wait that stand between two looks at the status line and the caller's
// time: the first pass of a wait, then one in a thousand.
constexpr std::uint16_t PassesPerLook = 1000;

// How many passes may go by, from the one just made, before the key wait must make one that
// does more than look for a key: the idle wait may sleep that long (a pass a millisecond).
// Where the status line is seen (the local screen drawn, or a monitor watching) that is the
// next look, the status line's next second. Where nobody sees it, the looks between count
// only once something falls due: the minutes left move (the time limit, its warnings), or
// the inactivity warning or limit comes; every look that falls in the sleep is made at its
// end, on the clock as it stands then.
int PassesUntilDue(std::uint16_t passes) {
  const int nextLook = passes == 0 ? 1 : PassesPerLook + 1 - passes;
  if (Session.StatusLineOn && (Platform().Screen->Drawing() || MonitorWatching())) return nextLook;
  int ms = LongestIdleWaitMs;
  if (Session.StatusLineOn) ms = std::min(ms, MsUntilMinutesLeftMove());
  if (Session.InactivityMinutes != 0) ms = std::min(ms, MsUntilInactivityDue());
  return std::max(nextLook, ms);
}

}  // namespace

void SendToCaller(std::string_view text) {
  ComSendBlock(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

void DoorFlushToCaller() {
  if (!Session.LocalMode) ComFlushOutput();
}

void DoorWrite(std::string_view text) { DoorWriteBlock(text.substr(0, Text255::Capacity)); }

void DoorWriteBlock(std::string_view bytes) {
  if (!Session.LocalMode) SendToCaller(bytes);
  ShowLocalCopy(bytes);
}

// The line end goes out whole, after the text and outside its 255-character bound.
void DoorWriteLine(std::string_view text) {
  const Text255 bounded(text);
  if (!Session.LocalMode) {
    SendToCaller(bounded);
    SendToCaller("\r\n");
  }
  ShowLocalCopy(bounded);
  ShowLocally("\r\n");
  Session.LineCount = static_cast<std::int16_t>(Session.LineCount + 1);
  if (Session.LineCount == 24) {
    Session.LineCount = 1;
    if (Session.PagingOn) MorePrompt();
  }
}

void MorePrompt() {
  const Text255 Prompt = "<More>";
  DoorWrite(Prompt);
  const TypingLine shown(Prompt);
  DoorReadKey();
  DoorWrite("\b\b\b\b\b\b");
  ConsoleWrite("      \b\b\b\b\b\b");
}

void SetLocalForeground(std::int16_t colour) {
  if (Session.LocalColour) ConsoleSetTextColour(colour);
  Session.LocalForeground = colour;
}

void SetLocalBackground(std::int16_t colour) {
  if (Session.LocalColour) ConsoleSetBackground(colour);
  Session.LocalBackground = colour;
}

void SetForeground(std::int16_t colour) {
  if (!Session.AnsiColour || !ValidColour(colour)) return;
  SetLocalForeground(colour);
  if (Session.LocalMode) return;
  const std::int16_t code = ForegroundCodes[static_cast<std::size_t>(colour)];
  const bool bright = code > 100;
  SendToCaller("\x1b[" + std::string(bright ? "1;" : "0;") + NumberText(bright ? code - 100 : code) + "m");
}

void SetBackground(std::int16_t colour) {
  if (!Session.AnsiColour || !ValidColour(colour)) return;
  if (colour >= 8) colour = static_cast<std::int16_t>(colour - 8);
  SetLocalBackground(colour);
  if (Session.LocalMode) return;
  SendToCaller("\x1b[" + NumberText(BackgroundCodes[static_cast<std::size_t>(colour)]) + "m");
}

void DoorClearScreen() {
  if (!Session.LocalMode) ComSendByte(KeyFormFeed);
  ConsoleClearWindow();
  Session.LineCount = 1;
}

char WaitForKey() { return WaitForKeyWithin(0); }

char WaitForKeyWithin(std::int32_t passLimit) {
  Session.LastKeyRemote = false;
  for (std::int32_t pass = 1;; ++pass) {
    char key = 0;
    // Signals are acted on here too, not only in the idle pass: a caller whose typed keys
    // keep coming never lets this wait reach it.
    ActOnPendingSignals();
    WatchCarrier();
    // The sysop's key goes first, unless the last key was his too and the caller's waits:
    // with keys on both sides they take turns, so a flood of the sysop's never holds the
    // caller's back. The byte not taken stays where it is for the next pass.
    const bool sysopWaits = ConsoleKeyPressed();
    const bool callerWaits = !Session.LocalMode && ComByteAvailable();
    if (sysopWaits && !(callerWaits && Session.SysopKeyLast)) {
      Session.SysopKeyLast = true;
      key = TakeLocalKey();
    } else if (callerWaits) {
      Session.SysopKeyLast = false;
      std::uint8_t received = 0;
      ComReceiveByte(received);
      key = static_cast<char>(received);
      Session.LastKeyRemote = true;
    }
    // The pass within its thousand: 1 on the first of them, 0 on the last.
    const auto passes = static_cast<std::uint16_t>(pass % PassesPerLook);
    if (passes == 1) {
      if (Session.StatusLineOn) UpdateStatusLine();
      WatchCallersTime();
    }
    if (key != 0 || pass == passLimit) return key;
    const int due = PassesUntilDue(passes);
    IdleWait(passLimit > 0 ? std::min(due, passLimit - pass) : due);
  }
}

char DoorReadKey() {
  Session.LineCount = 1;
  for (;;) {
    if (const char key = ReadOneKey(); key != 0) return key;
  }
}

// Only keys still to be read count, as in the door's key check: a key pushed back behind an
// ESC waits for the next DoorReadKey, so the letter of ESC and a letter typed during a
// picture reaches the game.
char DoorPollKey() {
  while (DoorKeyPressed()) {
    if (const char key = ReadOneKey(); key != 0) return key;
  }
  return 0;
}

std::string_view LineBeingTyped() { return TypedLine != nullptr ? TypedLine->View() : std::string_view(); }

bool DoorKeyPressed() { return (!Session.LocalMode && ComByteAvailable()) || ConsoleKeyPressed(); }

Text255 TakeStackedCommand() {
  if (Session.StackedCommands.Empty()) return {};
  const std::string rest = Session.StackedCommands.Str();
  const std::size_t separator = rest.find(';');
  if (separator == std::string::npos) {
    Session.StackedCommands.Clear();
    return Text255(rest);
  }
  Session.StackedCommands = std::string_view(rest).substr(separator + 1);
  return Text255(std::string_view(rest).substr(0, separator));
}

void DoorReadLine(Text255& text) {
  Session.LineCount = 1;
  text = TakeStackedCommand();
  if (!text.Empty()) {
    DoorWrite(text);
  } else {
    const TypingLine typing(text);
    for (;;) {
      char key = DoorReadKey();
      if (key == KeyDelete) key = KeyBackspace;
      if (IsControlForLine(static_cast<unsigned char>(key))) key = '.';
      if (key == KeyEnter) break;
      if (key != KeyBackspace) {
        text.Append(key);  // a full line still echoes, but keeps no more
        DoorWrite(std::string_view(&key, 1));
      } else if (!text.Empty()) {
        text.PopBack();
        DoorWrite("\b \b");
      }
    }
    if (text.View().find(';') != std::string_view::npos) {
      Session.StackedCommands = text;
      text = TakeStackedCommand();
    }
  }
  DoorWriteLine("");
}

std::int32_t DoorReadNumber() {
  Text255 text;
  DoorReadLine(text);
  return TextToNumber(text);
}
