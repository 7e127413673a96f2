#pragma once
// A text of at most N 8-bit characters (code page 437) with its own length.
// Storing a longer text keeps its first N characters, as every text field,
// file line and message of the door does. Only the first Length() characters are ever
// set: a text is made on the door's hot path (a character shown), so nothing is zero-filled.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

template <std::size_t N>
class BoundedString {
  static_assert(N >= 1 && N <= 255, "a BoundedString holds at most 255 characters");

 public:
  static constexpr std::size_t Capacity = N;

  constexpr BoundedString() = default;
  constexpr BoundedString(std::string_view text) { Assign(text); }  // NOLINT: texts convert freely
  constexpr BoundedString(const char* text) : BoundedString(std::string_view(text)) {}
  BoundedString(const std::string& text) : BoundedString(std::string_view(text)) {}
  template <std::size_t M>
  constexpr BoundedString(const BoundedString<M>& other) : BoundedString(other.View()) {}

  constexpr void Assign(std::string_view text) {
    length_ = static_cast<std::uint8_t>(std::min(text.size(), N));
    std::copy_n(text.data(), length_, chars_.data());
  }
  // Appends what still fits; the rest is cut.
  constexpr void Append(std::string_view text) {
    const std::size_t room = N - length_;
    const std::size_t take = std::min(room, text.size());
    std::copy_n(text.data(), take, chars_.data() + length_);
    length_ = static_cast<std::uint8_t>(length_ + take);
  }
  constexpr void Append(char c) { Append(std::string_view(&c, 1)); }
  constexpr void PopBack() {
    if (length_ > 0) --length_;
  }
  constexpr void Clear() { length_ = 0; }

  constexpr std::size_t Length() const { return length_; }
  constexpr bool Empty() const { return length_ == 0; }
  constexpr bool Full() const { return length_ == N; }
  constexpr std::string_view View() const { return {chars_.data(), length_}; }
  std::string Str() const { return std::string(View()); }
  constexpr char operator[](std::size_t i) const { return chars_[i]; }
  constexpr char& operator[](std::size_t i) { return chars_[i]; }

  constexpr operator std::string_view() const { return View(); }  // NOLINT

  friend constexpr bool operator==(const BoundedString& a, const BoundedString& b) {
    return a.View() == b.View();
  }
  friend constexpr bool operator==(const BoundedString& a, std::string_view b) { return a.View() == b; }

 private:
  std::array<char, N> chars_;  // beyond length_: never read
  std::uint8_t length_ = 0;
};

using Text255 = BoundedString<255>;
