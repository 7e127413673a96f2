// Where the sysop's messages go: standard error, but never where that is the caller's line
// (a BBS may start the door with one pty for all three streams). First the check of which
// descriptor reaches a port's line, then the messages themselves. Each case runs in a child
// process, which may rearrange its standard streams.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "door/platform/lines/port_lines.h"
#include "door/platform/process.h"

namespace {

// The child's answer: 1 true, 0 false, anything else a fault in the child.
int InChild(const std::function<bool()>& check) {
  const pid_t child = fork();
  if (child == 0) _exit(check() ? 1 : 0);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Pty {
  int Master = -1, Slave = -1;
  Pty() { openpty(&Master, &Slave, nullptr, nullptr, nullptr); }
};

// Standard input and output on the descriptor, as a BBS gives the door its caller.
void StdioOn(int fd) {
  dup2(fd, STDIN_FILENO);
  dup2(fd, STDOUT_FILENO);
}

struct ReachCase {
  const char* Name;
  std::function<bool()> Check;  // in the child: LineReaches of COM1 for one descriptor
  bool Reaches;
};

void PrintTo(const ReachCase& c, std::ostream* out) { *out << c.Name; }

const ReachCase ReachCases[] = {
    {"TheStandardIoPtyItself",
     [] {
       const Pty pty;
       StdioOn(pty.Slave);
       return LineReaches(1, dup(pty.Slave));
     },
     true},
    {"TheStandardIoPtyOpenedAgainByName",
     [] {
       const Pty pty;
       StdioOn(pty.Slave);
       return LineReaches(1, open(ttyname(pty.Slave), O_RDWR | O_NOCTTY));
     },
     true},
    {"TheStandardIoPtyAsDevTty",
     [] {
       const Pty pty;
       setsid();
       if (ioctl(pty.Slave, TIOCSCTTY, 0) != 0) return false;
       StdioOn(pty.Slave);
       return LineReaches(1, open("/dev/tty", O_RDWR));
     },
     true},
    {"AnotherPty",
     [] {
       const Pty pty, other;
       StdioOn(pty.Slave);
       return LineReaches(1, other.Slave);
     },
     false},
    {"ThePipeOfStandardOutput",
     [] {
       int in[2], out[2];
       if (pipe(in) != 0 || pipe(out) != 0) return false;
       dup2(in[0], STDIN_FILENO);
       dup2(out[1], STDOUT_FILENO);
       return LineReaches(1, dup(out[1]));
     },
     true},
    {"AnotherPipe",
     [] {
       int in[2], out[2], other[2];
       if (pipe(in) != 0 || pipe(out) != 0 || pipe(other) != 0) return false;
       dup2(in[0], STDIN_FILENO);
       dup2(out[1], STDOUT_FILENO);
       return LineReaches(1, other[1]);
     },
     false},
    {"TheHandedSocket",
     [] {
       int pair[2];
       if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return false;
       SetDefaultLine(1, "socket:" + std::to_string(pair[0]));
       return LineReaches(1, dup(pair[0]));
     },
     true},
    {"TheOtherEndOfTheSocket",
     [] {
       int pair[2];
       if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return false;
       SetDefaultLine(1, "telnet:" + std::to_string(pair[0]));
       return LineReaches(1, pair[1]);
     },
     false},
    {"StandardIoBesideAHandedSocket",
     [] {
       const Pty pty;
       int pair[2];
       if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return false;
       StdioOn(pty.Slave);
       SetDefaultLine(1, "socket:" + std::to_string(pair[0]));
       return LineReaches(1, pty.Slave);
     },
     false},
    {"TheTtyDeviceByItsPath",
     [] {
       const Pty pty;
       SetDefaultLine(1, std::string("tty:") + ttyname(pty.Slave));
       return LineReaches(1, pty.Slave);
     },
     true},
};

class LineDevice : public ::testing::TestWithParam<ReachCase> {};

TEST_P(LineDevice, ReachesTheLineOnlyOnItsOwnDevice) {
  EXPECT_EQ(InChild(GetParam().Check), GetParam().Reaches ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, LineDevice, ::testing::ValuesIn(ReachCases),
                         [](const auto& p) { return std::string(p.param.Name); });

// --- The sysop's messages -------------------------------------------------------------------

constexpr const char* Message = "Carrier Dropped, returning to BBS.";

std::string ReadAvailable(int fd) {
  std::string text;
  char buffer[512];
  pollfd ready{fd, POLLIN, 0};
  while (poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN) != 0) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) break;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text;
}

int CallersPortOfTheRun = 0;

// A headless run that gives the sysop one message, as a node whose caller hung up.
void GiveTheMessage() {
  SetCallersPort(CallersPortOfTheRun);
  SysopMessage(Message);
}

TEST(SysopMessages, GoToStandardErrorOnlyWhereItIsNotTheCallersLine) {
  const struct {
    const char* Name;
    bool ErrorOnThePty;  // else a pipe of its own
    int CallersPort;
    bool OnThePty, OnThePipe;
  } cases[] = {
      {"OnePtyForAllThreeStreamsAndACallerNotKnownYet", true, CallersPortNotKnown, false, false},
      {"OnePtyAndTheCallerOnIt", true, 1, false, false},
      {"OnePtyButNoCaller", true, 0, true, false},
      {"StandardErrorOfItsOwn", false, CallersPortNotKnown, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const Pty pty;
    int errors[2];
    ASSERT_EQ(pipe(errors), 0);
    CallersPortOfTheRun = c.CallersPort;
    EXPECT_EQ(InChild([&] {
                StdioOn(pty.Slave);
                dup2(c.ErrorOnThePty ? pty.Slave : errors[1], STDERR_FILENO);
                return ProgramRun({}, GiveTheMessage) == 0;
              }),
              1);
    close(errors[1]);
    EXPECT_EQ(ReadAvailable(pty.Master).find(Message) != std::string::npos, c.OnThePty);
    EXPECT_EQ(ReadAvailable(errors[0]).find(Message) != std::string::npos, c.OnThePipe);
    close(errors[0]);
    close(pty.Master);
    close(pty.Slave);
  }
}

}  // namespace
