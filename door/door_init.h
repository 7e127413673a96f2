#pragma once
// Start-up of the door and the exit procedure that puts the local screen back at every end.

#include <string_view>

void DoorInit(std::string_view configName);
void DoorExit();
// The note of a log or a trace that cannot be written, on the local screen (standard error
// may be the caller's own device): the door sets it as the log's note (SetLogNote).
void LogNoteOnLocalScreen(std::string_view text);
