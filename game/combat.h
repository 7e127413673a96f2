#pragma once
// A fight against the enemy group of a sector, exchange by exchange.

// One whole fight. Returns when the pilot has won and still has turns; every other end of
// the fight is the end of the game.
void Combat();
