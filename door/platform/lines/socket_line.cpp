#include "door/platform/lines/socket_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <system_error>

#include "door/platform/lines/gathering_line.h"
#include "door/platform/lines/handed_socket.h"
#include "door/platform/trace.h"

namespace {

// Errors after which the same call may simply be tried again later.
bool TryAgain(int error) { return error == EAGAIN || error == EWOULDBLOCK || error == EINTR; }

// The descriptor's file status flags are shared with whoever handed it over (the BBS), so the
// line never makes it non-blocking: every call says MSG_DONTWAIT instead.
struct SocketLine final : GatheringLine {
  explicit SocketLine(int fd) : Fd(fd) {}
  ~SocketLine() override { close(Fd); }
  SocketLine(const SocketLine&) = delete;
  SocketLine& operator=(const SocketLine&) = delete;

  int Fd;

  int Descriptor() const override { return CarrierOn ? Fd : -1; }

  std::size_t Receive(std::uint8_t* buffer, std::size_t size) override {
    if (!CarrierOn || size == 0 || !Looks.Input.TimeToLook()) return 0;
    const ssize_t got = recv(Fd, buffer, size, MSG_DONTWAIT);
    if (got > 0) {
      if (Tracing(TraceCall)) [[unlikely]] TraceWire(TraceDirection::In, buffer, static_cast<std::size_t>(got));
      Looks.Input.LookAgainAtOnce();
      return static_cast<std::size_t>(got);
    }
    if (got == 0 || !TryAgain(errno)) LoseCarrier();  // closed, reset or broken
    return 0;
  }

  // A due chunk goes on with what the socket takes without waiting: a Send from inside a
  // Receive (telnet's answers to negotiation) must never wait for the caller. Only a block
  // that finds the whole gather full waits for room (the drivers hold their bytes once it is
  // not ready, so answers from inside a Receive find room).
  void HandOn(bool waitForRoom) override { SendGathered(waitForRoom); }
  // Full once a few chunks wait: the drivers then hold their bytes and wait at a flush.
  bool ReadyToSend() override { return !CarrierOn || Output.Size < 4 * OutputGather::Chunk; }

  // Writes everything gathered, waiting for room; only a caller who is gone or a door that
  // is ending leaves some unsent, and that is dropped.
  void Flush() override {
    SendGathered(true);
    Output.Clear();
    Changes.Moved();
  }

  // Hands the socket what it takes, waiting for room only when asked to; MSG_NOSIGNAL keeps
  // a closed socket from raising SIGPIPE, its EPIPE ends the carrier instead. What was sent
  // leaves the gather (before every wait, which may end the door); with the carrier gone,
  // everything does.
  void SendGathered(bool waitForRoom) {
    std::size_t sent = 0;
    while (CarrierOn && sent < Output.Size) {
      const ssize_t put = send(Fd, Output.Data() + sent, Output.Size - sent,
                               MSG_DONTWAIT | MSG_NOSIGNAL);
      if (put > 0) {
        if (Tracing(TraceCall)) [[unlikely]] TraceWire(TraceDirection::Out, Output.Data() + sent, static_cast<std::size_t>(put));
        sent += static_cast<std::size_t>(put);
      } else if (put < 0 && TryAgain(errno)) {
        Output.Forget(sent);
        sent = 0;
        if (!waitForRoom || !WaitForRoom(RoomWaitMs)) break;  // an ending door drops the rest
      } else {
        LoseCarrier();  // the rest is dropped
      }
    }
    if (!CarrierOn) Output.Clear();
    Output.Forget(sent);
    Changes.Moved();
  }

  bool Carrier() override {
    TakeBackCarrierAnswers();
    if (CarrierOn && Looks.HangUp.TimeToLook() && HungUp()) LoseCarrier();
    return AnswerCarrier();
  }

  // The socket is full: wait until the caller takes some, or the connection ends.
  void AwaitRoom(int ms) override {
    pollfd p{Fd, POLLOUT | POLLRDHUP, 0};
    if (CarrierOn && poll(&p, 1, ms) > 0 && (p.revents & (POLLRDHUP | POLLERR | POLLHUP | POLLNVAL))) {
      LoseCarrier();
    }
  }

  // The caller is gone once his side has closed or shut (POLLRDHUP; a reset shows as an
  // error), even with bytes of his still unread: they are dropped with him, as a modem's
  // carrier drops with the line. Receive sees only the end of the stream (0 bytes), at the
  // end of what he sent.
  bool HungUp() const {
    pollfd p{Fd, POLLRDHUP, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLERR | POLLHUP | POLLNVAL)) != 0;
  }
};

}  // namespace

std::unique_ptr<HostLine> MakeSocketLine(int fd) {
  // A program the door starts (the sysop's shell) must not hold the caller's connection open.
  fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
  return std::make_unique<SocketLine>(fd);
}

namespace {

int DescriptorNumberFrom(const std::string& argument, std::string& error) {
  int fd = -1;
  const char* end = argument.data() + argument.size();
  const auto [stop, problem] = std::from_chars(argument.data(), end, fd);
  if (argument.empty() || problem != std::errc() || stop != end || fd < 0) {
    error = "\"" + argument + "\" is not a descriptor number";
    return -1;
  }
  return fd;
}

}  // namespace

LineCheck CheckSocketLineFrom(const std::string& argument) {
  std::string error;
  const int fd = DescriptorNumberFrom(argument, error);
  if (fd < 0) return {LineReadiness::Fault, error};
  const std::string descriptor = "descriptor " + std::to_string(fd);
  switch (LookAtHandedDescriptor(fd)) {
    case HandedDescriptor::ConnectedSocket: return {LineReadiness::Ready, "the connected socket on " + descriptor};
    case HandedDescriptor::NotOpen:
      return {LineReadiness::AtCallTime, descriptor + " is not open here: the BBS hands it over at call time"};
    case HandedDescriptor::NotAConnectedSocket: break;
  }
  return {LineReadiness::Fault, descriptor + " is open but is no connected socket: no caller is on it"};
}

int SocketDescriptorFrom(const std::string& argument, std::string& error) {
  const int fd = DescriptorNumberFrom(argument, error);
  if (fd < 0) return -1;
  struct stat status {};
  if (fstat(fd, &status) != 0 || !S_ISSOCK(status.st_mode)) {
    error = "descriptor " + std::to_string(fd) + " is not an open socket";
    return -1;
  }
  return fd;
}

std::unique_ptr<HostLine> MakeSocketLineFrom(const std::string& argument, std::string& error) {
  const int fd = SocketDescriptorFrom(argument, error);
  return fd < 0 ? nullptr : MakeSocketLine(fd);
}
