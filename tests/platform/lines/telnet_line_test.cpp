#include "door/platform/lines/telnet_line.h"

#include <gtest/gtest.h>
#include <libtelnet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <chrono>
#include <thread>
#include <utility>
#include <vector>
#include "tests/support/line_io.h"

namespace {

using namespace std::string_literals;

// Only a guard against a test that would hang; no case depends on how long anything takes.
constexpr int PatienceMs = 5000;

// IAC WILL ECHO, IAC WILL SUPPRESS-GO-AHEAD, IAC DO SUPPRESS-GO-AHEAD, IAC WILL BINARY,
// IAC DO BINARY.
const std::string DoorOffers = "\xFF\xFB\x01\xFF\xFB\x03\xFF\xFD\x03\xFF\xFB\x00\xFF\xFD\x00"s;

// A client that takes character mode and binary both ways, and one that refuses everything.
constexpr telnet_telopt_t AgreeingClient[] = {
    {TELNET_TELOPT_ECHO, TELNET_WONT, TELNET_DO},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};
constexpr telnet_telopt_t RefusingClient[] = {{-1, 0, 0}};

// The caller's end of a socketpair, with libtelnet for what a telnet client would do.
struct TelnetCaller {
  TelnetCaller(int fd, const telnet_telopt_t* options)
      : Fd(fd), Telnet(telnet_init(options, OnEvent, 0, this)) {}
  ~TelnetCaller() {
    telnet_free(Telnet);
    if (Fd >= 0) close(Fd);
  }
  TelnetCaller(const TelnetCaller&) = delete;
  TelnetCaller& operator=(const TelnetCaller&) = delete;

  int Fd;
  telnet_t* Telnet;
  std::string Data;  // the data bytes of the door's output the client has decoded
  bool Garbled = false;  // a command the client could not read

  static void OnEvent(telnet_t*, telnet_event_t* event, void* self) {
    auto& caller = *static_cast<TelnetCaller*>(self);
    if (event->type == TELNET_EV_DATA) caller.Data.append(event->data.buffer, event->data.size);
    if (event->type == TELNET_EV_SEND) caller.WritesRaw({event->data.buffer, event->data.size});
    if (event->type == TELNET_EV_IAC || event->type == TELNET_EV_ERROR) caller.Garbled = true;
  }

  void WritesRaw(const std::string& bytes) const {
    ASSERT_EQ(write(Fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Up to count bytes exactly as the door put them on the wire, fewer only if they never come.
  std::string ReadsRaw(std::size_t count) const { return PeerReads(Fd, count, PatienceMs); }
  // Through the client's parser, which answers the door's negotiation.
  void Takes(const std::string& raw) { telnet_recv(Telnet, raw.data(), raw.size()); }
  void HangsUp() {
    close(Fd);
    Fd = -1;
  }
};

struct Session {
  explicit Session(const telnet_telopt_t* options, bool overTcp = false) {
    const std::array<int, 2> fds = overTcp ? ConnectedPair(Pair::Tcp, 32768) : ConnectedPair(Pair::Unix);
    EXPECT_GE(fds[0], 0);
    Door = MakeTelnetLine(fds[0]);
    Caller = std::make_unique<TelnetCaller>(fds[1], options);
  }
  std::unique_ptr<HostLine> Door;
  std::unique_ptr<TelnetCaller> Caller;
};

TEST(TelnetLineTest, OffersCharacterModeAndBinaryBothWaysAtStart) {
  Session session(AgreeingClient);
  EXPECT_EQ(session.Caller->ReadsRaw(DoorOffers.size()), DoorOffers);
  EXPECT_FALSE(WaitReadable(session.Caller->Fd, 0)) << "the door offered more than that";
}

struct Exchange {
  std::string callerWrites;  // raw bytes on the wire
  std::string doorReads;     // what the door's line hands out for them
};

TEST(TelnetLineTest, CarriesTheCallersBytesAndTheDoorsBytes) {
  const struct {
    const char* name;
    const telnet_telopt_t* client;
    std::vector<Exchange> exchanges;
    std::string doorSends;
    std::string wire;  // the door's output after its offers, as the caller's socket gets it
  } cases[] = {
      {"IAC IAC both ways", AgreeingClient,
       {{"\xFF\xFF"s, "\xFF"s}, {"a\xFF\xFF" "b"s, "a\xFF" "b"s}},
       "\xFF" "A\xFF"s, "\xFF\xFF" "A\xFF\xFF"s},
      {"code page 437 and controls pass", AgreeingClient,
       {{"\xB0\xB1\xDB\x1B[0m\t\b\x1A"s, "\xB0\xB1\xDB\x1B[0m\t\b\x1A"s}},
       "\xC9\xCD\xBB\x1B[1;33m\r\n\a\0"s, "\xC9\xCD\xBB\x1B[1;33m\r\n\a\0"s},
      {"CR NUL is one CR", AgreeingClient, {{"a\r\0b"s, "a\rb"}}, "", ""},
      {"CR LF is one CR", AgreeingClient, {{"a\r\nb", "a\rb"}}, "", ""},
      {"Enter split over reads", AgreeingClient,
       {{"a\r", "a\r"}, {"\n", ""}, {"\r", "\r"}, {"\0b"s, "b"}}, "", ""},
      {"lone LF and CR CR stay", AgreeingClient, {{"\n\r\r\n\0"s, "\n\r\r\0"s}}, "", ""},
      {"commands are taken out", AgreeingClient,
       {{"x\xFF\xF1y\xFF\xFA\x18\0ANSI\xFF\xF0\xFF\xF9z"s, "xyz"}, {"\xFF", ""}, {"\xF1!", "!"}},
       "", ""},
      {"other options are refused", AgreeingClient,
       {{"\xFF\xFB\x1F\xFF\xFD\x18k", "k"}}, "ok", "\xFF\xFE\x1F\xFF\xFC\x18ok"},
      {"answers are not answered again", AgreeingClient,
       {{"\xFF\xFD\x01\xFF\xFB\x00\xFF\xFD\x03\xFF\xFC\x1F", ""}}, "ok", "ok"},
      // Past what libtelnet keeps of a subnegotiation (16 KB) it is dropped whole, never keys.
      {"an oversized subnegotiation is dropped whole", AgreeingClient,
       {{"x\xFF\xFA\x18\x00"s + std::string(20000, 'A') + "\xFF\xFF" + std::string(20000, 'B') + "\xFF\xF0y"s, "xy"},
        {"\xFF\xFA\x18\x00"s + std::string(17000, 'C'), ""}, {std::string(3000, 'D') + "\xFF", ""},
        {"\xF0\xFF\xFF" "z", "\xFF" "z"}},
       "", ""},
      {"a subnegotiation cut short by a command", AgreeingClient,
       {{"\xFF\xFA\x18" "abc\xFF\xFB\x1F" "zz"s, "zz"}}, "ok", "\xFF\xFE\x1F" "ok"s},
      {"a client refusing everything", RefusingClient,
       {{"hi\r\n", "hi\r"}}, "ok\xFF"s, "ok\xFF\xFF"s},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Session session(c.client);
    TelnetCaller& caller = *session.Caller;
    const std::string offers = caller.ReadsRaw(DoorOffers.size());
    ASSERT_EQ(offers, DoorOffers);
    caller.Takes(offers);  // the client answers them
    for (const Exchange& exchange : c.exchanges) {
      caller.WritesRaw(exchange.callerWrites);
      EXPECT_EQ(DoorTakes(*session.Door), exchange.doorReads)
          << testing::PrintToString(exchange.callerWrites);
    }
    EXPECT_EQ(DoorTakes(*session.Door), "");
    DoorSends(*session.Door, c.doorSends);
    const std::string wire = caller.ReadsRaw(c.wire.size());
    EXPECT_EQ(wire, c.wire);
    EXPECT_FALSE(WaitReadable(caller.Fd, 0)) << "the door sent more than that";
    caller.Takes(wire);
    EXPECT_EQ(caller.Data, c.doorSends);
    EXPECT_TRUE(session.Door->Carrier());
  }
}

// Once the caller's stream ends, what he typed and the door has not read goes with him, as on
// every line; a stream the door cannot read any more counts as his end.
TEST(TelnetLineTest, LosesTheCarrierAndHisUnreadBytesOnceTheCallersStreamEnds) {
  const struct {
    const char* name;
    std::string callerWrites;
    bool hangsUp;
  } cases[] = {
      {"only negotiation, then gone",
       "\xFF\xFD\x01\xFF\xFB\x1F\xFF\xFA\x1F\0\x50\0\x18\xFF\xF0\xFF\xFE\x00"s, true},
      {"last keys, then gone", "bye\r\n", true},
      {"gone in the middle of a command", "x\xFF\xFA\x18", true},
      {"a compressed stream the door cannot read", "\xFF\xFA\x56\xFF\xF0not deflated"s, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Session session(AgreeingClient);
    session.Caller->WritesRaw(c.callerWrites);
    if (c.hangsUp) {
      const int door = session.Door->Descriptor();
      session.Caller->HangsUp();
      pollfd gone{door, POLLRDHUP, 0};
      ASSERT_EQ(poll(&gone, 1, PatienceMs), 1) << "the socket never showed the hang-up";
      EXPECT_FALSE(session.Door->Carrier()) << "his unread bytes kept the carrier";
    } else {  // the door must read on to find the stream broken
      for (int pass = 0; pass < 50 && session.Door->Carrier(); ++pass) {
        WaitReadable(session.Door->Descriptor(), PatienceMs / 50);
        DoorTakes(*session.Door);
      }
    }
    EXPECT_EQ(DoorTakes(*session.Door), "");
    EXPECT_FALSE(session.Door->Carrier());
    EXPECT_EQ(session.Door->Descriptor(), -1);
    EXPECT_FALSE(session.Door->HoldsInput());
    DoorSends(*session.Door, std::string(1 << 20, '\xFF'));  // taken and dropped, no wait
    EXPECT_TRUE(session.Door->ReadyToSend());
  }
}

// The caller's client names its terminal when the door asks (it may say so before it is
// asked); keys typed meanwhile are kept for the door, and a client that says nothing is
// waited for no longer than it was given.
TEST(TelnetLineTest, AsksTheTerminalTypeOnceAndKeepsTheKeysTypedMeanwhile) {
  const std::string willType = "\xFF\xFB\x18"s;
  const std::string typeIs = "\xFF\xFA\x18\x00xterm-256color\xFF\xF0"s;
  const std::string doType = "\xFF\xFD\x18"s;
  const std::string sendType = "\xFF\xFA\x18\x01\xFF\xF0"s;
  const struct {
    const char* name;
    std::string callerWrites;
    std::string named;
    std::string wire;  // the door's questions after its offers
  } cases[] = {
      {"named", "a" + willType + "b" + typeIs + "c", "xterm-256color", doType + sendType},
      {"refused", "a\xFF\xFC\x18" "b"s, "", doType},
      {"silent", "ab", "", doType},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Session session(AgreeingClient);
    TelnetCaller& caller = *session.Caller;
    caller.Takes(caller.ReadsRaw(DoorOffers.size()));
    caller.WritesRaw(c.callerWrites);
    EXPECT_EQ(session.Door->TerminalType(200), c.named);
    EXPECT_EQ(caller.ReadsRaw(c.wire.size()), c.wire);
    EXPECT_EQ(DoorTakes(*session.Door), c.named.empty() ? "ab" : "abc");
    EXPECT_EQ(session.Door->TerminalType(200), c.named) << "asked again";
    EXPECT_FALSE(WaitReadable(caller.Fd, 0)) << "the door asked twice";
  }
}

// A caller who stops a long display while his socket is full: the purge drops the door's data
// that has not gone out, but never cuts the telnet stream itself (a doubled IAC split in two
// would turn what follows into a command).
TEST(TelnetLineTest, APurgeLeavesTheTelnetStreamWhole) {
  for (int lead = 0; lead < 8; ++lead) {  // shifts where the full socket cuts the stream
    SCOPED_TRACE(lead);
    Session session(AgreeingClient, true);
    TelnetCaller& caller = *session.Caller;
    caller.Takes(caller.ReadsRaw(DoorOffers.size()));
    std::string picture(static_cast<std::size_t>(lead), '.');
    for (int i = 0; i < 10000; ++i) picture += "\xFF.";  // pairs at every offset of the wire
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(picture.data());
    for (int round = 0; round < 100 && session.Door->ReadyToSend(); ++round) session.Door->Send(bytes, picture.size());
    ASSERT_FALSE(session.Door->ReadyToSend()) << "the caller's socket never filled";
    session.Door->Send(bytes, picture.size());
    session.Door->Purge();
    session.Door->Send(reinterpret_cast<const std::uint8_t*>("#end"), 4);
    std::thread drain([&] {
      while (session.Door->Sending()) {
        session.Door->Flush();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    std::string wire;
    while (!wire.ends_with("#end") && WaitReadable(caller.Fd, PatienceMs)) {
      char buffer[65536];
      const ssize_t n = recv(caller.Fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      wire.append(buffer, static_cast<std::size_t>(n));
    }
    drain.join();
    caller.Takes(wire);
    EXPECT_FALSE(caller.Garbled);
    ASSERT_TRUE(caller.Data.ends_with("#end"));
    const std::string before = caller.Data.substr(0, caller.Data.size() - 4);
    EXPECT_EQ(before.find_first_not_of(".\xFF"s), std::string::npos) << "stray bytes in the picture";
  }
}

}  // namespace

// A caller who keeps asking for options the door refuses and never reads the refusals fills
// his socket; taking his bytes must still never wait for him to make room.
TEST(TelnetLineTest, ACallerWhoAsksAndNeverReadsCannotHoldTheDoor) {
  Session session(AgreeingClient);
  std::string requests;
  for (int i = 0; i < 1365; ++i) requests += "\xff\xfd\x27";  // DO an option nobody offers
  std::size_t written = 0;
  for (int round = 0; round < 100; ++round) {
    const ssize_t n = send(session.Caller->Fd, requests.data(), requests.size(), MSG_DONTWAIT);
    if (n > 0) written += static_cast<std::size_t>(n);
    session.Door->SetQuiet(false);
    std::uint8_t buffer[64];
    EXPECT_EQ(session.Door->Receive(buffer, sizeof buffer), 0u);
  }
  EXPECT_GT(written, 200'000u) << "the requests did not fill the caller's side";
  EXPECT_TRUE(session.Door->Carrier());
}
