/*
 * Sorts a descriptor by asking the kernel for its file type, then its socket type, then its peer;
 * the first test that fails settles it.
 */
#include "door/platform/lines/handed_socket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cerrno>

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
  // Only EBADF means the number is closed, so an open pty or a listening socket gives
  // NotAConnectedSocket.
  return fd < 0 || (fcntl(fd, F_GETFD) < 0 && errno == EBADF) ? HandedDescriptor::NotOpen
                                                               : HandedDescriptor::NotAConnectedSocket;
}
