/*
 * Drives the line that MakeUtf8CallerLine puts over a ScriptedLine, in both directions. Output
 * tests send code page 437 bytes and escape sequences down through Send and compare what reached
 * the inner line's Sent; input tests Type UTF-8 into the inner line and read code page bytes back
 * through Receive. The filter remembers an unfinished sequence or character between calls, so the
 * same bytes are fed both whole and in pieces. The other tests cover how a charset is chosen and
 * which questions the filter hands on to the line below.
 */
#include "door/platform/lines/charset_line.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "tests/support/scripted_line.h"

namespace {

using namespace std::string_literals;

struct OutputCase {
  // GoogleTest prints a parameter through this operator, so a failing case shows its name.
  friend std::ostream& operator<<(std::ostream& out, const OutputCase& c) { return out << c.name; }
  const char* name;
  std::string doorSends;
  std::string callerGets;
};

// The line below and the UTF-8 caller's line over it.
struct Utf8Caller {
  // Inner stays ahead of Line: the initializer of Line uses it, and members are destroyed in
  // reverse order, so the upper line goes first.
  ScriptedLine Inner;
  std::unique_ptr<HostLine> Line = MakeUtf8CallerLine(Inner);

  void Sends(const std::string& bytes) {
    Line->Send(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
  // Reads until Receive gives 0 and returns everything it got. atMost is capped at the 64-byte
  // buffer; with 1, a character that decodes to more than one byte has to be handed out over
  // several reads.
  std::string Takes(std::size_t atMost) {
    std::string got;
    std::uint8_t buffer[64];
    for (std::size_t n; (n = Line->Receive(buffer, std::min(atMost, sizeof buffer))) > 0;) {
      got.append(reinterpret_cast<const char*>(buffer), n);
    }
    return got;
  }
};

class CharsetOutput : public ::testing::TestWithParam<OutputCase> {};

// The same bytes whole, one at a time, and cut in two at every place: a sequence split over
// two sends is still one sequence.
TEST_P(CharsetOutput, GivesTheCallerTheGlyphsOfTheLocalScreen) {
  const OutputCase& c = GetParam();
  Utf8Caller whole;
  whole.Sends(c.doorSends);
  EXPECT_EQ(whole.Inner.Sent, c.callerGets);
  Utf8Caller single;
  // std::string(1, byte) keeps a NUL as one byte of data, which the case with the controls depends
  // on.
  for (char byte : c.doorSends) single.Sends(std::string(1, byte));
  EXPECT_EQ(single.Inner.Sent, c.callerGets) << "one byte at a time";
  // Runs from 1 to size - 1, so neither half is empty. Each cut gets a new caller, because a used
  // filter may still hold bytes.
  for (std::size_t cut = 1; cut < c.doorSends.size(); ++cut) {
    Utf8Caller split;
    split.Sends(c.doorSends.substr(0, cut));
    split.Sends(c.doorSends.substr(cut));
    EXPECT_EQ(split.Inner.Sent, c.callerGets) << "cut after " << cut;
  }
}

// 303 bytes in all, well over the hold; its first 280 bytes, used below without the final letter,
// are over it too.
const std::string LongSequence = "\x1b[" + std::string(300, '1') + "m";
// The hold takes 256 bytes: ESC, "[" and 254 more.
const std::string FullHold = "\x1b[" + std::string(254, '1');
// 255 bytes, so one more, a final letter or a line end, makes exactly 256 and still passes. After
// FullHold the same byte would be the 257th.
const std::string AlmostFullHold = "\x1b[" + std::string(253, '1');

// Place decides what a byte means: 0x0e is the glyph ♫ in plain text but ends a sequence that is
// dropped as music, and 0x0c clears the screen in plain text but passes unchanged inside a
// sequence. Literals are cut after a hex escape where a hex digit follows, since "\x0cb" would be
// read as one escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, CharsetOutput,
    ::testing::Values(
        OutputCase{"PlainTextPasses", "Hello, pilot!\r\n", "Hello, pilot!\r\n"},
        OutputCase{"HighBytesBecomeTheirGlyphs", "\xb0\xdb\x80\xe1\xff", "░█Çß\u00a0"},
        OutputCase{"LowBytesTheScreenDrawsBecomeGlyphs", "\x01\x0e\x1a\x1f\x7f", "☺♫→▼⌂"},
        OutputCase{"ControlsTheConsoleActsOnPass", "\a\b\t\n\r"s + '\0', "\a\b\t\n\r"s + '\0'},
        OutputCase{"FormFeedClearsTheScreenAndGoesHome", "a\x0c" "b", "a\x1b[2J\x1b[Hb"},
        OutputCase{"SequencesPass", "\x1b[1;33mX\x1b[2J\x1b[K\x1b[10;20H\x1b[3C",
                   "\x1b[1;33mX\x1b[2J\x1b[K\x1b[10;20H\x1b[3C"},
        OutputCase{"GlyphBytesInsideASequencePass", "\x1b[\x10\x0c" "1m\xb0", "\x1b[\x10\x0c" "1m░"},
        OutputCase{"MusicIsDropped", "a\x1b[MFT120O3L8EGG\x0e" "b\x1b[\x0e" "c", "abc"},
        OutputCase{"MusicCutShortByAFinalLetterPasses", "\x1b[MEC\xb0", "\x1b[MEC░"},
        OutputCase{"EscapeWithoutBracketPassesAndTextGoesOn", "\x1b" "7\xb0\x1b\x1b[0m",
                   "\x1b" "7░\x1b\x1b[0m"},
        OutputCase{"AnUnfinishedSequencePassesBeforeTheNext", "\x1b[1;3\x1b[0m", "\x1b[1;3\x1b[0m"},
        OutputCase{"CarriageReturnEndsASequence", "\x1b[1\r\xb0", "\x1b[1\r░"},
        OutputCase{"AnOverlongSequenceIsDropped", LongSequence + "\xb0", "░"},
        OutputCase{"AnOverlongSequenceEndsAtItsLineEnd", LongSequence.substr(0, 280) + "\rx", "\rx"},
        // The bound, exactly: a sequence that fills the hold passes, one byte more is dropped,
        // and so is a line end that comes when the hold is full.
        OutputCase{"ASequenceThatFillsTheHoldPasses", AlmostFullHold + "m", AlmostFullHold + "m"},
        OutputCase{"OneByteMoreIsDropped", FullHold + "m\xb0", "░"},
        OutputCase{"ALineEndInAFullHoldEndsIt", FullHold + "\rx", "\rx"},
        OutputCase{"ALineEndThatFillsTheHoldPasses", AlmostFullHold + "\rx", AlmostFullHold + "\rx"},
        // Held bytes that are no sequence after all are text: the caller gets only UTF-8.
        OutputCase{"NoSequenceAtItsLineEndIsText", "\x1b[1\xb0\x10\r", "\x1b[1░►\r"},
        OutputCase{"NoSequenceBeforeTheNextIsText", "\x1b[\xdb\x1b[0m", "\x1b[█\x1b[0m"},
        OutputCase{"AHighByteInASequenceIsItsGlyph", "\x1b[\xb0m", "\x1b[░m"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(CharsetLine, APurgeForgetsTheSequenceBeingHeld) {
  Utf8Caller caller;
  // Five bytes with no final letter. If they survived the purge, 0xb0 would join their sequence
  // instead of arriving as a lone glyph.
  caller.Sends("\x1b[1;3");
  caller.Line->Purge();
  caller.Sends("\xb0");
  EXPECT_EQ(caller.Inner.Sent, "░");
}

TEST(CharsetLine, LongRunsArriveWhole) {
  Utf8Caller caller;
  std::string art;
  std::string shown;
  // Each round is 7 bytes in and 11 out, as both block glyphs take three bytes in UTF-8. The
  // single Send below thus carries 35000 bytes and must yield 55000.
  for (int i = 0; i < 5000; ++i) {
    art += "\xdb\xb0 \x1b[0m";
    shown += "█░ \x1b[0m";
  }
  caller.Sends(art);
  EXPECT_EQ(caller.Inner.Sent, shown);
}

// One question mark stands for one character or broken piece, not for one byte: the three bytes of
// € give a single "?". In the last case 0xc3 is cut off by "a", e2 96 is cut off by the next lead
// byte, and c3 a9 is then still read as é, 0x82.
TEST(CharsetLine, TheCallersUtf8BecomesCodePage437) {
  const struct {
    const char* name;
    std::string typed;
    std::string doorReads;
  } cases[] = {
      {"ASCII, DEL and controls stay", "45\x7f" "2\r\x1b[A\b", "45\x7f" "2\r\x1b[A\b"},
      {"letters and blocks", "é░█☺", "\x82\xb0\xdb\x01"},
      {"no glyph in the code page", "€😀x", "??x"},
      {"stray and invalid bytes", "\x80\xbf\xf8\xff" "a", "????a"},
      {"overlong forms and surrogates", "\xc0\x80\xe0\x80\xaf\xed\xa0\x80", "???"},
      {"a character cut off by the next", "\xc3" "a\xe2\x96\xc3\xa9", "?a?\x82"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (std::size_t atMost : {std::size_t{64}, std::size_t{1}}) {
      Utf8Caller whole;
      whole.Inner.Type(c.typed);
      EXPECT_EQ(whole.Takes(atMost), c.doorReads) << "reading " << atMost << " at a time";
      EXPECT_FALSE(whole.Line->HoldsInput());
    }
    Utf8Caller split;  // a byte at a time as it arrives
    std::string got;
    for (char byte : c.typed) {
      split.Inner.Type(std::string(1, byte));
      // Reading after each arriving byte makes Receive answer 0 in the middle of a character; the
      // part already taken must be kept for the next byte.
      got += split.Takes(64);
    }
    EXPECT_EQ(got, c.doorReads) << "arriving a byte at a time";
  }
}

// Words and terminal names are matched without regard to case, but "utf-8" with a hyphen is no
// known word. A bare "ansi" prefix does not settle a terminal: "ansi-bbs" is Cp437 and
// "ansi-256color" is Utf8. An empty terminal name counts as Cp437.
TEST(CharsetLine, TheChoiceOfCharset) {
  const struct {
    const char* word;
    std::optional<CallerCharset> charset;
  } words[] = {
      {"cp437", CallerCharset::Cp437}, {"UTF8", CallerCharset::Utf8}, {"Auto", CallerCharset::Auto},
      {"utf-8", std::nullopt},         {"", std::nullopt},            {"latin1", std::nullopt},
  };
  for (const auto& w : words) EXPECT_EQ(CallerCharsetNamed(w.word), w.charset) << w.word;

  const struct {
    const char* terminal;
    CallerCharset charset;
  } terminals[] = {
      {"ANSI", CallerCharset::Cp437},      {"ansi-bbs", CallerCharset::Cp437},
      {"SyncTERM", CallerCharset::Cp437},  {"SYNCTERM", CallerCharset::Cp437},
      {"NetRunner", CallerCharset::Cp437}, {"mTelnet", CallerCharset::Cp437},
      {"qodem", CallerCharset::Cp437},     {"", CallerCharset::Cp437},
      {"xterm-256color", CallerCharset::Utf8}, {"XTERM", CallerCharset::Utf8},
      {"vt100", CallerCharset::Utf8},      {"linux", CallerCharset::Utf8},
      {"screen", CallerCharset::Utf8},     {"tmux-256color", CallerCharset::Utf8},
      {"PuTTY", CallerCharset::Utf8},      {"ansi-256color", CallerCharset::Utf8},
  };
  for (const auto& t : terminals) EXPECT_EQ(CharsetForTerminalType(t.terminal), t.charset) << t.terminal;

  // The setting lasts beyond the call and goes before the argument: with Utf8 set, Auto is
  // answered with Utf8. It is cleared first and last so that neither an earlier nor a later test
  // in this process is affected.
  SetCallerCharset(std::nullopt);
  EXPECT_EQ(CallerCharsetFor(CallerCharset::Auto), CallerCharset::Auto);
  EXPECT_EQ(CallerCharsetFor(CallerCharset::Cp437), CallerCharset::Cp437);
  SetCallerCharset(CallerCharset::Utf8);
  EXPECT_EQ(CallerCharsetFor(CallerCharset::Auto), CallerCharset::Utf8);
  SetCallerCharset(std::nullopt);
}

// Everything else the door asks of a line reaches the line below.
TEST(CharsetLine, PassesTheLinesOwnAnswersThrough) {
  Utf8Caller caller;
  caller.Line->SetSpeed(19200);
  EXPECT_EQ(caller.Inner.Speed, 19200u);
  // Set to 1, PendingSends makes just the next answer true, and BusyAsks below makes just the next
  // answer false; the second question of each pair shows the change coming through.
  caller.Inner.PendingSends = 1;
  EXPECT_TRUE(caller.Line->Sending());
  EXPECT_FALSE(caller.Line->Sending());
  caller.Inner.BusyAsks = 1;
  EXPECT_FALSE(caller.Line->ReadyToSend());
  EXPECT_TRUE(caller.Line->ReadyToSend());
  caller.Line->AwaitRoom(5);
  EXPECT_EQ(caller.Inner.RoomWaitMs, 5);
  caller.Inner.Type("x");
  EXPECT_TRUE(caller.Line->HoldsInput());
  EXPECT_EQ(caller.Takes(64), "x");
  EXPECT_TRUE(caller.Line->Carrier());
  caller.Inner.CarrierOn = false;
  EXPECT_FALSE(caller.Line->Carrier());
}

// A cut-off character and the key after it decode to two bytes; a read with room for one
// leaves the key waiting in the filter, and a hang-up takes it with the caller.
TEST(CharsetLine, AKeyWaitingInTheFilterGoesWithTheCaller) {
  Utf8Caller caller;
  caller.Inner.Type("\xc3x");
  std::uint8_t one = 0;
  // 0xc3 followed by "x" decodes to "?" and "x". The one-byte buffer takes the "?", and the "x"
  // stays behind in the filter.
  ASSERT_EQ(caller.Line->Receive(&one, 1), 1u);
  EXPECT_EQ(one, '?');
  ASSERT_TRUE(caller.Line->HoldsInput());
  caller.Inner.CarrierOn = false;
  // Carrier is asked before HoldsInput, so the test requires the waiting key to be gone once the
  // loss has been seen.
  EXPECT_FALSE(caller.Line->Carrier());
  EXPECT_FALSE(caller.Line->HoldsInput());
  EXPECT_EQ(caller.Takes(64), "");
}

}  // namespace
