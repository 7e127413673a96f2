#pragma once
// A caller on a connected socket speaking telnet: character mode with the door echoing, binary
// both ways so code page 437 passes, every telnet command taken out of the caller's bytes and
// every 0xFF of the door's doubled. A filter over the socket line, which keeps the carrier.

#include <memory>
#include <string>

#include "door/platform/lines/host_line.h"

// The telnet line on socket descriptor fd, which it owns. It offers its options at once.
std::unique_ptr<HostLine> MakeTelnetLine(int fd);

// "telnet:N": the argument N must name an open socket; otherwise nullptr, and error says why.
std::unique_ptr<HostLine> MakeTelnetLineFrom(const std::string& argument, std::string& error);
