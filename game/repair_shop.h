#pragma once
// The base's repair shop and the instructions screen.

void RepairShop();
void ShowInstructions();
