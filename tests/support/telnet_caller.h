#pragma once
// A caller who reaches the door over telnet: a TCP connection spoken through libtelnet, shown
// on a PtyTerminal (libvterm) that reads code page 437, as a BBS caller's terminal does, or
// UTF-8, as a plain telnet client in a today's terminal does.

#include <netinet/in.h>

#include <chrono>
#include <string>

#include "tests/support/pty_terminal.h"

struct telnet_t;

class TelnetCaller {
 public:
  // A client that names no terminal type (it refuses the option) and reads code page 437.
  TelnetCaller() : TelnetCaller("", true) {}
  // A client that names terminalType when the door asks (none: refuses to).
  TelnetCaller(std::string terminalType, bool readsCp437);
  ~TelnetCaller();
  TelnetCaller(const TelnetCaller&) = delete;
  TelnetCaller& operator=(const TelnetCaller&) = delete;

  // Connects to the door at host:port (127.0.0.1 unless given), trying again until the door
  // listens or the deadline passes; the terminal then plays this caller's screen.
  bool Connect(int port, std::chrono::milliseconds deadline = std::chrono::seconds(10),
               in_addr_t host = INADDR_LOOPBACK);
  // Speaks on a connection the test made itself (the caller's end of a socket a BBS hands
  // to the door), which the terminal takes over; WaitForExit then waits for `program`.
  bool Attach(int socket, pid_t program = -1);
  PtyTerminal& Screen() { return Terminal; }

  // A free TCP port on 127.0.0.1 at the moment of the call.
  static int FreePort();

 private:
  static void OnEvent(telnet_t* telnet, union telnet_event_t* event, void* self);
  void Write(const char* bytes, std::size_t size);

  PtyTerminal Terminal{24, 80};
  telnet_t* Telnet = nullptr;
  int Socket = -1;  // owned by the terminal once connected
  std::string Decoded;
  std::string TerminalType;
};
