/*
 * Cuts a name line at its first blank and overwrites both output texts, which the line must not
 * view into: one is written before the line is read again.
 */
#include "setup/name_splits.h"

void SplitNameJoined(std::string_view line, NameText& first, NameText& last) {
  const std::size_t blank = line.find(' ');
  first = line.substr(0, blank);
  // Cleared before the return, so a one-word line leaves no earlier last name behind.
  last.Clear();
  if (blank == std::string_view::npos) return;
  for (char c : line.substr(blank + 1)) {
    if (c != ' ') last.Append(c);
  }
}

void SplitNamePlain(std::string_view line, NameText& first, NameText& last) {
  const std::size_t blank = line.find(' ');
  first = line.substr(0, blank);
  last = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
}

void SplitNameOneWordAsLast(std::string_view line, NameText& first, NameText& last) {
  if (line.find(' ') != std::string_view::npos) {
    SplitNameJoined(line, first, last);
    return;
  }
  first.Clear();
  last = line;
}
