/*
 * Puts the door on one end of a line that can fill up and holds the caller's end without reading
 * it. StartStalledCall makes the line, starts the door and leaves its process and the caller's
 * descriptors in the StalledCall, whose destructor kills the one and closes the others. A Typist
 * only borrows its descriptor, so it should end before the call does. OutputStandsStill watches
 * the unread count on Screen, which means something only while nobody reads there.
 */
#include "tests/support/stalled_call.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "tests/support/loopback_port.h"

using namespace std::chrono_literals;

namespace {

// The smallest buffers a socket takes.
constexpr int SmallBuffer = 4096;

// Bytes that wait for the caller to read them.
int Unread(int fd) {
  int count = 0;
  return ioctl(fd, FIONREAD, &count) == 0 ? count : -1;
}

}  // namespace

StalledCall::~StalledCall() {
  KillDoor(Door);
  if (Keys >= 0) close(Keys);
  // Except on two pipes, Keys and Screen are one descriptor; closing it twice could hit an
  // unrelated file that has since got its number.
  if (Screen >= 0 && Screen != Keys) close(Screen);
}

void StalledCall::HangUp() {
  close(Keys);
  if (Screen == Keys) Screen = -1;
  Keys = -1;
  Modem.reset();  // the test's own hold on a modem line's device
}

std::string StartStalledCall(StalledCall& call, CallLine line, DoorLaunch launch) {
  std::vector<int> doorEnds;  // the door's ends of the caller's line, closed once it has copies
  switch (line) {
    case CallLine::StdioPty: {
      int master = -1, slave = -1;
      if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return "no pty";
      // Without close-on-exec the door could inherit the master, and closing it here would then no
      // longer hang up the line.
      fcntl(master, F_SETFD, FD_CLOEXEC);
      fcntl(slave, F_SETFD, FD_CLOEXEC);
      launch.StdioDescriptors = {slave, slave};
      doorEnds = {slave};
      call.Keys = call.Screen = master;
      break;
    }
    case CallLine::StdioPipes: {
      int input[2], output[2];
      if (pipe2(input, O_CLOEXEC) != 0) return "no pipe";
      if (pipe2(output, O_CLOEXEC) != 0) {
        close(input[0]);
        close(input[1]);
        return "no pipe";
      }
      launch.StdioDescriptors = {input[0], output[1]};
      doorEnds = {input[0], output[1]};
      call.Keys = input[1];
      call.Screen = output[0];
      break;
    }
    case CallLine::Socket:
    case CallLine::Telnet: {
      int ends[2];
      if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return "no socket pair";
      // A Unix socket charges queued bytes to their sender, so the door's end is the one whose
      // buffer decides how soon the line is full.
      setsockopt(ends[1], SOL_SOCKET, SO_SNDBUF, &SmallBuffer, sizeof SmallBuffer);
      launch.InheritedDescriptor = ends[1];
      launch.Command.push_back((line == CallLine::Socket ? "--com1=socket:" : "--com1=telnet:") +
                               std::to_string(ends[1]));
      doorEnds = {ends[1]};
      call.Keys = call.Screen = ends[0];
      break;
    }
    case CallLine::Listen: {
      const int port = FreeLoopbackPort();
      if (port <= 0) return "no free port";
      launch.Command.push_back("--com1=listen:127.0.0.1:" + std::to_string(port));
      // There is nothing to connect to until the door listens, so it starts here, not below; if
      // the connection fails, the call still holds the door and kills it.
      call.Door = StartDoor(launch);
      if (call.Door <= 0) return "the door did not start";
      call.Keys = call.Screen = ConnectToLoopback(port, 10s, SmallBuffer);
      return call.Keys >= 0 ? "" : "the door never listened";
    }
    case CallLine::Tty:
      call.Modem = std::make_unique<CallerLine>();
      if (call.Modem->Device.empty()) return "no modem line";
      {  // no echo from the line itself: what the caller could read is the door's alone
        termios raw{};
        tcgetattr(call.Modem->Slave, &raw);
        cfmakeraw(&raw);
        tcsetattr(call.Modem->Slave, TCSANOW, &raw);
      }
      launch.Command.push_back("--com1=tty:" + call.Modem->Device);
      call.Keys = call.Screen = call.Modem->Master;  // the call closes it
      break;
  }
  call.Door = StartDoor(launch);
  for (const int end : doorEnds) close(end);
  return call.Door > 0 ? "" : "the door did not start";
}

Typist::Typist(int fd, std::string key) : Fd(fd), Key(std::move(key)) {
  signal(SIGPIPE, SIG_IGN);  // his keys after the door has gone fail, nothing more
  // A full line has to answer EAGAIN: a blocked write would never look at Stop, and the
  // destructor's join would hang.
  fcntl(Fd, F_SETFL, fcntl(Fd, F_GETFL) | O_NONBLOCK);
  Thread = std::thread([this] {
    while (!Stop) {
      if (write(Fd, Key.data(), Key.size()) < 0 && errno != EAGAIN) break;
      std::this_thread::sleep_for(5ms);
    }
  });
}

Typist::~Typist() {
  Stop = true;
  Thread.join();
}

bool OutputStandsStill(int screen, std::chrono::milliseconds still, std::chrono::milliseconds deadline) {
  int last = -1;
  auto since = std::chrono::steady_clock::now();
  for (const auto until = since + deadline; std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(50ms);
    const int now = Unread(screen);
    // An empty line or a failed count (-1) restarts the wait as a change does. With `still` at 200
    // ms, 4000 bytes first seen at 50 ms and unchanged pass at about 250 ms.
    if (now != last || now <= 0) {
      last = now;
      since = std::chrono::steady_clock::now();
    } else if (std::chrono::steady_clock::now() - since > still) {
      return true;
    }
  }
  return false;
}
