#pragma once
// The door's side of a host line in unit tests, used as the machine uses it: it is told to
// look when its descriptor is readable, and it flushes before it waits.

#include <poll.h>

#include <cstdint>
#include <string>

#include "door/platform/host_line.h"

inline bool WaitReadable(int fd, int milliseconds) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, milliseconds) > 0;
}

// Everything the line gives now; the caller's bytes were written before, so on a
// socketpair they are already at the door's end.
inline std::string DoorTakes(HostLine& line) {
  std::string got;
  std::uint8_t buffer[512];
  for (int round = 0; round < 10000; ++round) {
    line.SetQuiet(false);  // as the idle wait says when the descriptor is readable
    const std::size_t n = line.Receive(buffer, sizeof buffer);
    got.append(reinterpret_cast<const char*>(buffer), n);
    if (n == 0 && !line.HoldsInput() && !WaitReadable(line.Descriptor(), 0)) break;
  }
  return got;
}

inline void DoorSends(HostLine& line, const std::string& bytes) {
  line.Send(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  line.Flush();  // as the machine does before it waits
}
