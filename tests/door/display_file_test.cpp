// Screen files on the test platform: which variant is shown, the page prompt, the control
// keys, and the exact bytes the caller receives.

#include <sys/stat.h>

#include <cctype>
#include <filesystem>
#include <ostream>
#include <string>

#include "comm/port.h"
#include "comm/uart_driver.h"
#include "door/display_file.h"
#include "door/door_console.h"
#include "session/door_session.h"
#include "door/platform/lines/port_lines.h"
#include "door/platform/machine/interrupts.h"
#include "door/platform/machine/serial_service.h"
#include "door/platform/screen.h"
#include "tests/support/ansi_corpus.h"
#include "tests/support/test_platform.h"

namespace {

const std::string Prompt = "Continue,Stop,Non-stop ? ";
const std::string PromptErase(26, '\b');
const std::string ColourReset = Esc("[0;37m");

Text255 ShownName;
void ShowFile() { DisplayFile(ShownName); }

// CR LF lines "tag line NN" numbered from first to last.
std::string Lines(const std::string& tag, int first, int last) {
  std::string text;
  for (int n = first; n <= last; ++n) {
    text += tag + " line " + (n < 10 ? "0" : "") + std::to_string(n) + "\r\n";
  }
  return text;
}

class Display : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    Session.DefaultForeground = 7;
    Session.LocalForeground = 14;  // the colour the game had before the file
    Session.PagingOn = true;
    Session.LocalAnsi = false;
  }

  int Show(std::string_view name) {
    ShownName = name;
    return RunPiece(ShowFile);
  }

  void ExpectModesRestored() const {
    EXPECT_TRUE(Session.PagingOn);
    EXPECT_FALSE(Session.LocalAnsi);
  }
};

// Choice of the variant by graphics level.

struct ChoiceCase {
  friend std::ostream& operator<<(std::ostream& out, const ChoiceCase& c) { return out << c.name; }
  const char* name;
  int level;
  std::vector<std::string> present;
  const char* asked;
  const char* shown;  // nullptr: the missing-file message
  bool paged;
};

class DisplayChoice : public Display, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(DisplayChoice, ShowsTheRichestVariantPresent) {
  const ChoiceCase& c = GetParam();
  RemoteSession(c.level);
  for (const std::string& file : c.present) WriteFile(file, Lines(file, 1, 30));
  if (c.paged) CallerTypes("c", 1);  // at the prompt
  EXPECT_EQ(Show(c.asked), 0);

  std::string expected;
  if (c.shown == nullptr) {
    expected = "File " + std::string(c.asked) + " missing - please inform sysop\r\n";
  } else if (c.paged) {
    expected = Lines(c.shown, 1, 23) + Prompt + PromptErase + Lines(c.shown, 24, 30);
  } else {
    expected = Lines(c.shown, 1, 30);
  }
  if (c.shown != nullptr && Session.AnsiColour) expected += ColourReset;
  EXPECT_EQ(CallerReceived(), expected);
  ExpectModesRestored();
}

const std::vector<std::string> AllVariants = {"NAME.MUS", "NAME.ANS", "NAME.ASC", "NAME"};

INSTANTIATE_TEST_SUITE_P(
    Table, DisplayChoice,
    ::testing::Values(
        ChoiceCase{"Level4TakesMusPaged", 4, AllVariants, "NAME", "NAME.MUS", true},
        ChoiceCase{"Level4FallsBackToAns", 4, {"NAME.ANS", "NAME"}, "NAME", "NAME.ANS", false},
        ChoiceCase{"Level4FallsBackToAsc", 4, {"NAME.ASC", "NAME"}, "NAME", "NAME.ASC", false},
        ChoiceCase{"Level4FallsBackToBareName", 4, {"NAME"}, "NAME", "NAME", true},
        ChoiceCase{"AboveLevel4CountsAs4", 9, {"NAME.MUS", "NAME.ANS"}, "NAME", "NAME.MUS", true},
        ChoiceCase{"Level3TakesAnsNonStop", 3, AllVariants, "NAME", "NAME.ANS", false},
        ChoiceCase{"Level3NeverTakesMus", 3, {"NAME.MUS", "NAME.ASC"}, "NAME", "NAME.ASC", false},
        ChoiceCase{"Level2TakesAsc", 2, AllVariants, "NAME", "NAME.ASC", false},
        ChoiceCase{"Level2FallsBackToBareName", 2, {"NAME.ANS", "NAME"}, "NAME", "NAME", true},
        ChoiceCase{"Level1TakesBareName", 1, AllVariants, "NAME", "NAME", true},
        ChoiceCase{"Level1WithOnlyAnsIsMissing", 1, {"NAME.ANS", "NAME.ASC"}, "NAME", nullptr, false},
        ChoiceCase{"Level0TakesBareName", 0, {"NAME.ASC", "NAME"}, "NAME", "NAME", true},
        ChoiceCase{"DottedNameAsGivenAndPaged", 3, {"NAME.TXT", "NAME.TXT.ANS", "NAME.ANS"}, "NAME.TXT",
                   "NAME.TXT", true},
        ChoiceCase{"DottedNameGetsNoExtension", 3, {"NAME.TXT.ANS"}, "NAME.TXT", nullptr, false},
        ChoiceCase{"NothingFoundShowsErrorFile", 3, {"ERROR", "OTHER.ANS"}, "NAME", "ERROR", true},
        ChoiceCase{"NameFoundIgnoringCase", 3, {"name.ans"}, "NAME", "name.ans", false},
        ChoiceCase{"NoVariantAtAll", 4, {}, "NAME", nullptr, false}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(Display, MissingFileIsReportedWithoutMorePromptOrColour) {
  RemoteSession(3);
  Session.LineCount = 23;  // the message would be the 24th line of a paged screen
  EXPECT_EQ(Show("LAUNCH"), 0);
  const std::string message = "File LAUNCH missing - please inform sysop";
  EXPECT_EQ(CallerReceived(), message + "\r\n");
  EXPECT_EQ(Session.LocalForeground, 14);
  EXPECT_EQ(ScreenRow(1).substr(0, message.size()), message);
  ExpectModesRestored();
}

// A FIFO is not waited on and a device not read for ever: neither is a screen file.
TEST_F(Display, FifoOrDeviceCountsAsMissing) {
  ASSERT_EQ(::mkfifo((Directory() / "LAUNCH.ANS").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", Directory() / "DEPART.ANS");
  RemoteSession(3);
  for (const char* name : {"LAUNCH", "LAUNCH.ANS", "DEPART.ANS"}) {
    SCOPED_TRACE(name);
    line_.Sent.clear();
    EXPECT_EQ(Show(name), 0);
    EXPECT_EQ(CallerReceived(), "File " + std::string(name) + " missing - please inform sysop\r\n");
  }
}

TEST_F(Display, UnreadableFileEndsTheProgramWithReadError) {
  RemoteSession(1);
  // Opens, but reading its first byte fails: nothing is mapped at address 0.
  EXPECT_EQ(Show("/proc/self/mem"), 100);
  EXPECT_EQ(CallerReceived(), "");
}

// The page prompt of a 60-line file, answered in every way.

struct PageCase {
  friend std::ostream& operator<<(std::ostream& out, const PageCase& c) { return out << c.name; }
  const char* name;
  std::string answers;                         // one per prompt
  std::vector<std::pair<int, int>> shownRuns;  // lines shown before each prompt, and after the last
};

class DisplayPaging : public Display, public ::testing::WithParamInterface<PageCase> {};

TEST_P(DisplayPaging, PromptComesEvery23Lines) {
  const PageCase& c = GetParam();
  RemoteSession(3);
  WriteFile("SIXTY.TXT", Lines("L", 1, 60));
  for (char answer : c.answers) CallerTypes(std::string(1, answer), 1);
  EXPECT_EQ(Show("SIXTY.TXT"), 0);

  std::string expected;
  for (std::size_t run = 0; run < c.shownRuns.size(); ++run) {
    expected += Lines("L", c.shownRuns[run].first, c.shownRuns[run].second);
    if (run < c.answers.size()) expected += Prompt + PromptErase;
  }
  expected += ColourReset;
  EXPECT_EQ(CallerReceived(), expected);
  EXPECT_EQ(ScreenText().find("Continue"), std::string::npos) << "the prompt stays on the local screen";
  EXPECT_TRUE(line_.Incoming.empty() && line_.Received.empty()) << "an answer was not asked for";
  ExpectModesRestored();
}

INSTANTIATE_TEST_SUITE_P(
    Answers, DisplayPaging,
    ::testing::Values(PageCase{"Continue", "Cc", {{1, 23}, {24, 46}, {47, 60}}},
                      PageCase{"AnyOtherKeyContinues", "\rx", {{1, 23}, {24, 46}, {47, 60}}},
                      PageCase{"NonStop", "N", {{1, 23}, {24, 60}}},
                      PageCase{"NonStopLowerCase", "n", {{1, 23}, {24, 60}}},
                      PageCase{"Stop", "S", {{1, 23}}},
                      PageCase{"StopLowerCase", "s", {{1, 23}}},
                      PageCase{"StopAtSecondPrompt", "cS", {{1, 23}, {24, 46}}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(Display, HangUpAtThePromptEndsTheProgram) {
  RemoteSession(3);
  WriteFile("SIXTY.TXT", Lines("L", 1, 60));
  CallerHangsUp(1);
  EXPECT_EQ(Show("SIXTY.TXT"), 0);
  EXPECT_EQ(CallerReceived().substr(0, 23 * 11 + Prompt.size()), Lines("L", 1, 23) + Prompt);
  EXPECT_EQ(CallerReceived().find("L line 24"), std::string::npos);
}

// The abort keys, from either side, in the middle of a picture.

struct AbortCase {
  friend std::ostream& operator<<(std::ostream& out, const AbortCase& c) { return out << c.name; }
  const char* name;
  char key;
  bool fromCaller;
  bool localSession;
};

class DisplayAbort : public Display, public ::testing::WithParamInterface<AbortCase> {};

TEST_P(DisplayAbort, AbortKeyEndsWithALineEndAndNoColour) {
  const AbortCase& c = GetParam();
  if (c.localSession) {
    LocalSession(3);
  } else {
    RemoteSession(3);
  }
  const std::string picture = Lines("art", 1, 10);
  WriteFile("PICTURE.ANS", picture);
  // Each character of the file takes one waiting key, so the 41st key meets the 41st byte.
  const std::string keys = std::string(40, 'x') + c.key;
  if (c.fromCaller) {
    CallerTypes(keys);
  } else {
    Keys(keys);
  }
  EXPECT_EQ(Show("PICTURE"), 0);

  if (c.localSession) {
    EXPECT_EQ(CallerReceived(), "");
  } else {
    EXPECT_EQ(CallerReceived(), picture.substr(0, 40) + "\r\n");
  }
  EXPECT_EQ(line_.Purges, c.localSession ? 0 : 1);
  EXPECT_EQ(ScreenRow(3).substr(0, 12), "art line 03 ");
  EXPECT_EQ(ScreenRow(4).substr(0, 2), "a ");
  EXPECT_EQ(Video.CursorRow, 4);
  EXPECT_EQ(Video.CursorColumn, 0);
  EXPECT_EQ(Session.LocalForeground, 14);
  ExpectModesRestored();
}

INSTANTIATE_TEST_SUITE_P(
    Keys, DisplayAbort,
    ::testing::Values(AbortCase{"CallerCtrlC", '\x03', true, false},
                      AbortCase{"CallerCtrlK", '\x0b', true, false},
                      AbortCase{"SysopCtrlCInRemoteSession", '\x03', false, false},
                      AbortCase{"SysopCtrlKInLocalSession", '\x0b', false, true}),
    [](const auto& p) { return std::string(p.param.name); });

// A caller line that types Ctrl-K once half a megabyte has reached it, and notes how much
// it had accepted when the door took the key.
struct AbortingCaller final : HostLine {
  static constexpr std::size_t KeyAfter = 512 * 1024;
  std::string Sent;
  std::size_t AcceptedAtKey = std::string::npos;
  int Descriptor() const override { return -1; }
  std::size_t Receive(std::uint8_t* buffer, std::size_t size) override {
    if (AcceptedAtKey != std::string::npos || Sent.size() < KeyAfter || size == 0) return 0;
    buffer[0] = '\x0b';
    AcceptedAtKey = Sent.size();
    return 1;
  }
  void Send(const std::uint8_t* bytes, std::size_t size) override {
    Sent.append(reinterpret_cast<const char*>(bytes), size);
  }
  bool Carrier() override { return true; }
};

// Through the real drivers and the emulated devices: a display that hands on runs of bytes
// stops within one run of the key. The internal driver may still let its transmit ring
// (256 bytes) go out before the purge; the FOSSIL driver holds nothing.
TEST_F(Display, CtrlKInAMegabyteLetsAtMostOneRunMoreReachTheCaller) {
  constexpr std::size_t OneRun = 255;
  std::string picture;
  while (picture.size() < 1024 * 1024) picture += Esc("[1;3") + std::to_string(picture.size() % 8) + "m\xdb\xb2 x\r\n";
  WriteFile("BIG.ANS", picture);
  for (const bool fossil : {true, false}) {
    SCOPED_TRACE(fossil ? "FOSSIL" : "internal");
    RemoteSession(3);
    ComInstallStandardDrivers();
    MachineReset();
    UartDriverReset();
    SerialServiceReset();
    AbortingCaller caller;
    UseHostLine(1, &caller);
    ComReset();
    if (fossil) ComUseFossil();
    ComSelectPort(1);
    ComSetSpeed(38400);
    EXPECT_EQ(Show("BIG"), 0);
    ComClosePort();
    ResetHostLines();

    ASSERT_NE(caller.AcceptedAtKey, std::string::npos) << "the key was never read";
    ASSERT_GE(caller.Sent.size(), caller.AcceptedAtKey + 2);
    const std::size_t shown = caller.Sent.size() - 2;
    EXPECT_EQ(caller.Sent.substr(shown), "\r\n");
    EXPECT_EQ(caller.Sent.substr(0, shown), picture.substr(0, shown));
    EXPECT_LE(shown, caller.AcceptedAtKey + OneRun + (fossil ? 0 : ComState.ComTransmitBufferSize));
  }
}

// Ctrl-S (and the caller's left cursor key, which arrives as Ctrl-S) pauses until any key.

struct PauseCase {
  friend std::ostream& operator<<(std::ostream& out, const PauseCase& c) { return out << c.name; }
  const char* name;
  std::string pause;
  std::string resume;
  bool fromCaller;
  bool aborted;
};

class DisplayPause : public Display, public ::testing::WithParamInterface<PauseCase> {};

TEST_P(DisplayPause, PauseWaitsForTheNextKey) {
  const PauseCase& c = GetParam();
  RemoteSession(3);
  const std::string picture = Esc("[1;36m") + Lines("art", 1, 5);
  WriteFile("PICTURE.ANS", picture);
  const std::int64_t start = clock_.NowMs;
  if (c.fromCaller) {
    CallerTypes("xxxxx" + c.pause);
    CallerTypes(c.resume, 5000);
  } else {
    Keys("xxxxx" + c.pause);
    Keys(c.resume, 5000);
  }
  EXPECT_EQ(Show("PICTURE"), 0);

  EXPECT_GE(clock_.NowMs - start, 5000) << "the display did not wait";
  EXPECT_EQ(CallerReceived(), c.aborted ? picture.substr(0, 5) + "\r\n" : picture + ColourReset);
  EXPECT_TRUE(line_.Incoming.empty() && line_.Received.empty() && screen_.Exhausted());
  ExpectModesRestored();
}

INSTANTIATE_TEST_SUITE_P(
    Keys, DisplayPause,
    ::testing::Values(PauseCase{"CallerCtrlS", "\x13", "x", true, false},
                      PauseCase{"CallerLeftArrow", "\x1b[D", " ", true, false},
                      PauseCase{"SysopCtrlS", "\x13", "x", false, false},
                      PauseCase{"AbortKeyAfterPause", "\x13", "\x03", true, true}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(Display, SysopSeesThePictureThroughTheAnsiInterpreter) {
  RemoteSession(3);
  Session.LocalColour = true;
  WriteFile("COLOUR.ANS", Esc("[1;33m") + "Hi");
  EXPECT_EQ(Show("COLOUR"), 0);
  EXPECT_EQ(CallerReceived(), Esc("[1;33m") + "Hi" + ColourReset);
  EXPECT_EQ(ScreenRow(1).substr(0, 3), "Hi ");
  EXPECT_EQ(AttributeAt(1, 1) & 0x0F, 14);
  ExpectModesRestored();
}

// Ctrl-Z ends the text; nothing after it is shown.

TEST_F(Display, CtrlZEndsTheFile) {
  struct Case {
    std::string content, shown;
  };
  for (const Case& c : {Case{"\x1aHidden\r\n", ""}, Case{"Shown\x1aHidden\x1a", "Shown"}}) {
    SCOPED_TRACE(c.content);
    line_.Sent.clear();
    RemoteSession(3);
    WriteFile("CUT.ANS", c.content);
    EXPECT_EQ(Show("CUT"), 0);
    EXPECT_EQ(CallerReceived(), c.shown + ColourReset);
    EXPECT_EQ(ScreenRow(1).find("Hidden"), std::string::npos);
    ExpectModesRestored();
  }
}

// A terminal's answer during a picture (art may ask for the cursor position) is no key: it
// neither stops the file nor holds it until the caller types.
TEST_F(Display, ACursorPositionReportDuringAPictureIsNoKey) {
  RemoteSession(3);
  const std::string picture = Lines("art", 1, 30);
  WriteFile("ASK.ANS", picture);
  CallerTypes("\x1b[24;80R");
  EXPECT_EQ(Show("ASK"), 0);
  EXPECT_EQ(CallerReceived(), picture + ColourReset);
  EXPECT_TRUE(line_.Incoming.empty() && line_.Received.empty()) << "the answer was taken";
}

// ESC and a letter typed at once during a picture: the display's poll takes the ESC (which
// does nothing there) and leaves the letter it pushed back for the game's next key, as the
// door's key check counts only keys still to be read. A later key is the fallback.
char KeyAfterThePicture = 0;
TEST_F(Display, TheLetterAfterAnEscapeDuringAPictureIsTheGamesNextKey) {
  for (const bool fromCaller : {true, false}) {
    SCOPED_TRACE(fromCaller ? "caller" : "sysop");
    line_.Sent.clear();
    RemoteSession(3);
    const std::string picture = Lines("art", 1, 30);
    WriteFile("ESCAPE.ANS", picture);
    ShownName = "ESCAPE";
    if (fromCaller) {
      CallerTypes("\x1bq");
      CallerTypes("z", 5000);
    } else {
      Keys("\x1bq");
      Keys("z", 5000);
    }
    KeyAfterThePicture = 0;
    EXPECT_EQ(RunPiece([] {
                ShowFile();
                KeyAfterThePicture = DoorReadKey();
              }),
              0);
    EXPECT_EQ(CallerReceived(), picture + ColourReset);
    EXPECT_EQ(KeyAfterThePicture, 'q');
  }
}

// Real art reaches the caller byte for byte, up to its first Ctrl-Z.

class DisplayArt : public Display, public ::testing::WithParamInterface<const char*> {};

TEST_P(DisplayArt, CallerReceivesEveryByteBeforeCtrlZ) {
  SKIP_WITHOUT_ANSI_CORPUS();
  const std::string art = ReadAnsiCorpusFile(GetParam());
  ASSERT_FALSE(art.empty()) << "art file " << GetParam() << " not found in " << AnsiCorpusFolder();
  RemoteSession(3);
  WriteFile("ART.ANS", art);
  EXPECT_EQ(Show("ART"), 0);
  EXPECT_EQ(CallerReceived(), art.substr(0, art.find('\x1a')) + ColourReset);
  ExpectModesRestored();
}

// NUL and other C0 bytes, SAUCE behind a Ctrl-Z; Ctrl-C, Ctrl-K, Ctrl-N and form feeds as
// glyphs; an early Ctrl-Z inside the picture; BS bytes; LF-only lines.
INSTANTIATE_TEST_SUITE_P(Corpus, DisplayArt,
                         ::testing::Values("bs-alove.ans", "logon.ans", "controlcharacters.ans",
                                           "x-news_bug.ans", "clanad.ans"),
                         [](const auto& p) {
                           std::string name;
                           for (const char* c = p.param; *c != '\0'; ++c) {
                             if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                           }
                           return name;
                         });

}  // namespace
