#pragma once
// An FTN node address, zone:net/node, as the league's settings and packets carry it. Points
// are refused: a league member is a node of its own, with its own session with the hub.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct FtnAddress {
  std::uint16_t Zone = 0, Net = 0, Node = 0;
  friend bool operator==(const FtnAddress&, const FtnAddress&) = default;
};

// "21:1/100"; nothing for anything else (a point, a domain, a missing part, a number out of
// 16 bits, zone or net 0).
std::optional<FtnAddress> ParseFtnAddress(std::string_view text);
std::string FtnAddressText(const FtnAddress& address);
