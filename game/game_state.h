#pragma once
// The game's record of one call, shared by every part of the game.

#include <cstdint>

#include "base/bounded_string.h"

// What every call starts with; a repair brings hit points and missiles back to theirs.
constexpr std::int32_t StartTurns = 50;
constexpr std::int32_t StartHitPoints = 150;
constexpr std::int32_t StartMissiles = 20;

struct GameState {
  std::int32_t TurnsLeft = StartTurns;
  std::int32_t HitPoints = StartHitPoints;
  std::int32_t DamageTaken = 0;
  std::int32_t Score = 0;
  std::int32_t Missiles = StartMissiles;
  std::int32_t SectorNumber = 0;
  std::int32_t EnemyCount = 0;
  std::int32_t EnemyStrength = 0;
  Text255 LocationText;
  BoundedString<61> PilotName;
  std::int32_t PilotIndex = 0;
  char LastKey = 0;
};

extern GameState Game;

// The support board's phone number, shown on the title, in the instructions and at the end.
extern const char* const SupportPhoneNumber;
