#include "door/platform/lines/stdio_line.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "door/platform/lines/line_pacing.h"
#include "door/platform/process.h"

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

struct StdioHostLine final : HostLine {
  bool CarrierOn = true;
  LinePacing Looks;
  OutputGather Output;

  int Descriptor() const override { return CarrierOn ? STDIN_FILENO : -1; }

  std::size_t Receive(std::uint8_t* buffer, std::size_t size) override {
    short revents = 0;
    if (!CarrierOn || size == 0 || !Looks.Input.TimeToLook() || !Readable(STDIN_FILENO, revents)) return 0;
    const ssize_t got = read(STDIN_FILENO, buffer, size);
    if (got > 0) {
      Looks.Input.LookAgainAtOnce();
      return static_cast<std::size_t>(got);
    }
    if (got == 0 || (errno != EINTR && errno != EAGAIN)) CarrierOn = false;
    return 0;
  }

  void Send(const std::uint8_t* bytes, std::size_t size) override {
    if (CarrierOn && Output.Add(bytes, size)) Flush();
  }

  void Flush() override {
    const std::uint8_t* bytes = Output.Pending.data();
    std::size_t size = Output.Pending.size();
    while (CarrierOn && size > 0) {
      // Standard output may block, and its flags belong to the BBS. Once the door is ending
      // it writes only what the reader has room for now, a pipe's atomic piece at a time.
      const bool ending = EndSignalled();
      if (ending && !Writable(STDOUT_FILENO)) break;
      const std::size_t piece = ending ? std::min<std::size_t>(size, PIPE_BUF) : size;
      const ssize_t put = write(STDOUT_FILENO, bytes, piece);
      if (put > 0) {
        bytes += put;
        size -= static_cast<std::size_t>(put);
      } else if (put < 0 && errno == EAGAIN) {
        pollfd p{STDOUT_FILENO, POLLOUT, 0};
        poll(&p, 1, 100);
      } else if (put < 0 && errno == EINTR) {
        continue;
      } else {
        CarrierOn = false;  // the reader is gone: drop the rest
      }
    }
    Output.Pending.clear();
  }

  bool Sending() override { return !Output.Pending.empty(); }
  void Purge() override { Output.Pending.clear(); }
  void SetQuiet(bool quiet) override { Looks.SetQuiet(quiet); }

  bool Carrier() override {
    short revents = 0;
    // A hang-up with unread input still waiting keeps the carrier until the input is read.
    // A hang-up makes the descriptor readable, so a quiet one has not hung up.
    if (CarrierOn && Looks.HangUp.TimeToLook() && Readable(STDIN_FILENO, revents) &&
        ((revents & (POLLERR | POLLNVAL)) || (revents & (POLLHUP | POLLIN)) == POLLHUP)) {
      CarrierOn = false;
    }
    if (CarrierOn && revents != 0) Looks.Input.LookAgainAtOnce();  // input waits: Receive must look
    return CarrierOn;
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
  Line.CarrierOn = true;
  Line.Looks = LinePacing{};
  Line.Output.Pending.clear();
}
