#pragma once
// Reading and writing the game's files: every failure ends the program with a run-time error
// whose number is the exit code, naming the file, so that nothing half-done goes on.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "door/platform/files.h"

void OpenGameFileForReading(TextFile& file, std::string_view name);
std::string ReadGameLine(TextFile& file);  // at most 255 characters kept
std::int32_t ReadGameNumberLine(TextFile& file, std::int32_t minimum, std::int32_t maximum);
void CloseGameFile(TextFile& file);
// Replaces a game file, atomically, with these lines.
void RewriteGameFile(std::string_view name, const std::vector<std::string>& lines);
// The lines as a game file holds them, each ended by CR LF.
std::string GameFileText(const std::vector<std::string>& lines);
// Replaces several game files as one change (FileReplacement: a name and its whole text):
// all are written before any is renamed over the old one, so a failure leaves them all old.
// With `lastRename`, the last folder's flush is left to FlushGameFileRename, after the lock.
void RewriteGameFiles(const std::vector<FileReplacement>& files, StagedReplacement* lastRename = nullptr);
// A replacement staged ahead (StagedReplacement, written and flushed before a lock), put in
// place under the lock, and its rename flushed once the lock is let go. A failure ends the
// program as a rewrite's does.
void CommitGameFile(StagedReplacement& staged);
void FlushGameFileRename(StagedReplacement& staged);
