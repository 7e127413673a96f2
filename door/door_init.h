#pragma once
// Start-up of the door and the exit procedure that puts the local screen back at every end.

#include <string_view>

void DoorInit(std::string_view configName);
void DoorExit();
