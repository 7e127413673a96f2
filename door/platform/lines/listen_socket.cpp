#include "door/platform/lines/listen_socket.h"

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "door/platform/clock.h"
#include "door/platform/lines/network_address.h"
#include "door/platform/process.h"
#include "door/platform/lines/telnet_line.h"

namespace {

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
int OpenListener(const NetworkAddress& address, const std::string& argument, std::string& error) {
  addrinfo* found = LookUpNetworkAddress(address, true, error);
  if (found == nullptr) return -1;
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

// Waits for one caller as long as it takes, acting on termination signals meanwhile (a
// signal ends the wait at once). The node's monitors are served while it waits, as every
// idle wait serves them: the sysop may list and watch a waiting node.
int AcceptCaller(int listener, std::string& error) {
  for (;;) {
    ActOnPendingSignals();
    if (!IdleWaitFor(listener, LongestIdleWaitMs)) continue;
    const int caller = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (caller >= 0) return caller;
    if (!CallerMayStillCome(errno)) {
      error = std::string("cannot take a caller: ") + std::strerror(errno);
      return -1;
    }
  }
}

}  // namespace

LineCheck CheckListenLineFrom(const std::string& argument) {
  NetworkAddress address;
  std::string error;
  if (!ReadNetworkAddress(argument, " (0.0.0.0 or [::] listen on every address)", address, error)) {
    return {LineReadiness::Fault, error};
  }
  const OwnedDescriptor listener{OpenListener(address, argument, error)};
  if (listener.Fd < 0) return {LineReadiness::Fault, error};
  return {LineReadiness::Ready, "waits for one telnet caller on " + argument};
}

std::unique_ptr<HostLine> MakeListenLineFrom(const std::string& argument, std::string& error) {
  NetworkAddress address;
  if (!ReadNetworkAddress(argument, " (0.0.0.0 or [::] listen on every address)", address, error)) {
    return nullptr;
  }
  OwnedDescriptor listener{OpenListener(address, argument, error)};
  if (listener.Fd < 0) return nullptr;
  // Shown at once: the sysop must see where to call while the node waits.
  SysopNotice("Waiting for a telnet caller on " + argument);
  const int caller = AcceptCaller(listener.Fd, error);
  if (caller < 0) return nullptr;
  close(listener.Release());  // one caller only: nobody else may queue up meanwhile
  return MakeTelnetLine(caller);
}
