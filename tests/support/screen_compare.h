#pragma once
// The caller's screen against the sysop's, cell by cell, as the PC shows a cell: "the sysop
// sees what the caller sees".

#include <string>

#include "tests/support/pty_terminal.h"

// A cell's colours as the PC has them: bright foregrounds are bold on an ANSI terminal and
// colours 8-15 on the door's own, and the terminal's default colours are light grey on black.
struct PcCell {
  std::string Text;
  int Foreground, Background;
  bool operator==(const PcCell&) const = default;
};
// A blank shows no foreground at all, so only its background counts.
inline PcCell AsPc(const TerminalCell& cell) {
  int foreground = cell.Foreground < 0 ? 7 : cell.Foreground;
  if (cell.Bold && foreground < 8) foreground += 8;
  if (cell.Text == " ") foreground = 0;
  return {cell.Text, foreground, cell.Background < 0 ? 0 : cell.Background};
}

// The first row and column where the two screens differ, or "" when the rows are the same.
inline std::string Difference(const PtyTerminal& caller, const PtyTerminal& local, int rows) {
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < 80; ++column) {
      const PcCell seen = AsPc(caller.Cell(row, column));
      const PcCell shown = AsPc(local.Cell(row, column));
      if (seen == shown) continue;
      return "row " + std::to_string(row) + " column " + std::to_string(column) + ": caller \"" +
             seen.Text + "\" " + std::to_string(seen.Foreground) + "/" +
             std::to_string(seen.Background) + ", local \"" + shown.Text + "\" " +
             std::to_string(shown.Foreground) + "/" + std::to_string(shown.Background);
    }
  }
  return "";
}
