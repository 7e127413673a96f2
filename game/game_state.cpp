/*
 * Gives the shared call record and the support number their single definition.
 */
#include "game/game_state.h"

GameState Game;

const char* const SupportPhoneNumber = "(555) 014-7734";
