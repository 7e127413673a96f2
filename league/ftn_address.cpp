/*
 * Splits zone:net/node text at its first colon and first slash into three 16-bit numbers, and
 * joins such numbers back into text.
 */
#include "league/ftn_address.h"

#include <charconv>

namespace {

// Decimal digits only, the whole text, at most 65535.
std::optional<std::uint16_t> Part(std::string_view text) {
  // Five digits reach 99999 at most, so the value fits before the 65535 check; "00021" passes as
  // 21, "000021" does not.
  if (text.empty() || text.size() > 5) return std::nullopt;
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

}  // namespace

std::optional<FtnAddress> ParseFtnAddress(std::string_view text) {
  const std::size_t colon = text.find(':');
  const std::size_t slash = text.find('/');
  // A slash before the colon would make the net's length below wrap round.
  if (colon == std::string_view::npos || slash == std::string_view::npos || slash < colon) return std::nullopt;
  const auto zone = Part(text.substr(0, colon));
  const auto net = Part(text.substr(colon + 1, slash - colon - 1));
  // The node takes all the rest, so "21:1/100.5" fails at the point.
  const auto node = Part(text.substr(slash + 1));
  if (!zone || !net || !node || *zone == 0 || *net == 0) return std::nullopt;
  return FtnAddress{*zone, *net, *node};
}

std::string FtnAddressText(const FtnAddress& address) {
  return std::to_string(address.Zone) + ":" + std::to_string(address.Net) + "/" + std::to_string(address.Node);
}
