// The sysop's chat: keys from both sides echoed to the caller and the local screen in the
// colours of their side, the end on ESC from either side, and the word wrap.

#include "door/forced_chat.h"

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "door/door_console.h"
#include "session/door_session.h"
#include "door/platform/keyboard.h"
#include "door/platform/screen.h"
#include "tests/support/test_platform.h"

namespace {

std::string Padded(std::string text) {
  text.resize(ScreenColumns, ' ');
  return text;
}

std::string Times(int count, const std::string& text) {
  std::string all;
  for (int i = 0; i < count; ++i) all += text;
  return all;
}

// What the caller receives before the first key, and after the ESC that ends the chat.
const std::string ChatOpens = "\r\n" + Esc("[1;31m") + "Chat mode enabled. ESC exits.\r\n" + Esc("[1;34m");
const std::string ChatCloses = "\x1b" + Esc("[0;37m");
const std::string Rubout = "\b \b";

// A remote caller with ANSI colour, light grey on black; the chat starts at the top left, so
// its banner is on row 2 and the typing starts on row 3.
class ForcedChatTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    RemoteColourCallerOnGrey();
  }

  // Each row from row 3 on, and the colours of its first cells ('y' yellow, 'b' light blue).
  void ExpectTyping(const std::vector<std::pair<std::string, std::string>>& rows) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const int row = static_cast<int>(i) + 3;
      EXPECT_EQ(ScreenRow(row), Padded(rows[i].first)) << "row " << row;
      const std::string& colours = rows[i].second;
      for (std::size_t column = 0; column < colours.size(); ++column) {
        EXPECT_EQ(AttributeAt(static_cast<int>(column) + 1, row), colours[column] == 'y' ? 0x0E : 0x09)
            << "row " << row << " column " << column + 1;
      }
    }
  }

  void ExpectChatOver() {
    EXPECT_EQ(ScreenRow(2), Padded("Chat mode enabled. ESC exits."));
    EXPECT_EQ(AttributeAt(1, 2), 0x0C);
    EXPECT_EQ(Session.LocalForeground, 7);
    EXPECT_EQ(Video.TextAttr, 0x07);
    EXPECT_TRUE(line_.Incoming.empty() && line_.Received.empty() && screen_.Keys.empty());
  }
};

// ---------------------------------------------------------------------------------------
// Both sides

struct Typed {
  bool caller;
  std::string text;
};

struct SidesCase {
  friend std::ostream& operator<<(std::ostream& out, const SidesCase& c) { return out << c.name; }
  const char* name;
  std::vector<Typed> typing;  // in this order, well apart
  std::string callerReceives;  // between the chat's opening and its close
  std::vector<std::pair<std::string, std::string>> rows;
};

class ChatSides : public ForcedChatTest, public ::testing::WithParamInterface<SidesCase> {};

TEST_P(ChatSides, EchoEveryKeyInTheColourOfItsSide) {
  const SidesCase& c = GetParam();
  // Each side's script waits from its previous chunk, so the delays keep the order given.
  constexpr int Apart = 200;
  int lastCaller = -1, lastSysop = -1;
  for (int i = 0; i < static_cast<int>(c.typing.size()); ++i) {
    const Typed& t = c.typing[static_cast<std::size_t>(i)];
    int& last = t.caller ? lastCaller : lastSysop;
    const int delay = (i - last) * Apart - (last < 0 ? Apart : 0);
    if (t.caller) {
      CallerTypes(t.text, delay);
    } else {
      Keys(t.text, delay);
    }
    last = i;
  }
  EXPECT_EQ(RunPiece(ForcedChat), 0);
  EXPECT_EQ(CallerReceived(), ChatOpens + c.callerReceives + ChatCloses);
  ExpectTyping(c.rows);
  ExpectChatOver();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChatSides,
    ::testing::Values(
        SidesCase{"CallerEnds",
                  {{true, "hi"}, {false, "yo"}, {true, "\x1b"}},
                  Yellow + "hi" + LightBlue + "yo" + Yellow,
                  {{"hiyo\x1b", "yybby"}}},
        SidesCase{"SysopEnds",
                  {{false, "yo"}, {true, "hi"}, {false, "\x1b"}},
                  "yo" + Yellow + "hi" + LightBlue,
                  {{"yohi\x1b", "bbyyb"}}},
        SidesCase{"BackspaceAndEnter",
                  {{true, "ab\bc\rd"}, {true, "\x1b"}},
                  Yellow + "ab\b" + " \b" + "c\r\nd",
                  {{"ac", "yy"}, {"d\x1b", "yy"}}},
        SidesCase{"DeleteRubsOutAsBackspaceDoes",
                  {{true, "ab\x7f" "c"}, {true, "\x1b"}},
                  Yellow + "ab\b" + " \b" + "c",
                  {{"ac\x1b", "yyy"}}}),
    [](const auto& p) { return std::string(p.param.name); });

// The terminal reads ESC and a letter typed at once as Alt plus the letter, except while a
// chat runs: the chat says so for as long as it runs, however it ends.
TEST_F(ForcedChatTest, AsksTheTerminalToTakeEscapeAloneWhileItRuns) {
  std::vector<bool> alone;
  screen_.OnPresent = [&] { alone.push_back(EscapeStandsAlone()); };
  Keys("hi");
  Keys("\x1b", 200);
  EXPECT_EQ(RunPiece(ForcedChat), 0);
  ASSERT_FALSE(alone.empty());
  EXPECT_EQ(std::count(alone.begin(), alone.end(), false), 0) << "at some wait of the chat";
  EXPECT_FALSE(EscapeStandsAlone()) << "after the chat";

  alone.clear();
  CallerHangsUp(200);
  EXPECT_EQ(RunPiece(ForcedChat), 0);
  EXPECT_NE(ScreenText().find("Carrier Dropped"), std::string::npos) << "the hang-up ended the chat";
  EXPECT_EQ(std::count(alone.begin(), alone.end(), false), 0) << "at some wait of the second chat";
  EXPECT_FALSE(EscapeStandsAlone()) << "after a chat the caller hung up in";
}

// ---------------------------------------------------------------------------------------
// Word wrap past column 75

struct WrapCase {
  friend std::ostream& operator<<(std::ostream& out, const WrapCase& c) { return out << c.name; }
  const char* name;
  std::string keys;            // the sysop's, before the ESC
  std::string callerReceives;  // between the chat's opening and its close
  std::vector<std::string> rows;
};

class ChatWrap : public ForcedChatTest, public ::testing::WithParamInterface<WrapCase> {};

TEST_P(ChatWrap, MovesTheWordBeingTypedOrBreaksTheLine) {
  const WrapCase& c = GetParam();
  Keys(c.keys + "\x1b");
  EXPECT_EQ(RunPiece(ForcedChat), 0);
  EXPECT_EQ(CallerReceived(), ChatOpens + c.callerReceives + ChatCloses);
  std::vector<std::pair<std::string, std::string>> rows;
  for (const std::string& row : c.rows) rows.push_back({row, ""});
  rows.back().first += '\x1b';
  ExpectTyping(rows);
  EXPECT_EQ(ScreenRow(static_cast<int>(c.rows.size()) + 3), Padded(""));
  ExpectChatOver();
}

const std::string A70(70, 'a');

INSTANTIATE_TEST_SUITE_P(
    Cases, ChatWrap,
    ::testing::Values(
        WrapCase{"WordAfterABlankMovesWhole",
                 A70 + " wxyz!",
                 A70 + " wxyz" + Times(4, Rubout) + "\r\n" + "wxyz!",
                 {A70, "wxyz!"}},
        WrapCase{"LineWithoutABlankBreaks",
                 std::string(76, 'a'),
                 std::string(75, 'a') + "\r\n" + "a",
                 {std::string(75, 'a'), "a"}},
        // The moved word starts a line with no blank: a word that fills it breaks there.
        WrapCase{"MovedWordGrowingPastTheEdgeBreaks",
                 A70 + " " + std::string(80, 'b'),
                 A70 + " bbbb" + Times(4, Rubout) + "\r\n" + "bbbb" + std::string(71, 'b') + "\r\n" +
                     std::string(5, 'b'),
                 {A70, std::string(75, 'b'), std::string(5, 'b')}},
        // The blank rubbed out takes the wrap point with it: no letter is shown twice.
        WrapCase{"BlankRubbedOutBreaksPlainly",
                 A70 + " \b" + std::string(6, 'b'),
                 A70 + " \b" + " \b" + std::string(5, 'b') + "\r\n" + "b",
                 {A70 + std::string(5, 'b'), "b"}},
        WrapCase{"EnterForgetsTheBlank",
                 A70 + " \r" + std::string(76, 'b'),
                 A70 + " \r\n" + std::string(75, 'b') + "\r\n" + "b",
                 {A70, std::string(75, 'b'), "b"}}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
