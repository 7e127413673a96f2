#pragma once
// A caller on a connected socket the program was handed: raw bytes both ways, no line speed,
// nothing throttled. The carrier is lost when the other side closes, resets or stops taking
// bytes for good.

#include <memory>
#include <string>

#include "door/platform/lines/host_line.h"

// The line on socket descriptor fd. The line owns the descriptor and closes it when it goes.
std::unique_ptr<HostLine> MakeSocketLine(int fd);

// "socket:N": the argument N must name an open socket; otherwise nullptr, and error says why.
std::unique_ptr<HostLine> MakeSocketLineFrom(const std::string& argument, std::string& error);

// Reads the argument of a line on an inherited socket ("N"): the descriptor, or -1 with the
// reason in error. Shared by the lines that take such a socket.
int SocketDescriptorFrom(const std::string& argument, std::string& error);
// --check of "socket:N" and "telnet:N": the descriptor a connected socket, or not open here at
// all (the BBS opens it for each call); anything else open there serves no caller.
LineCheck CheckSocketLineFrom(const std::string& argument);
