#include "door/platform/lines/stdio_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "door/platform/lines/gathering_line.h"
#include "door/platform/process.h"
#include "door/platform/trace.h"

namespace {

bool Readable(int fd, short& revents) {
  pollfd p{fd, POLLIN, 0};
  const int ready = poll(&p, 1, 0);
  revents = ready > 0 ? p.revents : 0;
  return ready > 0;
}

bool Writable(int fd) {
  pollfd p{fd, POLLOUT, 0};
  return poll(&p, 1, 0) > 0 && (p.revents & POLLOUT) != 0;
}

// The caller's side of standard input has hung up (a pipe's writer or a pty's master
// closed), or the descriptor fails: he is gone, even with bytes of his still unread, which
// are dropped with him as a modem's carrier drops with the line.
bool CallerGone(short revents) { return (revents & (POLLHUP | POLLERR | POLLNVAL)) != 0; }


// Where the line writes. Standard output's file status flags belong to the BBS, so the line
// never makes it non-blocking. A socket takes MSG_DONTWAIT; a pipe or terminal is opened
// once more, non-blocking, as a descriptor of the line's own, so that a caller who reads
// nothing never holds a write in the kernel where the door's watch cannot reach it. What
// can be neither is written as it is, each write only once poll has found room.
struct StdioOutput {
  int Fd = -1;           // -1 until the first write
  bool Socket = false;   // standard output is a socket
  bool Blocking = false;  // no descriptor of its own could be had

  // A file never blocks, and opening it again would write from its start: it keeps fd 1.
  void Open() {
    struct stat status {};
    const bool known = fstat(STDOUT_FILENO, &status) == 0;
    Socket = known && S_ISSOCK(status.st_mode);
    const bool mayBlock = known && (S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode));
    Fd = mayBlock ? open("/proc/self/fd/1", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC) : -1;
    Blocking = mayBlock && Fd < 0;
    if (Fd < 0) Fd = STDOUT_FILENO;
  }
  void Close() {
    if (Fd != STDOUT_FILENO && Fd >= 0) close(Fd);
    Fd = -1;
  }
  ssize_t Write(const std::uint8_t* bytes, std::size_t size) const {
    if (Socket) return send(Fd, bytes, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    return write(Fd, bytes, size);
  }
};

struct StdioHostLine final : GatheringLine {
  StdioOutput Out;

  int Descriptor() const override { return CarrierOn ? STDIN_FILENO : -1; }

  std::size_t Receive(std::uint8_t* buffer, std::size_t size) override {
    short revents = 0;
    if (!CarrierOn || size == 0 || !Looks.Input.TimeToLook() || !Readable(STDIN_FILENO, revents)) return 0;
    if (CallerGone(revents)) {
      LoseCarrier();  // what he typed before he went goes with him
      return 0;
    }
    const ssize_t got = read(STDIN_FILENO, buffer, size);
    if (got > 0) {
      if (Tracing(TraceCall)) [[unlikely]] TraceWire(TraceDirection::In, buffer, static_cast<std::size_t>(got));
      Looks.Input.LookAgainAtOnce();
      return static_cast<std::size_t>(got);
    }
    if (got == 0 || (errno != EINTR && errno != EAGAIN)) LoseCarrier();
    return 0;
  }

  // A due chunk is written at once, so a long run never waits for the next flush; Flush
  // empties the gather, so it is never found full.
  void HandOn(bool) override { Flush(); }

  // Writes everything gathered, waiting for room in passes; only a caller who is gone or a
  // door that is ending leaves some unsent, and that is dropped. A written descriptor that
  // blocks is written only as far as poll promises room, a pipe's atomic piece once ending.
  void Flush() override {
    if (Out.Fd < 0 && !Output.Empty()) Out.Open();
    std::size_t sent = 0;
    while (CarrierOn && sent < Output.Size) {
      const std::size_t rest = Output.Size - sent;
      if (Out.Blocking && !Writable(Out.Fd)) {
        Output.Forget(sent);
        sent = 0;
        if (!WaitForRoom(RoomWaitMs)) break;
        continue;
      }
      const std::size_t piece = Out.Blocking && EndSignalled() ? std::min<std::size_t>(rest, PIPE_BUF) : rest;
      const ssize_t put = Out.Write(Output.Data() + sent, piece);
      if (put > 0) {
        if (Tracing(TraceCall)) [[unlikely]] TraceWire(TraceDirection::Out, Output.Data() + sent, static_cast<std::size_t>(put));
        sent += static_cast<std::size_t>(put);
      } else if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        Output.Forget(sent);
        sent = 0;
        if (!WaitForRoom(RoomWaitMs)) break;
      } else if (put < 0 && errno == EINTR) {
        continue;
      } else {
        LoseCarrier();  // the reader is gone: drop the rest
      }
    }
    Output.Clear();
    Changes.Moved();
  }


  bool Carrier() override {
    TakeBackCarrierAnswers();
    short revents = 0;
    // A hang-up makes the descriptor readable, so a quiet one has not hung up.
    if (CarrierOn && Looks.HangUp.TimeToLook() && Readable(STDIN_FILENO, revents) && CallerGone(revents)) {
      LoseCarrier();
    }
    if (CarrierOn && revents != 0) Looks.Input.LookAgainAtOnce();  // input waits: Receive must look
    return AnswerCarrier();
  }

  // Room on the written descriptor, or the caller's hang-up on either side.
  void AwaitRoom(int ms) override {
    if (!CarrierOn) return;
    pollfd p[2] = {{Out.Fd, POLLOUT, 0}, {STDIN_FILENO, 0, 0}};
    if (poll(p, 2, ms) <= 0) return;
    if ((p[0].revents & (POLLERR | POLLHUP | POLLNVAL)) || CallerGone(p[1].revents)) {
      LoseCarrier();
    }
  }
};

StdioHostLine Line;

// A BBS that puts the caller on a terminal device (a pty) may leave it in line mode: the
// caller's keys must reach the door one by one, unechoed (the door echoes), Ctrl-C as a key,
// and the door's own CR LF unchanged. The settings found are put back when the program ends.
termios SavedSettings;
bool SettingsChanged = false;

void RestoreLineSettings() {
  if (SettingsChanged) tcsetattr(STDIN_FILENO, TCSAFLUSH, &SavedSettings);
  SettingsChanged = false;
}

void TakeLineSettings() {
  if (SettingsChanged || !isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &SavedSettings) != 0) {
    return;
  }
  termios raw = SavedSettings;
  cfmakeraw(&raw);
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return;
  static bool registered = false;
  if (!registered) std::atexit(RestoreLineSettings);
  registered = true;
  SettingsChanged = true;
}

}  // namespace

HostLine* StdioLine() {
  TakeLineSettings();
  return &Line;
}

void StdioLineReset() {
  Line.Restart();
  Line.Out.Close();
}
