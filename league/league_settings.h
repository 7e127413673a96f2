#pragma once
// LEAGUE.CFG in the game directory: the league this board plays in, as its sysop and the
// league's coordinator set it. Without the file there is no league and nothing of it runs.
// One keyword a line (any case), its value the rest of the line with its case kept; a line
// whose first or second character is ";" is a comment. An unknown keyword or a bad value
// is an error that names its line.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "league/ftn_address.h"

constexpr const char* LeagueSettingsFile = "LEAGUE.CFG";

using PublicKey = std::array<std::uint8_t, 32>;

// A board of the league as the hub's copy lists it.
struct LeagueMember {
  FtnAddress Address;
  int Number = 0;  // 1 to 255, given by the coordinator
  std::string Name;
  PublicKey Key{};
};

// A board's name as players see it: printable, at most this long.
constexpr std::size_t LongestBoardName = 20;

struct LeagueSettings {
  int League = 0;  // 1 to 65535
  FtnAddress Address;
  int Number = 0;
  std::string Name;
  FtnAddress Hub;
  std::optional<PublicKey> HubKey;  // a member's copy must have it
  std::string Outbound;  // the mailer's outbound for its default zone (the board's own)
  std::string Inbound;   // the mailer's secure inbound
  std::string SecretKey;  // the file with this board's secret key
  // The hub's season in force; on a member, the season it starts in until the hub's
  // rankings bring a later one.
  std::uint32_t Season = 1;
  int StaleDays = 7, DropDays = 30;
  int BusyWaitSeconds = 60;  // how long an export waits for a mailer that holds the hub
  std::vector<LeagueMember> Members;  // the hub's copy: every board but the hub's own

  bool IsHub() const { return Address == Hub; }
};

// Reads the settings; on an error, nothing and the reason ("LEAGUE.CFG line 4: ...").
struct LeagueSettingsRead {
  std::optional<LeagueSettings> Settings;
  std::string Error;
};
LeagueSettingsRead ReadLeagueSettings(std::string_view path = LeagueSettingsFile);
LeagueSettingsRead LeagueSettingsFromText(std::string_view text, std::string_view fileName = LeagueSettingsFile);

// Whether this game directory has a league at all (the file is there, good or bad).
bool LeagueConfigured();

// The member the hub's copy lists under that address or number; null when none.
const LeagueMember* MemberAt(const LeagueSettings& settings, const FtnAddress& address);
const LeagueMember* MemberNumbered(const LeagueSettings& settings, int number);

// A name (of a board or a pilot) is printable: no control byte, which would reach another
// board's callers and web pages as part of a sequence.
bool PrintableText(std::string_view text);

// 64 hexadecimal digits as a public key.
std::optional<PublicKey> PublicKeyFromHex(std::string_view hex);
std::string HexText(const std::uint8_t* bytes, std::size_t size);
