#include "door/platform/lines/handed_socket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "door/platform/lines/host_line.h"
#include "door/platform/process.h"

bool IsConnectedStreamSocket(int fd) {
  struct stat status {};
  if (fd < 0 || fstat(fd, &status) != 0 || !S_ISSOCK(status.st_mode)) return false;
  int type = 0;
  socklen_t typeSize = sizeof type;
  if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeSize) != 0 || type != SOCK_STREAM) {
    return false;
  }
  sockaddr_storage peer{};
  socklen_t peerSize = sizeof peer;
  return getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) == 0;
}

HandedDescriptor LookAtHandedDescriptor(int fd) {
  if (IsConnectedStreamSocket(fd)) return HandedDescriptor::ConnectedSocket;
  return fd < 0 || (fcntl(fd, F_GETFD) < 0 && errno == EBADF) ? HandedDescriptor::NotOpen
                                                               : HandedDescriptor::NotAConnectedSocket;
}

// Standard input (0) is never taken as a socket line: a BBS that writes 0 means its pty.
bool UseHandedSocket(int port, int fd) {
  if (fd <= 0 || !PlatformParameter("com" + std::to_string(port)).empty()) return false;
  if (!IsConnectedStreamSocket(fd)) return false;
  SetDefaultLine(port, "socket:" + std::to_string(fd));
  return true;
}
