#pragma once
// The caller's connection as a BBS hands it to a socket door: the two ends of a socketpair,
// the door's end inherited under its own number, the caller's end kept out of the door.

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/pty_terminal.h"

struct HandedSocket {
  int CallerEnd = -1;  // close-on-exec; a terminal that attaches to it takes it over
  int DoorEnd = -1;    // the number the door is told; -1 when there is no pair

  HandedSocket() {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return;
    fcntl(ends[0], F_SETFD, FD_CLOEXEC);
    CallerEnd = ends[0];
    DoorEnd = ends[1];
  }
  ~HandedSocket() { Handed(); }
  HandedSocket(const HandedSocket&) = delete;
  HandedSocket& operator=(const HandedSocket&) = delete;

  // The door has its own copy now: the test's goes, so that the door alone holds the line.
  void Handed() {
    if (DoorEnd >= 0) close(DoorEnd);
    DoorEnd = -1;
  }
};

// The door started on the sysop's terminal `local` with the door's end, handed over, and
// the caller's terminal on the caller's end; false when either fails.
inline bool StartWithHandedSocket(HandedSocket& socket, PtyTerminal& local,
                                  const std::vector<std::string>& command,
                                  const std::filesystem::path& directory, PtyTerminal& caller) {
  const bool started = local.Start(command, directory);
  socket.Handed();
  return started && caller.Attach(socket.CallerEnd);
}
