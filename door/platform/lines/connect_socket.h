#pragma once
// The door calls its caller's line itself: a BBS that cannot hand a socket to the door it
// starts waits on an address of its own instead, and carries the caller's bytes between its
// connection and the one the door makes (ENiGMA's socket doors).

#include <memory>
#include <string>

#include "door/platform/lines/host_line.h"

// "connect:HOST:PORT" (HOST a name, an IPv4 address or an IPv6 address in brackets):
// connects to that address and gives a line of raw bytes on the connection, as socket:N.
// nullptr with the reason in error when the address is wrong, refused or does not answer.
std::unique_ptr<HostLine> MakeConnectLineFrom(const std::string& argument, std::string& error);
// --check of "connect:HOST:PORT": the address is read and looked up; nothing is connected to,
// since the BBS waits there only at call time.
LineCheck CheckConnectLineFrom(const std::string& argument);
