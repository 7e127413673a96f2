/*
 * Runs the door inside the test process against a scripted world: virtual clock, local keys,
 * caller line, speaker and random values. SetUp installs these back-ends, clears the program's
 * globals and moves into a fresh temporary directory; TearDown undoes it. In between, a test fills
 * the session and queues its input, calls Run, then examines the screen, the line and the files.
 * The port functions find the current line through ActiveTestLine, so they work only between SetUp
 * and TearDown.
 */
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
#include "session/door_session.h"
#include "door/hot_keys.h"
#include "door/platform/door_log.h"
#include "door/platform/lines/port_lines.h"
#include "door/platform/machine/interrupts.h"
#include "door/platform/keyboard.h"
#include "door/platform/process.h"
#include "door/platform/screen.h"
#include "door/platform/machine/serial_service.h"
#include "door/time_limit.h"
#include "session/video_utils.h"
#include "game/game_state.h"
#include "game/pilot_roster.h"

namespace {

// The caller's side of the port, for whichever driver kind the door selects.
bool LineSelect(std::uint16_t, std::uint16_t) {
  ActiveTestLine->Open = true;
  return true;
}
void LineSetSpeed(std::uint16_t, std::uint32_t speed) { ActiveTestLine->Speed = speed; }
void LineSend(std::uint16_t, std::uint8_t value) {
  ActiveTestLine->Sent.push_back(static_cast<char>(value));
}
// Gives 0 when nothing has arrived, which looks the same as a received zero byte; LineAvailable
// tells the two apart.
std::uint8_t LineReceive(std::uint16_t) {
  TestLine& line = *ActiveTestLine;
  line.Deliver();
  if (line.Received.empty()) return 0;
  const std::uint8_t value = line.Received.front();
  line.Received.pop_front();
  return value;
}
bool LineAvailable(std::uint16_t) {
  // Looking is what moves the script on: the next chunk's delay starts at the first look after the
  // earlier bytes are read.
  ActiveTestLine->Deliver();
  return !ActiveTestLine->Received.empty();
}
bool LineCarrier(std::uint16_t) {
  // Delivers first, so that a program watching only the carrier still notices a hang-up. Deliver
  // does nothing while bytes are unread, so the carrier drops only after they are taken.
  ActiveTestLine->Deliver();
  return ActiveTestLine->Carrier;
}
// Remembers a position in Sent: after 40 bytes, a flush and 5 more, Flushed is 40 and the last 5
// are known to be unflushed.
void LineFlush(std::uint16_t) { ActiveTestLine->Flushed = ActiveTestLine->Sent.size(); }
void LinePurge(std::uint16_t) { ++ActiveTestLine->Purges; }
void LineClose(std::uint16_t) { ActiveTestLine->Open = false; }

const ComDriverOps TestLineOps = {LineSelect, LineSetSpeed,  LineSend,  LineReceive, LineAvailable,
                                  LineCarrier, LineFlush, LinePurge, LineClose};

}  // namespace

// The program keeps its state in globals that outlive a test in the same process, so new global
// state needs its reset here or it leaks into the next test.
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
  AnsiReset();
  MusicReset();
  ResetLog();
}

void SessionTest::SetUp() {
  oldDir_ = std::filesystem::current_path();
  // mkdtemp writes the real name over the X's, so this must be a writable array and is copied into
  // dir_ only afterwards.
  char pattern[] = "/tmp/astrolux-session-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  dir_ = pattern;
  std::filesystem::current_path(dir_);
  ActiveTestClock = &clock_;
  ActiveTestScreen = &screen_;
  ActiveTestLine = &line_;
  UsePlatformBackends({&screen_, &clock_, &speaker_, &random_});
  ResetProgramState();
  // Both driver kinds get the same table, so the scripted line is reached whichever one the door
  // selects.
  ComInstallDriver(ComDriverFossil, &TestLineOps);
  ComInstallDriver(ComDriverInternal, &TestLineOps);
}

void SessionTest::TearDown() {
  // TestRandom only notes a missing or unfit value and returns 0, so the run goes on and the test
  // fails here.
  for (const auto& fault : random_.Faults) ADD_FAILURE() << fault;
  ComInstallStandardDrivers();
  UseHostBackends();
  ActiveTestClock = nullptr;
  ActiveTestScreen = nullptr;
  ActiveTestLine = nullptr;
  std::filesystem::current_path(oldDir_);
  // With an error code, a failed removal does not throw out of the teardown.
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

// The text is one chunk with one delay: with 500, "AB" becomes due as a whole 500 virtual ms after
// the first look that finds the earlier keys used up.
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

// An empty chunk that only drops the carrier, queued behind the bytes scripted before it.
void SessionTest::CallerHangsUp(int delayMs) { line_.Incoming.push_back({delayMs, {}, true}); }

void SessionTest::RandomValues(std::initializer_list<std::int32_t> values) {
  random_.Values.insert(random_.Values.end(), values.begin(), values.end());
}

// Levels 3 and above turn colour on. The port number is given twice, in the session and to
// ComSelectPort, and both must agree.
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

// Sets up a roster of one: the count, the name and the score stand in separate files and have to
// match, as does the pilot's name in Game.
void SessionTest::ZantoQuirmCalls() {
  WriteFile("NUM_NAME.DAT", "1\r\n");
  WriteFile("NAMES.DAT", "ZANTO QUIRM\r\n");
  WriteFile("SCORES.DAT", "0\r\n");
  Session.UserFirstName = "ZANTO";
  Session.UserLastName = "QUIRM";
  Game.PilotName = "ZANTO QUIRM";
  Session.DefaultForeground = 7;
}

void SessionTest::RemoteCallBegins(const std::string& first, const std::string& last, int minutes) {
  Session.UserFirstName = first;
  Session.UserLastName = last;
  // The field has 16 bits, so minutes must not exceed 32767.
  Session.MinutesAllowed = static_cast<std::int16_t>(minutes);
  Session.DefaultForeground = 7;
  RemoteSession(3);
  RecordStartTime();
}

void SessionTest::LocalSession(int graphicsLevel) {
  Session.LocalMode = true;
  Session.GraphicsLevel = static_cast<std::uint8_t>(graphicsLevel);
  Session.AnsiColour = graphicsLevel >= 3;
  Session.BbsType = Local;
}

// Input has to be queued before this call, or added by the clock's WhenStarved; a program left
// waiting over 120 virtual seconds without any is ended with a failure.
int SessionTest::Run(void (*entry)(), const std::vector<std::string>& arguments) {
  return ProgramRun(arguments, entry);
}

int SessionTest::RunPiece(void (*piece)()) { return ProgramRun({}, piece); }

std::string SessionTest::ScreenRow(int row) const {
  std::string text;
  for (int column = 1; column <= ScreenColumns; ++column) {
    // One byte for each cell, as the screen holds it and not as UTF-8, so an index into the row is
    // the column less one.
    text.push_back(static_cast<char>(CellCharacter(column, row)));
  }
  return text;
}

std::string SessionTest::ScreenText() const {
  std::string all;
  for (int row = 1; row <= Video.Rows; ++row) {
    std::string text = ScreenRow(row);
    // For "HI" and blanks the last other character is at 1, so the cut is at 2; on a blank row
    // npos + 1 wraps to 0 and the whole row goes.
    text.erase(text.find_last_not_of(' ') + 1);
    if (row > 1) all += '\n';
    all += text;
  }
  return all;
}

std::uint8_t SessionTest::AttributeAt(int column, int row) const {
  return CellAttribute(column, row);
}

// A file that does not exist reads as an empty string, just like an empty one.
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

// Keeping the escape in its own literal matters: written together, "\x1bD" would take the D as
// another hex digit.
std::string Esc(std::string_view rest) { return "\x1b" + std::string(rest); }
