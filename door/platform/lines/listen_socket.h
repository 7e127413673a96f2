#pragma once
// A remote session without a BBS: the door listens on an address of its own, waits for one
// telnet caller and serves him as on a telnet line.

#include <memory>
#include <string>

#include "door/platform/lines/host_line.h"

// "listen:HOST:PORT" (HOST a name, an IPv4 address or an IPv6 address in brackets): tells the
// sysop on standard error where it waits, waits as long as it takes (a termination signal
// meanwhile ends the program), stops listening, and gives the caller's telnet line. nullptr
// with the reason in error when the address is wrong or cannot be listened on.
std::unique_ptr<HostLine> MakeListenLineFrom(const std::string& argument, std::string& error);
// --check of "listen:HOST:PORT": the address is listened on for a moment and let go, so that
// one another program holds (in use) is named.
LineCheck CheckListenLineFrom(const std::string& argument);
