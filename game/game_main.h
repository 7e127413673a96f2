#pragma once
// The spine of the game: the start of a call, the base menu and the end of the game.

#include <optional>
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

// A choice that a part of the program beside the game (the league) adds to the base menu:
// its line, its key (upper case; the lower-case one does the same), the word written when
// it is chosen, and what it then shows.
struct ExtraMenuChoice {
  std::string Line;
  char Key = 0;
  std::string Answer;
  void (*Show)() = nullptr;
};
// Asked once a call has begun, in the game directory: the choice to add, or none (the
// menu is then the game's own, byte for byte).
using ExtraMenuChoiceSource = std::optional<ExtraMenuChoice> (*)();
void SetExtraMenuChoiceSource(ExtraMenuChoiceSource source);
