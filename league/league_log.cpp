/*
 * Sends a note to the door's log as an event with fields, or, when LogFile() is empty, to the
 * league's own log as a time-stamped sentence. LeagueReport prints that sentence on standard error
 * before it logs.
 */
#include "league/league_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "door/platform/files.h"
#include "league/league_clock.h"

namespace {

std::string Stamped(std::string_view line) { return UtcText(LeagueNowUtc()) + " " + std::string(line) + "\n"; }

// Appended with one write, so lines of two commands never mix.
void AppendToLeagueLog(const std::string& text) {
  std::error_code ignored;
  std::filesystem::create_directories(HostPath("league"), ignored);
  // O_NOFOLLOW makes the open fail when the log itself is a symbolic link; a failed open drops the
  // note.
  const int fd = ::open(HostPath(LeagueLogFile).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return;
  const ssize_t written = ::write(fd, text.data(), text.size());
  (void)written;
  ::close(fd);
}

}  // namespace

void LeagueLog(const LeagueNote& note) {
  if (!LogFile().empty()) {
    WriteLog(note.Event, note.Fields);
  } else {
    AppendToLeagueLog(Stamped(note.Text));
  }
}

void LeagueReport(const LeagueNote& note) {
  std::fputs(Stamped(note.Text).c_str(), stderr);
  LeagueLog(note);
}
