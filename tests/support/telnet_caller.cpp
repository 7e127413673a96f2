/*
 * Puts libtelnet between a socket and the emulated terminal, so a test types and reads plain text
 * while telnet commands are handled in between. Bytes the terminal reads pass through telnet_recv,
 * which calls OnEvent before it returns; the data events fill Decoded, and that is what the screen
 * shows. Keys take the other way through telnet_send, whose send events write to the socket
 * directly.
 */
#include "tests/support/telnet_caller.h"

#include <libtelnet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <utility>

#include "tests/support/loopback_port.h"

namespace {

// A caller's terminal agrees to what the door offers: the door echoes, no go-ahead, binary.
const telnet_telopt_t CallerOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WONT, TELNET_DO},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};
// The same, and it names its terminal type when asked.
const telnet_telopt_t NamingOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WONT, TELNET_DO},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_TTYPE, TELNET_WILL, TELNET_DONT},
    {-1, 0, 0},
};

}  // namespace

TelnetCaller::TelnetCaller(std::string terminalType, bool readsCp437)
    : TerminalType(std::move(terminalType)) {
  if (readsCp437) Terminal.SpeakCp437();
  // The type picks the option table here, so it has to be known before this call; with an empty
  // one TTYPE is not in the table and the offer is refused.
  Telnet = telnet_init(TerminalType.empty() ? CallerOptions : NamingOptions, OnEvent, 0, this);
}

TelnetCaller::~TelnetCaller() {
  if (Telnet) telnet_free(Telnet);
}

int TelnetCaller::FreePort() { return FreeLoopbackPort(); }

bool TelnetCaller::Connect(int port, std::chrono::milliseconds deadline, in_addr_t host) {
  const int socket = ConnectToLoopback(port, deadline, 0, host);
  return socket >= 0 && Attach(socket);
}

bool TelnetCaller::Attach(int socket, pid_t program) {
  if (socket < 0 || Socket >= 0) return false;
  Socket = socket;
  Terminal.UseFilters(
      [this](std::string_view bytes) {
        // OnEvent only appends, so without this the previous output would be shown again. A read
        // holding nothing but negotiation leaves it empty.
        Decoded.clear();
        telnet_recv(Telnet, bytes.data(), bytes.size());
        return Decoded;
      },
      [this](std::string_view keys) {
        telnet_send(Telnet, keys.data(), keys.size());  // written by the send event
        // The bytes have already gone out, with FFh doubled as telnet requires; returning them too
        // would send them twice.
        return std::string();
      });
  return Terminal.Attach(Socket, program);
}

void TelnetCaller::Write(const char* bytes, std::size_t size) {
  while (size > 0 && Socket >= 0) {
    // MSG_NOSIGNAL turns a door that has closed its end into an error return, where SIGPIPE would
    // kill the test process.
    const ssize_t n = send(Socket, bytes, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
}

void TelnetCaller::OnEvent(telnet_t*, telnet_event_t* event, void* self) {
  auto& caller = *static_cast<TelnetCaller*>(self);
  switch (event->type) {
    case TELNET_EV_DATA: caller.Decoded.append(event->data.buffer, event->data.size); break;
    case TELNET_EV_SEND: caller.Write(event->data.buffer, event->data.size); break;
    case TELNET_EV_TTYPE:
      if (event->ttype.cmd == TELNET_TTYPE_SEND) telnet_ttype_is(caller.Telnet, caller.TerminalType.c_str());
      break;
    default: break;
  }
}
