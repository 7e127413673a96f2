#include "door/platform/lines/connect_socket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "door/platform/lines/network_address.h"
#include "door/platform/lines/socket_line.h"
#include "door/platform/process.h"

namespace {

// The BBS waits for the door before the door starts, so an answer comes at once; an address
// that stays silent this long is not going to answer.
constexpr int AnswerWaitMs = 10000;
// The longest one look for the answer lasts: termination signals are acted on between looks.
constexpr int SignalCheckMs = 250;

// Waits for a connection under way to be made or refused: 0, or the reason it failed.
int AwaitAnswer(int fd) {
  for (int waited = 0; waited < AnswerWaitMs; waited += SignalCheckMs) {
    ActOnPendingSignals();
    pollfd p{fd, POLLOUT, 0};
    if (poll(&p, 1, SignalCheckMs) <= 0) continue;
    int failure = 0;
    socklen_t size = sizeof failure;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &failure, &size) != 0) return errno;
    return failure;
  }
  return ETIMEDOUT;
}

// One address of the lookup, connected to: the descriptor, or -1 with the reason in failure.
// Made without waiting, so that the wait can watch the end signals; the socket line asks for
// no waiting on each call, so the connected socket is left as an inherited one would be.
int ConnectTo(const addrinfo& where, int& failure) {
  OwnedDescriptor caller{
      socket(where.ai_family, where.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, where.ai_protocol)};
  if (caller.Fd < 0) {
    failure = errno;
    return -1;
  }
  failure = connect(caller.Fd, where.ai_addr, where.ai_addrlen) == 0 ? 0 : errno;
  if (failure == EINPROGRESS) failure = AwaitAnswer(caller.Fd);
  if (failure != 0) return -1;
  fcntl(caller.Fd, F_SETFL, fcntl(caller.Fd, F_GETFL) & ~O_NONBLOCK);
  return caller.Release();
}

}  // namespace

LineCheck CheckConnectLineFrom(const std::string& argument) {
  NetworkAddress address;
  std::string error;
  if (!ReadNetworkAddress(argument, "", address, error)) return {LineReadiness::Fault, error};
  addrinfo* found = LookUpNetworkAddress(address, false, error);
  if (found == nullptr) return {LineReadiness::Fault, error};
  freeaddrinfo(found);
  return {LineReadiness::Ready, "connects to " + argument + " when the call starts (the BBS waits there then)"};
}

std::unique_ptr<HostLine> MakeConnectLineFrom(const std::string& argument, std::string& error) {
  NetworkAddress address;
  if (!ReadNetworkAddress(argument, "", address, error)) return nullptr;
  // Freed also when a termination signal ends the program during the wait.
  const std::unique_ptr<addrinfo, void (*)(addrinfo*)> found(
      LookUpNetworkAddress(address, false, error), freeaddrinfo);
  if (found == nullptr) return nullptr;
  int fd = -1;
  int failure = EADDRNOTAVAIL;
  for (const addrinfo* where = found.get(); where != nullptr && fd < 0; where = where->ai_next) {
    fd = ConnectTo(*where, failure);
  }
  if (fd < 0) {
    error = "cannot connect to " + argument + ": " + std::strerror(failure);
    return nullptr;
  }
  return MakeSocketLine(fd);
}
