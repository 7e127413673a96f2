#include "door/platform/lines/tty_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "door/platform/lines/line_pacing.h"
#include "door/platform/trace.h"

namespace {

// How often a drain looks at the device's output queue.
constexpr int DrainLookMs = 10;

// The speeds a termios device is programmed with, slowest first.
struct StandardSpeed {
  std::uint32_t BitsPerSecond;
  speed_t Code;
};
constexpr StandardSpeed StandardSpeeds[] = {
    {50, B50},       {75, B75},       {110, B110},     {134, B134},     {150, B150},
    {200, B200},     {300, B300},     {600, B600},     {1200, B1200},   {1800, B1800},
    {2400, B2400},   {4800, B4800},   {9600, B9600},   {19200, B19200}, {38400, B38400},
    {57600, B57600}, {115200, B115200},
};

// A speed with no code of its own runs at the nearest standard speed at or below it (14400
// at 9600, anything above 115200 at 115200): never faster than the driver asked for. Below
// 50 there is none, and the line keeps the speed it has (B0 would mean: hang up).
std::optional<speed_t> TermiosSpeed(std::uint32_t bitsPerSecond) {
  std::optional<speed_t> code;
  for (const StandardSpeed& speed : StandardSpeeds) {
    if (speed.BitsPerSecond <= bitsPerSecond) code = speed.Code;
  }
  return code;
}

// Bytes pass unchanged both ways: no echo (the door echoes), no CR/LF translation, no
// signal or flow-control characters, 8 data bits, no parity, one stop bit, the receiver on.
// A read never waits (O_NONBLOCK with VMIN 1), so a read giving 0 can only be a hang-up.
// On a device with modem lines CLOCAL is off, so DCD counts and its loss hangs the device
// up. HUPCL is off: neither the door nor its end lowers DTR; hanging up is the BBS's job.
void MakeRaw(termios& settings, bool modemLines) {
  cfmakeraw(&settings);
  settings.c_cflag |= CREAD;
  settings.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | HUPCL);
  if (modemLines) {
    settings.c_cflag &= ~static_cast<tcflag_t>(CLOCAL);
  } else {
    settings.c_cflag |= CLOCAL;
  }
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
}

// What failed and the system's reason, taken before anything else can change errno.
std::string Failure(const char* what, const std::string& path) {
  const int cause = errno;
  return what + path + ": " + std::strerror(cause);
}

struct TtyHostLine final : HostLine {
  int Fd;
  bool ModemLines;  // a real serial device: the carrier is DCD
  bool CarrierOn = true;
  LinePacing Looks;  // a read or a carrier look that found nothing waits a while
  // While the idle wait has found the device quiet, its output state is the one seen as the
  // quiet began: the key wait's passes ask for it (the FOSSIL status, for every pass) far
  // more often than it could matter to them. Anything sent, purged or waited for looks again.
  bool OutputStands = false;
  bool Room = true, Queued = false;  // as last seen
  ChangeCount QuietSpells;           // moves as each quiet begins

  TtyHostLine(int fd, bool modemLines) : Fd(fd), ModemLines(modemLines) {}
  ~TtyHostLine() override { close(Fd); }
  TtyHostLine(const TtyHostLine&) = delete;
  TtyHostLine& operator=(const TtyHostLine&) = delete;

  int Descriptor() const override { return CarrierOn ? Fd : -1; }

  std::size_t Receive(std::uint8_t* buffer, std::size_t size) override {
    if (!CarrierOn || size == 0 || !Looks.Input.TimeToLook()) return 0;
    const ssize_t got = read(Fd, buffer, size);
    if (got > 0) {
      Looks.Input.LookAgainAtOnce();
      if (Tracing(TraceCall)) [[unlikely]] TraceWire(TraceDirection::In, buffer, static_cast<std::size_t>(got));
      return static_cast<std::size_t>(got);
    }
    if (got == 0 || (errno != EAGAIN && errno != EINTR)) CarrierOn = false;  // hung up (EIO)
    return 0;
  }

  void Send(const std::uint8_t* bytes, std::size_t size) override {
    OutputStands = false;
    while (CarrierOn && size > 0) {
      const ssize_t put = write(Fd, bytes, size);
      if (put > 0) {
        if (Tracing(TraceCall)) [[unlikely]] TraceWire(TraceDirection::Out, bytes, static_cast<std::size_t>(put));
        bytes += put;
        size -= static_cast<std::size_t>(put);
      } else if (put < 0 && errno == EINTR) {
        continue;
      } else if (put == 0 || errno == EAGAIN) {
        if (!WaitForRoom(RoomWaitMs)) return;  // full, and the door is ending: the rest is dropped
      } else {
        CarrierOn = false;  // hung up: the rest is dropped
      }
    }
  }

  bool ReadyToSend() override {
    if (!CarrierOn) return true;
    if (!OutputStands) {
      pollfd p{Fd, POLLOUT, 0};
      Room = poll(&p, 1, 0) > 0;  // room, or a hang-up that the next Send finds
    }
    return Room;
  }

  // 0 (ask each time) unless the output state stands.
  std::uint64_t OutputChanges() override { return OutputStands ? QuietSpells.Value : 0; }

  bool Carrier() override {
    if (CarrierOn && Looks.HangUp.TimeToLook() && !OtherSidePresent()) CarrierOn = false;
    return CarrierOn;
  }

  void SetQuiet(bool quiet) override {
    Looks.SetQuiet(quiet);
    OutputStands = false;
    if (!quiet) return;
    ReadyToSend();  // the state as the quiet begins
    Sending();
    QuietSpells.Moved();
    OutputStands = true;
  }

  void SetSpeed(std::uint32_t bitsPerSecond) override {
    OutputStands = false;
    const std::optional<speed_t> speed = TermiosSpeed(bitsPerSecond);
    termios settings{};
    if (!CarrierOn || !speed || tcgetattr(Fd, &settings) != 0) return;
    cfsetispeed(&settings, *speed);
    cfsetospeed(&settings, *speed);
    // At once: waiting for queued output first could wait for ever on a stalled line.
    tcsetattr(Fd, TCSANOW, &settings);
  }

  // A display the caller stopped: what still waits in the device's output queue goes.
  void Purge() override {
    OutputStands = false;
    if (CarrierOn) tcflush(Fd, TCOFLUSH);
  }

  // Bytes still in the device's output queue.
  bool Sending() override {
    if (!OutputStands) {
      int queued = 0;
      Queued = ioctl(Fd, TIOCOUTQ, &queued) == 0 && queued > 0;
    }
    return CarrierOn && Queued;
  }

  // A serial device says so on DCD; a pty slave has no modem lines, and poll reports a
  // hang-up once the master is closed.
  bool OtherSidePresent() const {
    if (ModemLines) {
      int lines = 0;
      return ioctl(Fd, TIOCMGET, &lines) == 0 && (lines & TIOCM_CD) != 0;
    }
    pollfd p{Fd, 0, 0};
    return poll(&p, 1, 0) <= 0 || (p.revents & (POLLHUP | POLLERR | POLLNVAL)) == 0;
  }

  // The device's output queue is full, or a drain waits for it to empty: poll tells room,
  // not an empty queue, so a queue that has room is looked at again after a short pause.
  void AwaitRoom(int ms) override {
    OutputStands = false;
    if (!CarrierOn) return;
    pollfd p{Fd, POLLOUT, 0};
    if (poll(&p, 1, 0) > 0 && (p.revents & POLLOUT)) {
      poll(nullptr, 0, std::min(ms, DrainLookMs));  // room already: a drain waits for the queue
    } else {
      poll(&p, 1, ms);
    }
    if (!OtherSidePresent()) CarrierOn = false;  // once a pass, unpaced: the wait may have been the hang-up
  }
};

}  // namespace

std::unique_ptr<HostLine> MakeTtyLine(const std::string& path, std::string& error) {
  // Not blocking: a serial device with CLOCAL off would otherwise wait here for DCD.
  const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = Failure("cannot open ", path);
    return nullptr;
  }
  termios settings{};
  if (!isatty(fd) || tcgetattr(fd, &settings) != 0) {
    error = path + " is not a terminal device";
    close(fd);
    return nullptr;
  }
  int lines = 0;
  const bool modemLines = ioctl(fd, TIOCMGET, &lines) == 0;
  MakeRaw(settings, modemLines);
  if (tcsetattr(fd, TCSANOW, &settings) != 0) {
    error = Failure("cannot set up ", path);
    close(fd);
    return nullptr;
  }
  return std::make_unique<TtyHostLine>(fd, modemLines);
}

LineCheck CheckTtyLineFrom(const std::string& argument) {
  if (argument.empty()) return {LineReadiness::Fault, "no device named (tty:PATH)"};
  struct stat status {};
  if (stat(argument.c_str(), &status) != 0) return {LineReadiness::Fault, Failure("cannot find ", argument)};
  if (!S_ISCHR(status.st_mode)) return {LineReadiness::Fault, argument + " is not a terminal device"};
  if (access(argument.c_str(), R_OK | W_OK) != 0) {
    return {LineReadiness::Fault, Failure("cannot read and write ", argument)};
  }
  return {LineReadiness::Ready, "the serial device or pty " + argument + " (not opened by the check)"};
}

std::unique_ptr<HostLine> MakeTtyLineFrom(const std::string& argument, std::string& error) {
  if (argument.empty()) {
    error = "no device named (tty:PATH)";
    return nullptr;
  }
  return MakeTtyLine(argument, error);
}
