#pragma once
// A caller's modem line played by a pty, for a door run with --com1=tty:PATH: its slave is
// the device the door opens by name, its master the caller's modem, which a caller's
// PtyTerminal takes over (Attach). The test keeps a descriptor of the slave as well, so the
// line reads as connected before the door has opened it, and reads the device's settings
// through it.

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <string>

struct CallerLine {
  int Master = -1, Slave = -1;
  std::string Device;
  CallerLine() {
    if (openpty(&Master, &Slave, nullptr, nullptr, nullptr) != 0) return;
    fcntl(Master, F_SETFD, FD_CLOEXEC);  // only the door's own open may reach the device
    fcntl(Slave, F_SETFD, FD_CLOEXEC);
    Device = ttyname(Slave);
  }
  ~CallerLine() {
    if (Slave >= 0) close(Slave);
  }
  CallerLine(const CallerLine&) = delete;
  CallerLine& operator=(const CallerLine&) = delete;

  speed_t OutputSpeed() const {
    termios settings{};
    return tcgetattr(Slave, &settings) == 0 ? cfgetospeed(&settings) : B0;
  }
};
