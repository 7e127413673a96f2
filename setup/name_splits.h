#pragma once
// The ways a drop file's name line becomes a first and a last name.

#include <string_view>

#include "base/bounded_string.h"

using NameText = BoundedString<30>;

// The characters before the first blank are the first name; every later character that is
// no blank, in order, is the last name ("MARY ANN SMITH" gives MARY and ANNSMITH).
void SplitNameJoined(std::string_view line, NameText& first, NameText& last);
// The characters before the first blank are the first name; everything after that blank,
// unchanged, is the last name. A line without a blank is all first name.
void SplitNamePlain(std::string_view line, NameText& first, NameText& last);
// A name of one word (an alias, often) is the last name alone, with no first name: the
// pilot is that word and the game addresses him by it. Longer names split as
// SplitNameJoined.
void SplitNameOneWordAsLast(std::string_view line, NameText& first, NameText& last);
