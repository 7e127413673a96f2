#pragma once
// TCP on 127.0.0.1 for tests: a port free at the moment, a caller's connection to a door
// that listens, and the BBS's side of a door that connects back (a socket that waits for it).

#include <netinet/in.h>

#include <chrono>
#include <string>

// A loopback address of this process's own, 127.x.y.z made of its process id (never
// 127.0.0.1), in host order. A port probed free is free only until someone binds it: test
// processes running side by side on one machine may probe the same port, and then one's
// door listens where the other's caller calls. Ports on this address are this process's
// alone, whatever the others probe, listen on and call meanwhile.
in_addr_t OwnLoopbackAddress();
std::string OwnLoopbackHost();  // that address as a door's HOST:PORT takes it

// The loopback address `host` (127.0.0.1 unless given) at the given port (0: one of the
// system's choice).
sockaddr_in LoopbackAddress(int port, in_addr_t host = INADDR_LOOPBACK);

// A TCP port free on `host` at the moment of the call; -1 when there is none.
int FreeLoopbackPort(in_addr_t host = INADDR_LOOPBACK);

// A connected TCP socket (close-on-exec) to host:port, trying again until something
// listens there; -1 once the deadline has passed. A receiveBuffer above 0 is set before the
// connection is made, so the window the door sees is that small: a caller who never reads
// fills it within a few screens.
int ConnectToLoopback(int port, std::chrono::milliseconds deadline, int receiveBuffer = 0,
                      in_addr_t host = INADDR_LOOPBACK);

// A socket listening on 127.0.0.1 at a port of the system's choice, kept out of the door
// (close-on-exec); Port stays 0 when it could not listen.
struct WaitingPort {
  int Fd = -1;
  int Port = 0;

  WaitingPort();
  ~WaitingPort() { Close(); }
  WaitingPort(const WaitingPort&) = delete;
  WaitingPort& operator=(const WaitingPort&) = delete;

  void Close();                  // nobody waits there any more
  std::string Address() const;   // "127.0.0.1:PORT", as a door is told it
  // The door's connection (close-on-exec), or -1 when it has not come within the time.
  int Accept(std::chrono::milliseconds deadline) const;
};
