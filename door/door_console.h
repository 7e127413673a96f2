#pragma once
// The door console: every text the door shows goes to the caller (through the port
// interface) and to the local screen; every key comes from the caller or the local keyboard
// through one key wait, which is also the door's heartbeat.

#include <array>
#include <cstdint>
#include <string_view>

#include "base/bounded_string.h"

// PC colour to SGR colour number; above 100 means bright (attribute 1 and the number less 100).
extern const std::array<std::int16_t, 16> ForegroundCodes;
extern const std::array<std::int16_t, 8> BackgroundCodes;

constexpr char KeyCtrlA = 1;
constexpr char KeyCtrlC = 3;
constexpr char KeyCtrlD = 4;
constexpr char KeyCtrlE = 5;
constexpr char KeyBell = 7;
constexpr char KeyBackspace = 8;
constexpr char KeyTab = 9;
constexpr char KeyLineFeed = 10;
constexpr char KeyCtrlK = 11;
constexpr char KeyFormFeed = 12;
constexpr char KeyEnter = 13;
constexpr char KeyCtrlN = 14;
constexpr char KeyCtrlS = 19;
constexpr char KeyCtrlX = 24;
constexpr char KeyCtrlZ = 26;
constexpr char KeyEscape = 27;
// What most telnet clients and terminals send for the Backspace key; taken as BS.
constexpr char KeyDelete = 127;

// Output.
void DoorWrite(std::string_view text);  // its first 255 characters
// Bytes of any length to the caller and the local screen, as DoorWrite shows a text.
void DoorWriteBlock(std::string_view bytes);
void DoorWriteLine(std::string_view text);
void SetForeground(std::int16_t colour);
void SetBackground(std::int16_t colour);
void DoorClearScreen();
void SendToCaller(std::string_view text);
// Everything written to the caller so far leaves the door now (the port's driver hands on
// what it holds), before a pause he is to read through.
void DoorFlushToCaller();
void SetLocalForeground(std::int16_t colour);
void SetLocalBackground(std::int16_t colour);
void MorePrompt();

// Input.
char DoorReadKey();
// A key for the game when one has come, else 0 at once: what came that is no key (a
// terminal's answer) is taken and dropped, and the wait goes on only while more is there
// (after a lone ESC from the caller, up to a second for the rest of an answer).
char DoorPollKey();
bool DoorKeyPressed();
void DoorReadLine(Text255& text);
std::int32_t DoorReadNumber();
char WaitForKey();
// The same wait for at most passLimit passes (0: no limit); 0 when no key came.
char WaitForKeyWithin(std::int32_t passLimit);
Text255 TakeStackedCommand();
// What the caller has typed of the line being read (empty when no line is read), or the
// prompt a key wait stands at; a notice shows it again after itself.
std::string_view LineBeingTyped();
