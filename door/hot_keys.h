#pragma once
// The sysop's Alt-letter hot keys: a table of actions and labels indexed by letter.

#include <array>
#include <cstdint>

#include "base/bounded_string.h"

using HotKeyAction = void (*)();

// The letter Alt plus that letter gives, by scan code 0 to 50; 0 where there is none.
extern const std::array<char, 51> AltLetters;
extern std::array<HotKeyAction, 26> HotKeyActions;
extern std::array<Text255, 26> HotKeyLabels;

void SetupHotKeys();
// Runs the action of an Alt-letter that has one and clears the scan code; leaves other
// codes as they are.
void DispatchHotKey(std::uint8_t& scanCode);
