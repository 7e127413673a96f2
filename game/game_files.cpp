/*
 * Wraps the text-file and replacement calls so that their callers need no error handling: each
 * result goes to RunError when it is not DosOk, and a function that returns has succeeded. Reading
 * follows the order open, lines or numbers, close, on one TextFile that the caller owns.
 */
#include "game/game_files.h"

#include "door/platform/process.h"

namespace {

// Names the file by the path stored in it, and by the caller's name when that path is still empty.
// Reads and closes pass no name, as they work on a file already opened.
void Check(DosError result, const TextFile& file, std::string_view name) {
  if (result != DosOk) RunError(result, file.Path.empty() ? name : std::string_view(file.Path));
}

}  // namespace

void OpenGameFileForReading(TextFile& file, std::string_view name) {
  Check(TextOpenRead(file, name), file, name);
}

std::string ReadGameLine(TextFile& file) {
  std::string line;
  Check(TextReadLine(file, line), file, {});
  // Cuts the line in memory; the file keeps its full length.
  if (line.size() > 255) line.resize(255);
  return line;
}

std::int32_t ReadGameNumberLine(TextFile& file, std::int32_t minimum, std::int32_t maximum) {
  std::int32_t number = 0;
  Check(TextReadNumberLine(file, number, minimum, maximum), file, {});
  return number;
}

void CloseGameFile(TextFile& file) { Check(TextClose(file), file, {}); }

void RewriteGameFile(std::string_view name, const std::vector<std::string>& lines) {
  TextFile file;
  Check(TextRewrite(file, name), file, name);
  TextWrite(file, GameFileText(lines));
  Check(TextClose(file), file, name);
}

std::string GameFileText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

void RewriteGameFiles(const std::vector<FileReplacement>& files, StagedReplacement* lastRename) {
  std::string failed;
  const DosError result = ReplaceFilesTogether(files, failed, lastRename);
  if (result != DosOk) RunError(result, failed);
}

void CommitGameFile(StagedReplacement& staged) {
  if (const DosError result = CommitReplacement(staged); result != DosOk) RunError(result, staged.Path);
}

void FlushGameFileRename(StagedReplacement& staged) {
  if (const DosError result = FlushRename(staged); result != DosOk) RunError(result, staged.Path);
}
