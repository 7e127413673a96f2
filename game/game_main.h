#pragma once
// The spine of the game: the start of a call, the base menu and the end of the game.

#include <string>

[[noreturn]] void GameMain();
// The rest of a call once the door has started: session settings, title, last-pilot rule,
// welcome and score, then the base menu until the game ends.
[[noreturn]] void PlayCall();
void ShowTitleScreen();
// A line of the title picture (1 to 22) in code page 437.
std::string TitlePictureLine(int line);
// One pass of the base menu: shows it and carries out one choice. Gives true when the choice
// leads to the sector patrol (the menu is not shown again until the pilot is back).
bool BaseMenu();
[[noreturn]] void GameOver();
