/*
 * Reads the league's settings from text, one keyword and its value to a line, and offers lookups
 * among the members. LeagueSettingsFromText finds each line's word in the Keywords table and calls
 * its function, which stores the value or gives an error text; the first error ends the reading.
 * Missing runs last and checks what a single line can't show: absent lines and values that clash
 * with each other. The result holds either the settings or an error naming the file.
 */
#include "league/league_settings.h"

#include <charconv>
#include <filesystem>
#include <utility>

#include "base/ascii_case.h"
#include "door/platform/files.h"

namespace {

// Drops blanks and tabs at both ends. The result is a view of the same characters, so the text
// behind it must stay alive.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The first word of a text and what follows it, blanks between them dropped.
std::pair<std::string_view, std::string_view> SplitWord(std::string_view text) {
  text = Trimmed(text);
  const std::size_t end = text.find_first_of(" \t");
  if (end == std::string_view::npos) return {text, {}};
  return {text.substr(0, end), Trimmed(text.substr(end))};
}

// The whole text must be the number: from_chars skips no leading blanks and stops at the first
// other character, so "12x" fails the test of `end`. A number too large for a long comes back as
// an error.
std::optional<long> WholeNumber(std::string_view text, long minimum, long maximum) {
  long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value < minimum || value > maximum) return std::nullopt;
  return value;
}

std::optional<std::string> BoardName(std::string_view text) {
  if (text.empty() || text.size() > LongestBoardName || !PrintableText(text)) return std::nullopt;
  return std::string(text);
}

// What a keyword does with its value: the error's text, empty when the value is good.
using Apply = std::string (*)(LeagueSettings&, std::string_view);

// The cast doesn't check anything, so the limits given in the Keywords table must fit the type of
// the field they are stored in.
std::string Number(std::string_view value, long minimum, long maximum, auto& into) {
  const auto number = WholeNumber(value, minimum, maximum);
  if (!number) return "takes a whole number " + std::to_string(minimum) + " to " + std::to_string(maximum);
  into = static_cast<std::remove_reference_t<decltype(into)>>(*number);
  return {};
}

std::string Address(std::string_view value, FtnAddress& into) {
  const auto address = ParseFtnAddress(value);
  if (!address) return "takes an address zone:net/node (no point)";
  into = *address;
  return {};
}

std::string Path(std::string_view value, std::string& into) {
  if (value.empty()) return "takes a path";
  into = value;
  return {};
}

// Takes three words off the front and leaves the rest as the name: in "1:2/3 5 KEY Starbase Two"
// the name is "Starbase Two", its blank kept. The number ends at 255 because packets carry it in
// one byte.
std::string Member(LeagueSettings& settings, std::string_view value) {
  const auto [addressText, afterAddress] = SplitWord(value);
  const auto [numberText, afterNumber] = SplitWord(afterAddress);
  const auto [keyText, nameText] = SplitWord(afterNumber);
  LeagueMember member;
  const auto address = ParseFtnAddress(addressText);
  const auto number = WholeNumber(numberText, 1, 255);
  const auto key = PublicKeyFromHex(keyText);
  const auto name = BoardName(nameText);
  if (!address || !number || !key || !name) {
    return "takes the member's address, number (1 to 255), public key (64 hexadecimal digits) and board name "
           "(printable, at most " + std::to_string(LongestBoardName) + " characters)";
  }
  // Compares with the members read so far. The board's own address and number may stand on a later
  // line, so Missing compares those at the end.
  for (const LeagueMember& other : settings.Members) {
    if (other.Address == *address || other.Number == *number) return "repeats the address or number of another member";
  }
  settings.Members.push_back({*address, static_cast<int>(*number), *name, *key});
  return {};
}

// Set is a plain function pointer, so the lambdas in the table can't capture anything and work on
// the settings passed to them.
struct Keyword {
  std::string_view Word;
  Apply Set;
  bool Repeats = false;  // may stand on several lines
};

// An entry's index here is also its index in the `seen` array. A new keyword that must be present
// needs its word in the list in Missing as well; otherwise leaving it out goes unreported.
constexpr Keyword Keywords[] = {
    {"LEAGUE", [](LeagueSettings& s, std::string_view v) { return Number(v, 1, 65535, s.League); }},
    {"ADDRESS", [](LeagueSettings& s, std::string_view v) { return Address(v, s.Address); }},
    {"NUMBER", [](LeagueSettings& s, std::string_view v) { return Number(v, 1, 255, s.Number); }},
    {"NAME",
     [](LeagueSettings& s, std::string_view v) -> std::string {
       const auto name = BoardName(v);
       if (!name) return "takes the board's name, printable, at most " + std::to_string(LongestBoardName) + " characters";
       s.Name = *name;
       return {};
     }},
    {"HUB", [](LeagueSettings& s, std::string_view v) { return Address(v, s.Hub); }},
    {"HUBKEY",
     [](LeagueSettings& s, std::string_view v) -> std::string {
       s.HubKey = PublicKeyFromHex(v);
       return s.HubKey ? "" : "takes the hub's public key, 64 hexadecimal digits";
     }},
    {"OUTBOUND", [](LeagueSettings& s, std::string_view v) { return Path(v, s.Outbound); }},
    {"INBOUND", [](LeagueSettings& s, std::string_view v) { return Path(v, s.Inbound); }},
    {"SECRETKEY", [](LeagueSettings& s, std::string_view v) { return Path(v, s.SecretKey); }},
    {"SEASON", [](LeagueSettings& s, std::string_view v) { return Number(v, 1, 999999, s.Season); }},
    {"STALE", [](LeagueSettings& s, std::string_view v) { return Number(v, 1, 3650, s.StaleDays); }},
    {"DROP", [](LeagueSettings& s, std::string_view v) { return Number(v, 1, 3650, s.DropDays); }},
    {"BUSYWAIT", [](LeagueSettings& s, std::string_view v) { return Number(v, 0, 3600, s.BusyWaitSeconds); }},
    {"MEMBER", Member, true},
};
constexpr std::size_t KeywordCount = sizeof Keywords / sizeof Keywords[0];

// Gives the first fault found, or an empty text. HUBKEY isn't in the list of words because the hub
// itself needs none; the test below asks it of members.
std::string Missing(const LeagueSettings& s, const bool (&seen)[KeywordCount]) {
  for (std::string_view word : {"LEAGUE", "ADDRESS", "NUMBER", "NAME", "HUB", "OUTBOUND", "INBOUND", "SECRETKEY"}) {
    for (std::size_t i = 0; i < KeywordCount; ++i) {
      if (Keywords[i].Word == word && !seen[i]) return "no " + std::string(word) + " line";
    }
  }
  if (!s.IsHub() && !s.HubKey) return "no HUBKEY line: a member needs the hub's public key";
  // Equal limits are allowed; a board is then dropped at the moment it would have become stale.
  if (s.DropDays < s.StaleDays) return "DROP is shorter than STALE";
  for (const LeagueMember& member : s.Members) {
    if (member.Address == s.Address || member.Number == s.Number) {
      return "a MEMBER line repeats this board's own address or number (the hub's board is no MEMBER line)";
    }
  }
  return {};
}

}  // namespace

// Refuses bytes below 32 and 127, and lets 128 and up pass, as the accented letters and line
// characters of DOS code pages need. Without the unsigned cast those would be negative where char
// is signed, and refused.
bool PrintableText(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) return false;
  }
  return true;
}

// Each pair of digits gives one byte, high digit first, in either case: "0a" and "0A" are both 10.
std::optional<PublicKey> PublicKeyFromHex(std::string_view hex) {
  PublicKey key{};
  if (hex.size() != key.size() * 2) return std::nullopt;
  for (std::size_t i = 0; i < key.size(); ++i) {
    unsigned byte = 0;
    const char* first = hex.data() + 2 * i;
    const auto [end, error] = std::from_chars(first, first + 2, byte, 16);
    // In "0g" the first digit converts without an error, and only the position of `end` shows that
    // the second did not.
    if (error != std::errc() || end != first + 2) return std::nullopt;
    key[i] = static_cast<std::uint8_t>(byte);
  }
  return key;
}

// Lower-case digits, high half first: the byte 0xAF becomes "af", which PublicKeyFromHex reads
// back.
std::string HexText(const std::uint8_t* bytes, std::size_t size) {
  static constexpr char Digits[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < size; ++i) {
    text += Digits[bytes[i] >> 4];
    text += Digits[bytes[i] & 15];
  }
  return text;
}

LeagueSettingsRead LeagueSettingsFromText(std::string_view text, std::string_view fileName) {
  LeagueSettings settings;
  bool seen[KeywordCount] = {};
  int lineNumber = 0;
  // Takes lineNumber by reference, so the message names the line being read when it is called.
  const auto failure = [&](const std::string& why) {
    return LeagueSettingsRead{std::nullopt, std::string(fileName) + " line " + std::to_string(lineNumber) + ": " + why};
  };
  while (!text.empty()) {
    ++lineNumber;
    const std::size_t end = text.find('\n');
    // On a last line without a line feed, `end` is npos: substr then takes all that is left, and
    // the text becomes empty, which ends the loop.
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A semicolon in the first or second column makes the line a comment; further on it belongs to
    // the value.
    if (line.substr(0, 2).find(';') != std::string_view::npos || Trimmed(line).empty()) continue;
    const auto [word, value] = SplitWord(line);
    std::size_t index = 0;
    while (index < KeywordCount && !SameIgnoringCase(Keywords[index].Word, word)) ++index;
    if (index == KeywordCount) return failure("unknown keyword " + std::string(word));
    if (seen[index] && !Keywords[index].Repeats) return failure(std::string(Keywords[index].Word) + " is given twice");
    // Missing relies on this mark to tell a line that was given from a field still at its default.
    seen[index] = true;
    const std::string error = Keywords[index].Set(settings, value);
    if (!error.empty()) return failure(std::string(Keywords[index].Word) + " " + error);
  }
  if (const std::string missing = Missing(settings, seen); !missing.empty()) {
    return {std::nullopt, std::string(fileName) + ": " + missing};
  }
  return {settings, {}};
}

LeagueSettingsRead ReadLeagueSettings(std::string_view path) {
  TextFile file;
  if (TextOpenRead(file, path) != DosOk) return {std::nullopt, std::string(path) + " cannot be read"};
  const std::string text = std::move(file.Content);
  TextClose(file);
  return LeagueSettingsFromText(text, path);
}

// A file that is there but cannot be read still means a league: its fault is reported.
bool LeagueConfigured() {
  std::error_code ignored;
  return std::filesystem::exists(HostPath(LeagueSettingsFile), ignored);
}

// The pointer leads into settings.Members and lasts as long as that vector is unchanged. Member
// refuses repeated addresses, so settings read from a file have one match at most.
const LeagueMember* MemberAt(const LeagueSettings& settings, const FtnAddress& address) {
  for (const LeagueMember& member : settings.Members) {
    if (member.Address == address) return &member;
  }
  return nullptr;
}

// This board's own number gives null, as Missing refuses a MEMBER line that repeats it.
const LeagueMember* MemberNumbered(const LeagueSettings& settings, int number) {
  for (const LeagueMember& member : settings.Members) {
    if (member.Number == number) return &member;
  }
  return nullptr;
}
