#include "tests/support/test_platform.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "ansi/ansi_music.h"
#include "ansi/ansi_terminal.h"
#include "comm/port.h"
#include "comm/uart_driver.h"
#include "door/door_console.h"
#include "door/door_session.h"
#include "door/hot_keys.h"
#include "door/platform/lines/host_line.h"
#include "door/platform/machine/interrupts.h"
#include "door/platform/keyboard.h"
#include "door/platform/process.h"
#include "door/platform/screen.h"
#include "door/platform/machine/serial_service.h"
#include "door/video_utils.h"
#include "game/game_state.h"
#include "game/pilot_roster.h"

TestClock* ActiveTestClock = nullptr;
TestLine* ActiveTestLine = nullptr;

namespace {

constexpr std::int64_t DayMs = 24LL * 3600 * 1000;
// Virtual time a program may wait for input after every scripted input is used up: past it
// the test has not scripted what the program waits for, and the run is ended.
constexpr std::int64_t StarvationLimitMs = 120'000;

std::int64_t Now() { return ActiveTestClock != nullptr ? ActiveTestClock->NowMs : 0; }

// Takes the front chunk of a script once its delay, counted from the first look, has passed.
bool TakeDueChunk(std::deque<ScriptChunk>& script, std::int64_t& dueAt, ScriptChunk& chunk) {
  if (script.empty()) return false;
  if (dueAt < 0) dueAt = Now() + script.front().DelayMs;
  if (Now() < dueAt) return false;
  chunk = std::move(script.front());
  script.pop_front();
  dueAt = -1;
  return true;
}

TestScreen* ActiveTestScreen = nullptr;

bool ScriptsExhausted() {
  const bool keysDone = ActiveTestScreen == nullptr || ActiveTestScreen->Exhausted();
  const bool lineDone = ActiveTestLine == nullptr || ActiveTestLine->Incoming.empty();
  return keysDone && lineDone;
}

// The caller's side of the port, for whichever driver kind the door selects.
bool LineSelect(std::uint16_t, std::uint16_t) {
  ActiveTestLine->Open = true;
  return true;
}
void LineSetSpeed(std::uint16_t, std::uint32_t speed) { ActiveTestLine->Speed = speed; }
void LineSend(std::uint16_t, std::uint8_t value) {
  ActiveTestLine->Sent.push_back(static_cast<char>(value));
}
std::uint8_t LineReceive(std::uint16_t) {
  TestLine& line = *ActiveTestLine;
  line.Deliver();
  if (line.Received.empty()) return 0;
  const std::uint8_t value = line.Received.front();
  line.Received.pop_front();
  return value;
}
bool LineAvailable(std::uint16_t) {
  ActiveTestLine->Deliver();
  return !ActiveTestLine->Received.empty();
}
bool LineCarrier(std::uint16_t) {
  ActiveTestLine->Deliver();
  return ActiveTestLine->Carrier;
}
void LineFlush(std::uint16_t) { ActiveTestLine->Flushed = ActiveTestLine->Sent.size(); }
void LinePurge(std::uint16_t) { ++ActiveTestLine->Purges; }
void LineClose(std::uint16_t) { ActiveTestLine->Open = false; }

const ComDriverOps TestLineOps = {LineSelect, LineSetSpeed,  LineSend,  LineReceive, LineAvailable,
                                  LineCarrier, LineFlush, LinePurge, LineClose};

}  // namespace

TimeOfDay TestClock::Now() {
  const std::int64_t ms = NowMs % DayMs;
  return {static_cast<int>(ms / 3'600'000), static_cast<int>(ms / 60'000 % 60),
          static_cast<int>(ms / 1000 % 60), static_cast<int>(ms / 10 % 100)};
}

void TestClock::Sleep(int milliseconds) {
  if (OnSleep) OnSleep(milliseconds);
  if (milliseconds > 0) NowMs += milliseconds;
}

InputWait TestClock::WaitForInput(int milliseconds, const int*, int) {
  // While scripted input is still to come, each wait is one millisecond that ends with
  // input, so that keys and caller bytes arrive exactly when the script has them due.
  if (!ScriptsExhausted()) {
    NowMs += 1;
    IdleMs = 0;
    return {true, true, 1};
  }
  if (WhenStarved) {  // a scripted caller that answers what it sees
    WhenStarved();
    if (!ScriptsExhausted()) {
      NowMs += 1;
      IdleMs = 0;
      return {true, true, 1};
    }
  }
  NowMs += milliseconds;
  IdleMs += milliseconds;
  if (IdleMs > StarvationLimitMs) {
    IdleMs = 0;
    ADD_FAILURE() << "the program waits for input the test did not script";
    ProgramEnd(250);
  }
  return {false, false, milliseconds};
}

void TestClock::SetTime(int hour, int minute, int second) {
  NowMs = ((hour * 60LL + minute) * 60 + second) * 1000;
}

void TestScreen::PollKeys() {
  ScriptChunk chunk;
  if (!TakeDueChunk(Keys, NextKeyAtMs, chunk)) return;
  for (std::uint16_t key : chunk.Items) KeyboardPush(key);
}

void TestSpeaker::ToneOn(int frequencyHz) { Tones.push_back({frequencyHz, Now(), -1}); }

void TestSpeaker::ToneOff() {
  if (!Tones.empty() && Tones.back().OffMs < 0) Tones.back().OffMs = Now();
}

std::int32_t TestRandom::Next(std::int32_t n) {
  Asked.push_back(n);
  if (Values.empty()) {
    Faults.push_back("no scripted value left for Random(" + std::to_string(n) + ")");
    return 0;
  }
  const std::int32_t value = Values.front();
  Values.pop_front();
  if (value < 0 || value >= n) {
    Faults.push_back("scripted value " + std::to_string(value) + " does not fit Random(" +
                     std::to_string(n) + ")");
    return 0;
  }
  return value;
}

void TestLine::Deliver() {
  if (!Received.empty() || !Carrier) return;
  ScriptChunk chunk;
  if (!TakeDueChunk(Incoming, NextChunkAtMs, chunk)) return;
  for (std::uint16_t byte : chunk.Items) Received.push_back(static_cast<std::uint8_t>(byte));
  if (chunk.DropCarrier) Carrier = false;
}

void ResetProgramState() {
  Session = DoorSession{};
  Game = GameState{};
  Roster = PilotRoster{};
  ComReset();
  MachineReset();
  UartDriverReset();
  SerialServiceReset();
  ResetHostLines();
  VideoReset();
  KeyboardClear();
  ExitProc = nullptr;
  HotKeyActions.fill(nullptr);
  for (auto& label : HotKeyLabels) label.Clear();
  VideoUtilsStart();
  AnsiTerminal = AnsiTerminalState{};
  MusicReset();
}

void SessionTest::SetUp() {
  oldDir_ = std::filesystem::current_path();
  char pattern[] = "/tmp/astrolux-session-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  dir_ = pattern;
  std::filesystem::current_path(dir_);
  ActiveTestClock = &clock_;
  ActiveTestScreen = &screen_;
  ActiveTestLine = &line_;
  UsePlatformBackends({&screen_, &clock_, &speaker_, &random_});
  ResetProgramState();
  ComInstallDriver(ComDriverFossil, &TestLineOps);
  ComInstallDriver(ComDriverInternal, &TestLineOps);
}

void SessionTest::TearDown() {
  for (const auto& fault : random_.Faults) ADD_FAILURE() << fault;
  ComInstallStandardDrivers();
  UseHostBackends();
  ActiveTestClock = nullptr;
  ActiveTestScreen = nullptr;
  ActiveTestLine = nullptr;
  std::filesystem::current_path(oldDir_);
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

void SessionTest::Keys(std::string_view text, int delayMs) {
  ScriptChunk chunk{delayMs, {}, false};
  for (char c : text) chunk.Items.push_back(Keystroke(static_cast<std::uint8_t>(c)));
  screen_.Keys.push_back(std::move(chunk));
}

void SessionTest::ExtendedKeys(std::initializer_list<std::uint8_t> scanCodes, int delayMs) {
  ScriptChunk chunk{delayMs, {}, false};
  for (std::uint8_t scan : scanCodes) chunk.Items.push_back(ExtendedKey(scan));
  screen_.Keys.push_back(std::move(chunk));
}

void SessionTest::CallerTypes(std::string_view bytes, int delayMs) {
  ScriptChunk chunk{delayMs, {}, false};
  for (char c : bytes) chunk.Items.push_back(static_cast<std::uint8_t>(c));
  line_.Incoming.push_back(std::move(chunk));
}

void SessionTest::CallerHangsUp(int delayMs) { line_.Incoming.push_back({delayMs, {}, true}); }

void SessionTest::RandomValues(std::initializer_list<std::int32_t> values) {
  random_.Values.insert(random_.Values.end(), values.begin(), values.end());
}

void SessionTest::RemoteSession(int graphicsLevel) {
  Session.LocalMode = false;
  Session.GraphicsLevel = static_cast<std::uint8_t>(graphicsLevel);
  Session.AnsiColour = graphicsLevel >= 3;
  Session.BbsType = DoorSys;
  Session.ComPort = 1;
  Session.BaudRate = 38400;
  ComSelectPort(1);
}

void SessionTest::RemoteColourCallerOnGrey() {
  Session.LocalColour = true;
  Session.DefaultForeground = 7;
  ConsoleSetWindow(1, 1, ScreenColumns, 24);
  SetLocalForeground(7);
  SetLocalBackground(0);
  RemoteSession(3);
}

void SessionTest::ZantoQuirmCalls() {
  WriteFile("NUM_NAME.DAT", "1\r\n");
  WriteFile("NAMES.DAT", "ZANTO QUIRM\r\n");
  WriteFile("SCORES.DAT", "0\r\n");
  Session.UserFirstName = "ZANTO";
  Session.UserLastName = "QUIRM";
  Game.PilotName = "ZANTO QUIRM";
  Session.DefaultForeground = 7;
}

void SessionTest::LocalSession(int graphicsLevel) {
  Session.LocalMode = true;
  Session.GraphicsLevel = static_cast<std::uint8_t>(graphicsLevel);
  Session.AnsiColour = graphicsLevel >= 3;
  Session.BbsType = Local;
}

int SessionTest::Run(void (*entry)(), const std::vector<std::string>& arguments) {
  return ProgramRun(arguments, entry);
}

int SessionTest::RunPiece(void (*piece)()) { return ProgramRun({}, piece); }

std::string SessionTest::ScreenRow(int row) const {
  std::string text;
  for (int column = 1; column <= ScreenColumns; ++column) {
    text.push_back(static_cast<char>(CellCharacter(column, row)));
  }
  return text;
}

std::string SessionTest::ScreenText() const {
  std::string all;
  for (int row = 1; row <= Video.Rows; ++row) {
    std::string text = ScreenRow(row);
    text.erase(text.find_last_not_of(' ') + 1);
    if (row > 1) all += '\n';
    all += text;
  }
  return all;
}

std::uint8_t SessionTest::AttributeAt(int column, int row) const {
  return CellAttribute(column, row);
}

std::string SessionTest::File(const std::string& name) const {
  std::ifstream in(dir_ / name, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

void SessionTest::WriteFile(const std::string& name, const std::string& content) const {
  std::ofstream out(dir_ / name, std::ios::binary);
  out << content;
}

std::string Esc(std::string_view rest) { return "\x1b" + std::string(rest); }
