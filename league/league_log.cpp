#include "league/league_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "door/platform/files.h"
#include "league/league_clock.h"

namespace {

std::string Stamped(std::string_view line) { return UtcText(LeagueNowUtc()) + " " + std::string(line) + "\n"; }

}  // namespace

void LeagueReport(std::string_view line) {
  std::fputs(Stamped(line).c_str(), stderr);
  LeagueLog(line);
}

// Appended with one write, so lines of two commands never mix.
void LeagueLog(std::string_view line) {
  const std::string text = Stamped(line);
  std::error_code ignored;
  std::filesystem::create_directories(HostPath("league"), ignored);
  const int fd = ::open(HostPath(LeagueLogFile).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) return;
  const ssize_t written = ::write(fd, text.data(), text.size());
  (void)written;
  ::close(fd);
}
