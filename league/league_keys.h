#pragma once
// A board's key pair for signing its league packets. The secret key stays in a file of the
// board's own (mode 0600, never shown, never sent); the public key is what the coordinator
// and a member exchange.

#include <optional>
#include <string>

#include "league/league_packet.h"

// Makes a new key pair and writes it to a new file (an existing file is never replaced).
// Gives the public key in hexadecimal, or nothing with the reason in `error`.
std::optional<std::string> MakeKeyFile(const std::string& path, std::string& error);

// The secret key from its file: refused when others than its owner may read the file.
std::optional<SecretKey> ReadSecretKey(const std::string& path, std::string& error);

PublicKey PublicKeyOf(const SecretKey& key);
// A new key pair in memory (the secret key holds its public half).
SecretKey NewSecretKey();
// The key pair a 32-byte seed gives, always the same: for tests and fuzzing.
SecretKey SecretKeyFromSeed(const std::array<std::uint8_t, 32>& seed);
