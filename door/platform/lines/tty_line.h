#pragma once
// The caller on a serial device or on a pseudo-terminal: the device is set raw at the speed
// the driver programs, and the carrier is its DCD line (on a pty: the other side open).

#include <memory>
#include <string>

#include "door/platform/lines/host_line.h"

// Opens and sets up the device at path; nullptr, with the reason in error, when it cannot
// serve as a line ("cannot open PATH: reason", "PATH is not a terminal device").
std::unique_ptr<HostLine> MakeTtyLine(const std::string& path, std::string& error);
// The same for the text after "tty:" in a --comN= parameter, which must name a device.
std::unique_ptr<HostLine> MakeTtyLineFrom(const std::string& argument, std::string& error);
// --check of "tty:PATH" without opening the device (closing it would drop DTR on a live modem
// line): that it is there, is a character device, and this user may read and write it.
LineCheck CheckTtyLineFrom(const std::string& argument);
