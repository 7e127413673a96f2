#pragma once
// The characters that end an escape sequence of the local ANSI terminal, case counting:
// Ctrl-N closes a music sequence. The local screen reads sequences by them, and so does the
// caller's character-set filter, which must end a sequence exactly where the screen does.

#include <array>
#include <string_view>

inline constexpr std::string_view AnsiFinalCharacters = "\x0e" "ABCDHJKfkmsu";

// A table, since every character of every sequence is looked up.
inline constexpr std::array<bool, 256> AnsiFinalTable = [] {
  std::array<bool, 256> table{};
  for (const char c : AnsiFinalCharacters) table[static_cast<unsigned char>(c)] = true;
  return table;
}();

constexpr bool IsAnsiFinal(unsigned char c) { return AnsiFinalTable[c]; }
