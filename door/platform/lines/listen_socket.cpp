#include "door/platform/lines/listen_socket.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <system_error>
#include <utility>

#include "door/platform/process.h"
#include "door/platform/lines/telnet_line.h"

namespace {

// The longest the wait for a caller goes without looking at pending signals: a signal cuts
// the poll short, this covers one that came just before the poll began.
constexpr int SignalCheckMs = 250;

struct ListenAddress {
  std::string Host;
  std::string Port;
  bool Numeric = false;  // an address in brackets is never looked up as a name
};

// Closed when it goes out of scope, also when a signal ends the program during the wait.
struct OwnedDescriptor {
  int Fd = -1;
  ~OwnedDescriptor() {
    if (Fd >= 0) close(Fd);
  }
  int Release() { return std::exchange(Fd, -1); }
};

bool ReadPort(const std::string& text, std::string& error) {
  int port = 0;
  const char* end = text.data() + text.size();
  const auto [stop, problem] = std::from_chars(text.data(), end, port);
  if (text.empty() || problem != std::errc() || stop != end || port < 1 || port > 65535) {
    error = "port \"" + text + "\" is not a number from 1 to 65535";
    return false;
  }
  return true;
}

// HOST:PORT, where an IPv6 address goes in brackets: its own colons would leave the port
// unclear.
bool ReadAddress(const std::string& argument, ListenAddress& address, std::string& error) {
  const std::string notAddress = "\"" + argument + "\" is not HOST:PORT";
  std::size_t colon = 0;
  if (!argument.empty() && argument.front() == '[') {
    const std::size_t close = argument.find(']');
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
    if (argument.find(':', colon + 1) != std::string::npos) {
      error = "\"" + argument + "\": an IPv6 address goes in brackets, [IPv6]:PORT";
      return false;
    }
  }
  if (address.Host.empty()) {
    error = notAddress + " (0.0.0.0 or [::] listen on every address)";
    return false;
  }
  address.Port = argument.substr(colon + 1);
  return ReadPort(address.Port, error);
}

// One address of the lookup, listened on: the descriptor, or -1 with the reason in failure.
int ListenOn(const addrinfo& where, int& failure) {
  OwnedDescriptor listener{
      socket(where.ai_family, where.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, where.ai_protocol)};
  const int on = 1;
  if (listener.Fd < 0 ||
      setsockopt(listener.Fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      bind(listener.Fd, where.ai_addr, where.ai_addrlen) != 0 || listen(listener.Fd, 1) != 0) {
    failure = errno;
    return -1;
  }
  return listener.Release();
}

// The first address HOST:PORT stands for that can be listened on.
int OpenListener(const ListenAddress& address, const std::string& argument, std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV | (address.Numeric ? AI_NUMERICHOST : 0);
  addrinfo* found = nullptr;
  const int lookup = getaddrinfo(address.Host.c_str(), address.Port.c_str(), &hints, &found);
  if (lookup != 0) {
    error = "cannot find the address " + address.Host + ": " + gai_strerror(lookup);
    return -1;
  }
  int fd = -1;
  int failure = EADDRNOTAVAIL;
  for (const addrinfo* where = found; where != nullptr && fd < 0; where = where->ai_next) {
    fd = ListenOn(*where, failure);
  }
  freeaddrinfo(found);
  if (fd < 0) error = "cannot listen on " + argument + ": " + std::strerror(failure);
  return fd;
}

// Failures of accept that concern only the one connection that was on its way in.
bool CallerMayStillCome(int error) {
  switch (error) {
    case EINTR: case EAGAIN: case ECONNABORTED: case EPROTO: case ENETDOWN: case ENOPROTOOPT:
    case EHOSTDOWN: case ENONET: case EHOSTUNREACH: case EOPNOTSUPP: case ENETUNREACH:
      return true;
    default:
      return error == EWOULDBLOCK;
  }
}

// Waits for one caller as long as it takes, acting on termination signals meanwhile.
int AcceptCaller(int listener, std::string& error) {
  for (;;) {
    ActOnPendingSignals();
    pollfd p{listener, POLLIN, 0};
    if (poll(&p, 1, SignalCheckMs) <= 0) continue;
    const int caller = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (caller >= 0) return caller;
    if (!CallerMayStillCome(errno)) {
      error = std::string("cannot take a caller: ") + std::strerror(errno);
      return -1;
    }
  }
}

}  // namespace

std::unique_ptr<HostLine> MakeListenLineFrom(const std::string& argument, std::string& error) {
  ListenAddress address;
  if (!ReadAddress(argument, address, error)) return nullptr;
  OwnedDescriptor listener{OpenListener(address, argument, error)};
  if (listener.Fd < 0) return nullptr;
  // Shown at once: the sysop must see where to call while the node waits.
  SysopNotice("Waiting for a telnet caller on " + argument);
  const int caller = AcceptCaller(listener.Fd, error);
  if (caller < 0) return nullptr;
  close(listener.Release());  // one caller only: nobody else may queue up meanwhile
  return MakeTelnetLine(caller);
}
