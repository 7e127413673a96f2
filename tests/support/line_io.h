#pragma once
// The door's side of a host line in unit tests, used as the machine uses it: it is told to
// look when its descriptor is readable, and it flushes before it waits.

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include <cstdint>
#include <string>

#include "door/platform/lines/host_line.h"

enum class Pair { Unix, Tcp };

// Two connected stream sockets: [0] goes to the door's line, [1] is the caller's end. A TCP
// socket that is full takes part of a write, as a caller's real connection does; a small
// buffer size makes a few writes fill the connection.
inline std::array<int, 2> ConnectedPair(Pair kind, int bufferBytes = 0) {
  std::array<int, 2> fds{-1, -1};
  const auto shrink = [bufferBytes](int fd, int option) {
    if (fd >= 0 && bufferBytes > 0) setsockopt(fd, SOL_SOCKET, option, &bufferBytes, sizeof bufferBytes);
  };
  if (kind == Pair::Unix) {
    socketpair(AF_UNIX, SOCK_STREAM, 0, fds.data());
  } else {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    bind(listener, reinterpret_cast<sockaddr*>(&address), size);
    listen(listener, 1);
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    fds[1] = socket(AF_INET, SOCK_STREAM, 0);
    shrink(fds[1], SO_RCVBUF);  // before the connection, so the window is set from it
    connect(fds[1], reinterpret_cast<sockaddr*>(&address), size);
    fds[0] = accept(listener, nullptr, nullptr);
    close(listener);
  }
  shrink(fds[0], SO_SNDBUF);
  shrink(fds[1], SO_RCVBUF);
  return fds;
}

inline bool WaitReadable(int fd, int milliseconds) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, milliseconds) > 0;
}

// Up to count bytes from the caller's end, exactly as the door put them on the wire; fewer
// only if the rest does not come within patienceMs of the last.
inline std::string PeerReads(int fd, std::size_t count, int patienceMs) {
  std::string got;
  char buffer[4096];
  while (got.size() < count && WaitReadable(fd, patienceMs)) {
    const ssize_t n = recv(fd, buffer, std::min(sizeof buffer, count - got.size()), 0);
    if (n <= 0) break;
    got.append(buffer, static_cast<std::size_t>(n));
  }
  return got;
}

// Everything the line gives now; the caller's bytes were written before, so on a
// socketpair they are already at the door's end.
inline std::string DoorTakes(HostLine& line) {
  std::string got;
  std::uint8_t buffer[512];
  for (int round = 0; round < 10000; ++round) {
    line.SetQuiet(false);  // as the idle wait says when the descriptor is readable
    const std::size_t n = line.Receive(buffer, sizeof buffer);
    got.append(reinterpret_cast<const char*>(buffer), n);
    if (n == 0 && !line.HoldsInput() && !WaitReadable(line.Descriptor(), 0)) break;
  }
  return got;
}

inline void DoorSends(HostLine& line, const std::string& bytes) {
  line.Send(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  line.Flush();  // as the machine does before it waits
}
