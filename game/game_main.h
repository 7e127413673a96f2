#pragma once
// The spine of the game: the start of a call, the base menu and the end of the game.

[[noreturn]] void GameMain();
void ShowTitleScreen();
// One pass of the base menu: shows it and carries out one choice. Gives true when the choice
// leads to the sector patrol (the menu is not shown again until the pilot is back).
bool BaseMenu();
[[noreturn]] void GameOver();
