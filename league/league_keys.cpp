/*
 * Makes, stores and reads the board's Ed25519 signing key through libsodium. MakeKeyFile writes
 * the pair as hex text into a new file and returns the public half, and ReadSecretKey takes the
 * secret half back from such a file. Buffers that held the secret are zeroed with sodium_memzero,
 * which the optimiser may not drop as it may a plain memset.
 */
#include "league/league_keys.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "door/platform/files.h"

namespace {

// Shared by writer and reader, so both agree on the word and its space.
constexpr std::string_view SecretWord = "SECRET ";

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    // A write may take only part of the text or be interrupted by a signal, so it goes on from
    // what is done.
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  // Success means the key has been flushed to disk, not just handed to the system.
  return ::fsync(fd) == 0;
}

}  // namespace

// A libsodium secret key carries its public key in its second half, so this is a copy and needs no
// sodium_init.
PublicKey PublicKeyOf(const SecretKey& key) {
  PublicKey pub{};
  crypto_sign_ed25519_sk_to_pk(pub.data(), key.data());
  return pub;
}

SecretKey NewSecretKey() {
  // A repeated call returns 1, so only a negative result is a failure.
  if (sodium_init() < 0) std::abort();
  PublicKey pub{};
  SecretKey secret{};
  crypto_sign_keypair(pub.data(), secret.data());
  return secret;
}

// The same seed gives the same pair each time, unlike NewSecretKey.
SecretKey SecretKeyFromSeed(const std::array<std::uint8_t, 32>& seed) {
  if (sodium_init() < 0) std::abort();
  PublicKey pub{};
  SecretKey secret{};
  crypto_sign_seed_keypair(pub.data(), secret.data(), seed.data());
  return secret;
}

std::optional<std::string> MakeKeyFile(const std::string& path, std::string& error) {
  // Tested here first so that a failure comes back as a message, where NewSecretKey would abort.
  if (sodium_init() < 0) {
    error = "libsodium cannot start";
    return std::nullopt;
  }
  SecretKey secret = NewSecretKey();
  const PublicKey pub = PublicKeyOf(secret);
  const std::string publicHex = HexText(pub.data(), pub.size());
  std::string text = "; The league's secret key of this board: keep it to yourself, never send it.\n";
  text += std::string(SecretWord) + HexText(secret.data(), secret.size()) + "\n";
  text += "PUBLIC " + publicHex + "\n";
  sodium_memzero(secret.data(), secret.size());
  // A new file only: a key pair already in use is never lost to a second run.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    error = path + (errno == EEXIST ? " is there already: a key pair is never replaced" : ": " + std::string(std::strerror(errno)));
    return std::nullopt;
  }
  const bool written = WriteAll(fd, text);
  // Zeroed before the result is looked at, so a failed write clears it too.
  sodium_memzero(text.data(), text.size());
  ::close(fd);
  // A half-written file has to go, or O_EXCL would refuse the next attempt at this path.
  if (!written) {
    ::unlink(path.c_str());
    error = path + " cannot be written";
    return std::nullopt;
  }
  return publicHex;
}

std::optional<SecretKey> ReadSecretKey(const std::string& path, std::string& error) {
  struct stat info {};
  const std::string host = HostPath(path);
  if (::stat(host.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
    error = "the secret key file " + path + " is not there (make one with --league-keygen=FILE)";
    return std::nullopt;
  }
  // The mask covers group and others: 0600 leaves 0 and passes, 0640 leaves 040 and is refused.
  if ((info.st_mode & 077) != 0) {
    error = "the secret key file " + path + " may be read by others than its owner: chmod 600 it";
    return std::nullopt;
  }
  TextFile file;
  if (TextOpenRead(file, host) != DosOk) {
    error = "the secret key file " + path + " cannot be read";
    return std::nullopt;
  }
  std::string text = std::move(file.Content);  // one copy of the secret, the one zeroed below
  TextClose(file);
  SecretKey key{};
  const std::size_t at = text.find(SecretWord);
  // The word must begin a line, so one in the middle of a line is not taken for the key.
  bool good = at != std::string::npos && (at == 0 || text[at - 1] == '\n');
  std::size_t got = 0;
  if (good) {
    const char* hex = text.data() + at + SecretWord.size();
    // Reads at most two digits per key byte, which stops before the line's end. A file that breaks
    // off early can still parse, 100 digits giving 50 bytes, so the length is compared as well.
    good = sodium_hex2bin(key.data(), key.size(), hex, std::min<std::size_t>(key.size() * 2, text.size() - at - SecretWord.size()),
                          nullptr, &got, nullptr) == 0 &&
           got == key.size();
  }
  // Done before the verdict, so both outcomes clear the text.
  sodium_memzero(text.data(), text.size());
  if (!good) {
    error = "the secret key file " + path + " holds no secret key";
    return std::nullopt;
  }
  return key;
}
