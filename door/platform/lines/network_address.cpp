/*
 * Splits HOST:PORT text, resolves it with getaddrinfo, and turns a connected socket's peer back
 * into the same form. The split sets Numeric for a bracketed host, and the lookup passes that on
 * as AI_NUMERICHOST, so such a host never becomes a name query. Split and lookup leave their
 * reason in error; the peer query just gives an empty string.
 */
#include "door/platform/lines/network_address.h"

#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <system_error>

namespace {

bool ReadPort(const std::string& text, std::string& error) {
  int port = 0;
  const char* end = text.data() + text.size();
  const auto [stop, problem] = std::from_chars(text.data(), end, port);
  // from_chars skips no blanks and stop must reach the end, so " 23" and "23x" both fail; "70000"
  // parses and falls to the range test.
  if (text.empty() || problem != std::errc() || stop != end || port < 1 || port > 65535) {
    error = "port \"" + text + "\" is not a number from 1 to 65535";
    return false;
  }
  return true;
}

}  // namespace

// An IPv6 address goes in brackets: its own colons would leave the port unclear.
bool ReadNetworkAddress(const std::string& argument, std::string_view emptyHostHint,
                        NetworkAddress& address, std::string& error) {
  const std::string notAddress = "\"" + argument + "\" is not HOST:PORT";
  std::size_t colon = 0;
  if (!argument.empty() && argument.front() == '[') {
    const std::size_t close = argument.find(']');
    // Without a ']' colon becomes npos, which the size test catches before argument[colon] is
    // read. For "[::1]:2323" close is 4 and colon 5.
    colon = close == std::string::npos ? close : close + 1;
    if (colon >= argument.size() || argument[colon] != ':') {
      error = notAddress + " ([IPv6]:PORT for an IPv6 address)";
      return false;
    }
    address.Host = argument.substr(1, close - 1);
    address.Numeric = true;
  } else {
    colon = argument.find(':');
    if (colon == std::string::npos) {
      error = notAddress;
      return false;
    }
    address.Host = argument.substr(0, colon);
    // Looked for before the empty host is refused, so "::1" gets the advice about brackets and not
    // the hint for a missing host.
    if (argument.find(':', colon + 1) != std::string::npos) {
      error = "\"" + argument + "\": an IPv6 address goes in brackets, [IPv6]:PORT";
      return false;
    }
  }
  if (address.Host.empty()) {
    error = notAddress + std::string(emptyHostHint);
    return false;
  }
  address.Port = argument.substr(colon + 1);
  return ReadPort(address.Port, error);
}

addrinfo* LookUpNetworkAddress(const NetworkAddress& address, bool passive, std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = (passive ? AI_PASSIVE : 0) | AI_NUMERICSERV | (address.Numeric ? AI_NUMERICHOST : 0);
  addrinfo* found = nullptr;
  const int lookup = getaddrinfo(address.Host.c_str(), address.Port.c_str(), &hints, &found);
  if (lookup != 0) {
    error = "cannot find the address " + address.Host + ": " + gai_strerror(lookup);
    return nullptr;
  }
  return found;
}

std::string PeerAddress(int fd) {
  sockaddr_storage peer{};
  socklen_t size = sizeof peer;
  if (fd < 0 || getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0) return {};
  if (peer.ss_family != AF_INET && peer.ss_family != AF_INET6) return {};
  char host[NI_MAXHOST];
  char port[NI_MAXSERV];
  if (getnameinfo(reinterpret_cast<const sockaddr*>(&peer), size, host, sizeof host, port, sizeof port,
                  NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
    return {};
  }
  return peer.ss_family == AF_INET6 ? "[" + std::string(host) + "]:" + port : std::string(host) + ":" + port;
}

OwnedDescriptor::~OwnedDescriptor() {
  // Release leaves -1 behind, so a descriptor handed on to another owner is not closed here.
  if (Fd >= 0) close(Fd);
}
