/*
 * Makes loopback addresses and the TCP sockets that probe, call or wait on them. Addresses travel
 * in host order and turn into network order only where a socket structure is filled. A probe gives
 * up its socket before returning, while WaitingPort keeps its own bound and listening until Close.
 */
#include "tests/support/loopback_port.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <thread>

in_addr_t OwnLoopbackAddress() {
  // A process id is below 2^22, so the second byte runs from 128 to 191: unique among the
  // processes alive, and never 127.0.0.1 nor the broadcast address.
  const auto pid = static_cast<in_addr_t>(getpid());
  // Process id 70000 is 0x11170: the bits above the low 16 give 128 | 1 = 129, the low 16 give 17
  // and 112, so the address is 127.129.17.112.
  return (in_addr_t{127} << 24) | ((128 | ((pid >> 16) & 0x3F)) << 16) | (pid & 0xFFFF);
}

std::string OwnLoopbackHost() {
  char text[INET_ADDRSTRLEN] = {};
  const in_addr address{htonl(OwnLoopbackAddress())};
  inet_ntop(AF_INET, &address, text, sizeof text);
  return text;
}

sockaddr_in LoopbackAddress(int port, in_addr_t host) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(host);
  return address;
}

int FreeLoopbackPort(in_addr_t host) {
  const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Port 0 lets bind choose a free port; getsockname then tells which one it was.
  sockaddr_in address = LoopbackAddress(0, host);
  socklen_t size = sizeof address;
  int port = -1;
  if (bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
    port = ntohs(address.sin_port);
  }
  close(probe);
  return port;
}

int ConnectToLoopback(int port, std::chrono::milliseconds deadline, int receiveBuffer, in_addr_t host) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    // Each try takes a new socket, because POSIX leaves a socket's state unspecified after a
    // failed connect.
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receiveBuffer > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    const sockaddr_in address = LoopbackAddress(port, host);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
    close(fd);
    // Checked after the attempt, so even a zero deadline tries once.
    if (std::chrono::steady_clock::now() > end) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

WaitingPort::WaitingPort() : Fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  sockaddr_in address = LoopbackAddress(0);
  socklen_t size = sizeof address;
  if (bind(Fd, reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(Fd, 1) != 0 ||
      getsockname(Fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    return;
  }
  Port = ntohs(address.sin_port);
}

void WaitingPort::Close() {
  if (Fd >= 0) close(Fd);
  // The destructor calls Close again; -1 keeps it from closing a descriptor number reused since.
  Fd = -1;
}

std::string WaitingPort::Address() const { return "127.0.0.1:" + std::to_string(Port); }

int WaitingPort::Accept(std::chrono::milliseconds deadline) const {
  pollfd p{Fd, POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(deadline.count())) <= 0) return -1;
  return accept4(Fd, nullptr, nullptr, SOCK_CLOEXEC);
}
