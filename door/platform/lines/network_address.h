#pragma once
// HOST:PORT in a line's parameter, for the lines that meet their caller at a network
// address (listen:, connect:), the lookup of such an address for a TCP socket, and the
// address a connected socket's caller is at.

#include <netdb.h>

#include <string>
#include <string_view>
#include <utility>

struct NetworkAddress {
  std::string Host;  // a name or an address; an IPv6 address without its brackets
  std::string Port;  // 1 to 65535, as written
  bool Numeric = false;  // an address in brackets is never looked up as a name
};

// Reads HOST:PORT, where an IPv6 address goes in brackets ([::1]:2323): false, with the
// reason in error, when it is not. An empty host is refused with emptyHostHint after the
// reason, which says what the line wants there.
bool ReadNetworkAddress(const std::string& argument, std::string_view emptyHostHint,
                        NetworkAddress& address, std::string& error);

// The addresses HOST:PORT stands for, for a stream socket (passive: to listen on), to be
// freed with freeaddrinfo; nullptr with the reason in error.
addrinfo* LookUpNetworkAddress(const NetworkAddress& address, bool passive, std::string& error);

// The address of a TCP socket's other end, "HOST:PORT" ("[IPv6]:PORT"), numeric; empty for
// every other descriptor (a pty, a pipe, a local socket).
std::string PeerAddress(int fd);

// A descriptor closed when it goes out of scope, also when a signal ends the program during
// a wait.
struct OwnedDescriptor {
  int Fd = -1;
  ~OwnedDescriptor();
  int Release() { return std::exchange(Fd, -1); }
};
