#pragma once
// The columns of the rankings' lists: a text filled out to its column, or set to its right.

#include <cstddef>
#include <string>

inline std::string Padded(std::string text, std::size_t width, char fill) {
  if (text.size() < width) text.append(width - text.size(), fill);
  return text;
}

inline std::string RightAligned(const std::string& text, std::size_t width) {
  return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}
