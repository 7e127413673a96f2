#include "door/platform/lines/telnet_line.h"

#include <libtelnet.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <vector>

#include "door/platform/lines/gathering_line.h"
#include "door/platform/lines/socket_line.h"
#include "door/platform/process.h"
#include "door/platform/trace.h"

namespace {

// What the door agrees to when the caller asks: it echoes and suppresses go-ahead itself,
// lets the caller suppress go-ahead, and speaks binary both ways. The caller echoing is
// refused, and so is every option not listed: libtelnet answers those WONT or DONT.
constexpr telnet_telopt_t DoorOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

// The longest the wait for the terminal type goes without looking at pending signals.
constexpr long long SignalCheckMs = 250;

// How much is taken from the socket at a time.
constexpr std::size_t ChunkSize = 4096;

// Where the caller's raw stream stands, as far as a subnegotiation goes: libtelnet keeps at
// most 16 KB of one, and past that gives up on it and hands the rest out as data, which must
// never become keys. The states follow libtelnet's parser: an IAC inside a subnegotiation
// followed by anything but SE or IAC ends it, and that byte is a command.
class SubnegotiationScan {
 public:
  bool Inside() const { return At == State::Telopt || At == State::Data || At == State::Iac; }
  void Step(std::uint8_t byte) {
    switch (At) {
      case State::Outside: At = byte == TELNET_IAC ? State::Command : State::Outside; break;
      case State::Command: Command(byte); break;
      case State::Option: At = State::Outside; break;
      case State::Telopt: At = State::Data; break;
      case State::Data: At = byte == TELNET_IAC ? State::Iac : State::Data; break;
      case State::Iac:
        if (byte == TELNET_SE) {
          At = State::Outside;
        } else if (byte == TELNET_IAC) {
          At = State::Data;
        } else {
          Command(byte);
        }
        break;
    }
  }

 private:
  enum class State : std::uint8_t { Outside, Command, Option, Telopt, Data, Iac };
  void Command(std::uint8_t byte) {
    if (byte == TELNET_SB) {
      At = State::Telopt;
    } else if (byte == TELNET_WILL || byte == TELNET_WONT || byte == TELNET_DO || byte == TELNET_DONT) {
      At = State::Option;
    } else {
      At = State::Outside;  // a doubled IAC (a data byte) or a command of its own
    }
  }
  State At = State::Outside;
};

// The door's data bytes are gathered (Output) before they are encoded, and a purge drops only
// those: what the socket line holds is telnet already, where a cut could split a doubled IAC
// or drop an answer to the caller's negotiation.
struct TelnetLine final : GatheredOutput<TelnetLine> {
  explicit TelnetLine(std::unique_ptr<HostLine> raw);
  ~TelnetLine() override { telnet_free(Telnet); }
  TelnetLine(const TelnetLine&) = delete;
  TelnetLine& operator=(const TelnetLine&) = delete;

  std::unique_ptr<HostLine> Raw;  // the socket line under the filter
  telnet_t* Telnet = nullptr;
  std::vector<std::uint8_t> Held;  // decoded bytes not yet handed out, from Next on
  std::size_t Next = 0;
  bool AfterCr = false;  // the last data byte held was a CR
  SubnegotiationScan Scan;
  bool InSubnegotiation = false;  // of the bytes the parser is being given now
  bool Broken = false;   // the parser gave up on the caller's stream
  bool AskingType = false;  // the door waits for the caller's client to name its terminal
  bool TypeKnown = false;   // the client has named its terminal, or will not
  std::string TypeName;

  int Descriptor() const override { return Broken ? -1 : Raw->Descriptor(); }
  std::size_t Receive(std::uint8_t* buffer, std::size_t size) override;
  // A run drops what comes once the stream is broken.
  bool TakesOutput() const { return !Broken; }
  // While the socket line is full the data waits here, where a purge drops it whole.
  bool HandOnGathered(std::size_t) {
    if (Output.Full() || (Output.Due() && Raw->ReadyToSend())) Encode();
    return true;
  }
  bool ReadyToSend() override { return Raw->ReadyToSend(); }
  void AwaitRoom(int ms) override { Raw->AwaitRoom(ms); }
  bool Sending() override { return !Output.Empty() || Raw->Sending(); }
  // Both counts only grow, so their sum moves whenever either does.
  std::uint64_t OutputChanges() override {
    const std::uint64_t raw = Raw->OutputChanges();
    return raw == 0 ? 0 : raw + Changes.Value;
  }
  void Flush() override {
    Encode();
    Raw->Flush();
  }
  void SetQuiet(bool quiet) override { Raw->SetQuiet(quiet); }
  // The socket's carrier: once the caller is gone, what he typed and the door has not read
  // goes with him, as on every line.
  bool Carrier() override {
    if (!Broken && Raw->Carrier()) return true;
    Held.clear();
    Next = 0;
    return false;
  }
  bool HoldsInput() const override { return Next < Held.size(); }
  std::string TerminalType(int waitMs) override;

  void Decode();
  void Parse(const std::uint8_t* bytes, std::size_t size);
  void Hold(const char* data, std::size_t size);
  void Encode() {
    if (!Broken && !Output.Empty()) {
      telnet_send(Telnet, reinterpret_cast<const char*>(Output.Data()), Output.Size);
    }
    Output.Clear();
    Changes.Moved();
  }
};

// libtelnet reports no event when a client refuses an option the door asked for, so the refusal
// of the terminal type is looked for in the raw bytes: the byte after an IAC is its command
// (or the second IAC of a doubled one), never the start of another command.
bool RefusesTerminalType(const std::uint8_t* bytes, std::size_t size) {
  for (std::size_t i = 0; i + 2 < size; ++i) {
    if (bytes[i] != TELNET_IAC) continue;
    if (bytes[i + 1] == TELNET_WONT && bytes[i + 2] == TELNET_TELOPT_TTYPE) return true;
    ++i;
  }
  return false;
}

void OnTelnetEvent(telnet_t*, telnet_event_t* event, void* userData) {
  TelnetLine& line = *static_cast<TelnetLine*>(userData);
  switch (event->type) {
    case TELNET_EV_DATA:  // inside a subnegotiation: the rest of one too long to keep
      if (!line.InSubnegotiation) line.Hold(event->data.buffer, event->data.size);
      break;
    case TELNET_EV_SEND:
      line.Raw->Send(reinterpret_cast<const std::uint8_t*>(event->data.buffer), event->data.size);
      break;
    case TELNET_EV_WILL:  // only asked for the terminal type: the option table takes no other
      if (event->neg.telopt == TELNET_TELOPT_TTYPE) telnet_ttype_send(line.Telnet);
      break;
    case TELNET_EV_TTYPE:
      if (event->ttype.cmd == TELNET_TTYPE_IS && !line.TypeKnown) {
        line.TypeName = event->ttype.name ? event->ttype.name : "";
        line.TypeKnown = true;
      }
      break;
    case TELNET_EV_ERROR:
      line.Broken = true;  // what follows can no longer be told apart: treat it as a hang-up
      break;
    default:
      break;  // negotiation is answered by the option table; other commands mean nothing here
  }
}

// The door offers character mode (it echoes, no go-ahead) and binary both ways at once, so a
// caller's client need not ask. libtelnet remembers what it asked, so an answer is never
// answered again and negotiation cannot go round in circles.
TelnetLine::TelnetLine(std::unique_ptr<HostLine> raw) : Raw(std::move(raw)) {
  TraceWireSpeaksTelnet();
  Telnet = telnet_init(DoorOptions, OnTelnetEvent, 0, this);
  telnet_negotiate(Telnet, TELNET_WILL, TELNET_TELOPT_ECHO);
  telnet_negotiate(Telnet, TELNET_WILL, TELNET_TELOPT_SGA);
  telnet_negotiate(Telnet, TELNET_DO, TELNET_TELOPT_SGA);
  telnet_negotiate(Telnet, TELNET_WILL, TELNET_TELOPT_BINARY);
  telnet_negotiate(Telnet, TELNET_DO, TELNET_TELOPT_BINARY);
  Raw->Flush();  // the offers go out before the caller's first wait
}

std::size_t TelnetLine::Receive(std::uint8_t* buffer, std::size_t size) {
  // While the caller leaves the door's output (and its answers) unread, his further bytes
  // stay in the socket until the next flush has made room.
  if (!HoldsInput() && Raw->ReadyToSend()) Decode();
  const std::size_t count = std::min(size, Held.size() - Next);
  std::copy_n(Held.begin() + static_cast<std::ptrdiff_t>(Next), count, buffer);
  Next += count;
  return count;
}

// One chunk from the socket through the parser, which answers negotiation at once and hands
// the data bytes to Hold. One chunk per call: a caller sending nothing but commands cannot
// keep the door here, and the socket still shows readable for what is left.
void TelnetLine::Decode() {
  if (!HoldsInput()) {
    Held.clear();
    Next = 0;
  }
  if (Broken) return;
  std::uint8_t chunk[ChunkSize];
  const std::size_t got = Raw->Receive(chunk, sizeof chunk);
  // Answers to the caller's negotiation are gathered like all output and leave at the
  // machine's next wait: a caller who sends requests and never reads must not make a
  // Receive wait for room in his socket.
  if (AskingType && RefusesTerminalType(chunk, got)) TypeKnown = true;
  Parse(chunk, got);
}

// The chunk goes to the parser in pieces that end where a subnegotiation begins or ends, so
// the data it hands out is known to lie inside one or not.
void TelnetLine::Parse(const std::uint8_t* bytes, std::size_t size) {
  std::size_t from = 0;
  for (std::size_t i = 0; i < size; ++i) {
    Scan.Step(bytes[i]);
    if (Scan.Inside() == InSubnegotiation) continue;
    telnet_recv(Telnet, reinterpret_cast<const char*>(bytes + from), i + 1 - from);
    from = i + 1;
    InSubnegotiation = Scan.Inside();
  }
  if (from < size) telnet_recv(Telnet, reinterpret_cast<const char*>(bytes + from), size - from);
}

// Asked once, at the start of the call: the caller's keys that come meanwhile are held for
// the door like any others. A client that does not answer at all leaves the name empty.
std::string TelnetLine::TerminalType(int waitMs) {
  if (TypeKnown) return TypeName;
  telnet_negotiate(Telnet, TELNET_DO, TELNET_TELOPT_TTYPE);
  AskingType = true;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  for (;;) {
    Raw->Flush();
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (TypeKnown || Broken || left.count() <= 0 || !Raw->Carrier()) break;
    ActOnPendingSignals();
    pollfd ready{Raw->Descriptor(), POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(std::min<long long>(left.count(), SignalCheckMs))) <= 0) continue;
    Raw->SetQuiet(false);
    Decode();
  }
  AskingType = false;
  TypeKnown = true;  // one question per call: a late answer changes nothing
  return TypeName;
}

// Enter from a telnet client is CR LF or CR NUL, and most clients keep sending it so after
// binary mode is agreed; the door reads Enter as a CR alone. So an LF or NUL right after a CR
// is dropped in either mode (also when the two arrive in different chunks); a lone LF stays.
void TelnetLine::Hold(const char* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    const auto byte = static_cast<std::uint8_t>(data[i]);
    const bool endOfEnter = AfterCr && (byte == '\n' || byte == '\0');
    AfterCr = byte == '\r';
    if (!endOfEnter) Held.push_back(byte);
  }
}

}  // namespace

std::unique_ptr<HostLine> MakeTelnetLine(int fd) {
  return std::make_unique<TelnetLine>(MakeSocketLine(fd));
}

std::unique_ptr<HostLine> MakeTelnetLineFrom(const std::string& argument, std::string& error) {
  const int fd = SocketDescriptorFrom(argument, error);
  return fd < 0 ? nullptr : MakeTelnetLine(fd);
}
