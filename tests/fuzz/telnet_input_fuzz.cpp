// A caller's bytes into the telnet line, over a real socket left blocking as a BBS hands it
// over: Receive never gives more than asked and always returns, bytes without commands or
// CR come through unchanged, the carrier holds while the caller is there and goes once he
// closes, and whatever the caller left the line in, the door's bytes leave with every 0xFF
// doubled and nothing else changed.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "door/platform/lines/telnet_line.h"

namespace {

constexpr std::uint8_t Iac = 0xFF;
constexpr std::size_t AskSizes[] = {1, 3, 64, 4096};
// The caller writes at most this much before he reads the door's answers, and the door hands
// its output over in pieces as the caller reads it, each piece flushed as the machine does
// before it waits: the harness reads only between calls, and a caller who never reads would
// leave the door no room.
constexpr std::size_t WriteSizes[] = {16, 64, 256, 1024};
constexpr std::size_t SendPiece = 256;

using Bytes = std::vector<std::uint8_t>;

bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) > 0;
}

// Everything the peer has been sent so far.
Bytes TakeAll(int peer) {
  Bytes got;
  std::uint8_t chunk[4096];
  for (ssize_t n; (n = recv(peer, chunk, sizeof chunk, MSG_DONTWAIT)) > 0;) {
    got.insert(got.end(), chunk, chunk + n);
  }
  return got;
}

// Receives until the line gives nothing and the socket holds nothing more for it (or the
// line has given up on the stream). Each time the line is first told to look at once, as the
// idle wait tells it when the socket shows input. Every call hands out bytes or uses some up.
void Drain(HostLine& line, int fd, std::size_t ask, std::size_t sent, Bytes& received) {
  Bytes buffer(ask);  // exactly the size asked for, so a longer copy is caught
  for (std::size_t calls = 0;; ++calls) {
    if (calls > 2 * sent + 16) std::abort();
    line.SetQuiet(false);
    const std::size_t got = line.Receive(buffer.data(), buffer.size());
    if (got > ask) std::abort();
    received.insert(received.end(), buffer.data(), buffer.data() + got);
    if (got == 0 && (line.Descriptor() < 0 || !Readable(fd))) return;
  }
}

// The door's bytes as they left: every 0xFF must come doubled.
bool Undouble(const Bytes& wire, Bytes& bytes) {
  for (std::size_t i = 0; i < wire.size(); ++i) {
    if (wire[i] == Iac && (++i == wire.size() || wire[i] != Iac)) return false;
    bytes.push_back(wire[i]);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte picks how much each write of the caller holds and how much each Receive
  // asks for; the rest is what the caller sends.
  const std::size_t writeSize = WriteSizes[data[0] & 3];
  const std::size_t ask = AskSizes[(data[0] >> 2) & 3];
  const Bytes input(data + 1, data + size);

  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) std::abort();
  const int fd = ends[0], peer = ends[1];
  auto line = MakeTelnetLine(fd);
  TakeAll(peer);  // the door's offers

  Bytes received;
  for (std::size_t from = 0; from < input.size(); from += writeSize) {
    const std::size_t count = std::min(writeSize, input.size() - from);
    if (send(peer, &input[from], count, MSG_DONTWAIT) != static_cast<ssize_t>(count)) std::abort();
    Drain(*line, fd, ask, count, received);
    line->Flush();  // as the machine does at its next wait
    TakeAll(peer);  // the answers to the caller's negotiation
  }

  const bool broken = line->Descriptor() < 0;
  if (!broken && !line->Carrier()) std::abort();
  const auto commandOrCr = [](std::uint8_t b) { return b == Iac || b == '\r'; };
  const bool plain = std::none_of(input.begin(), input.end(), commandOrCr);
  if (plain && received != input) std::abort();

  Bytes wire;
  for (std::size_t from = 0; from < input.size(); from += SendPiece) {
    line->Send(&input[from], std::min(SendPiece, input.size() - from));
    line->Flush();
    const Bytes piece = TakeAll(peer);
    wire.insert(wire.end(), piece.begin(), piece.end());
  }
  Bytes sent;
  if (!Undouble(wire, sent) || (!broken && sent != input)) std::abort();

  close(peer);
  std::uint8_t byte = 0;
  line->SetQuiet(false);  // the hang-up shows as a readable socket
  line->Receive(&byte, 1);
  if (line->Carrier()) std::abort();
  return 0;
}
