#pragma once
// The test back-ends of the platform and a fixture that runs the program in-process:
// scripted local keys and caller bytes, scripted random values, a virtual clock, the exact
// bytes the caller receives and the cells of the local screen.

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "door/platform/backends.h"

// Input that becomes available once everything before it has been read, after a delay in
// virtual milliseconds counted from that moment.
struct ScriptChunk {
  int DelayMs = 0;
  std::vector<std::uint16_t> Items;  // keystrokes, or caller bytes in the low byte
  bool DropCarrier = false;          // caller line: the caller hangs up here
};

struct TestClock final : ClockBackend {
  std::int64_t NowMs = 12LL * 3600 * 1000;  // virtual time of day, from midnight
  std::int64_t IdleMs = 0;                  // virtual time spent in idle waits
  TimeOfDay Now() override;
  void Sleep(int milliseconds) override;
  InputWait WaitForInput(int milliseconds, const int* fds, int count) override;
  void SetTime(int hour, int minute, int second = 0);
  // Called at the start of every pause (Sleep), with its length.
  std::function<void(int)> OnSleep;
  // Called when the program waits and every script is used up: it may script more input.
  std::function<void()> WhenStarved;
};

struct TestScreen final : ScreenBackend {
  std::deque<ScriptChunk> Keys;
  std::int64_t NextKeyAtMs = -1;  // when the front chunk arrives, once the queue is empty
  // Runs whenever the program shows its screen (before every wait), so that a test can look
  // at a screen that is gone again once the program ends.
  std::function<void()> OnPresent;
  void Present(const VideoAdapter&) override {
    if (OnPresent) OnPresent();
  }
  void PollKeys() override;
  bool Drawing() const override { return true; }
  bool Exhausted() const { return Keys.empty(); }
};

struct Tone {
  int FrequencyHz;
  std::int64_t OnMs, OffMs;
};
struct TestSpeaker final : SpeakerBackend {
  std::vector<Tone> Tones;
  void ToneOn(int frequencyHz) override;
  void ToneOff() override;
};

struct TestRandom final : RandomBackend {
  std::deque<std::int32_t> Values;  // the results of Random(n), in order
  std::vector<std::string> Faults;  // scripted values that ran out or did not fit
  std::vector<std::int32_t> Asked;  // the n of every call
  void Seed(std::uint32_t) override {}
  std::int32_t Next(std::int32_t n) override;
};

// The caller's side of a remote session: serves the port interface for both driver kinds.
struct TestLine {
  std::deque<ScriptChunk> Incoming;
  std::deque<std::uint8_t> Received;  // arrived at the door, not yet read
  std::int64_t NextChunkAtMs = -1;
  std::string Sent;                  // every byte the door sent, in order
  std::size_t Flushed = 0;           // how much of Sent the last flush of the port saw go
  bool Carrier = true;
  bool Open = false;
  int Purges = 0;
  std::uint32_t Speed = 0;
  void Deliver();
};

extern TestClock* ActiveTestClock;
extern TestLine* ActiveTestLine;

// Resets every program-wide record, as at the start of a run.
void ResetProgramState();

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Scripting. Text is taken byte for byte; "\r" is Enter.
  void Keys(std::string_view text, int delayMs = 0);
  void ExtendedKeys(std::initializer_list<std::uint8_t> scanCodes, int delayMs = 0);
  void CallerTypes(std::string_view bytes, int delayMs = 0);
  void CallerHangsUp(int delayMs = 0);
  void RandomValues(std::initializer_list<std::int32_t> values);

  // Makes the session a remote one on the test line (as a drop file would), or a local one.
  void RemoteSession(int graphicsLevel = 3);
  // A remote caller with ANSI colour on a light grey on black screen: the text window
  // rows 1 to 24, the local colours and the session's default 7 on 0.
  void RemoteColourCallerOnGrey();
  void LocalSession(int graphicsLevel = 3);
  // The game's one pilot, ZANTO QUIRM, on the roster with a score of 0, is the caller; the
  // session's default colour is light grey.
  void ZantoQuirmCalls();

  // Runs an entry point as the whole program; gives its exit code.
  int Run(void (*entry)(), const std::vector<std::string>& arguments = {});
  // Runs a piece of the program (a menu pass, a screen) inside the program's end path.
  int RunPiece(void (*piece)());

  // What the run left.
  const std::string& CallerReceived() const { return line_.Sent; }
  std::string ScreenRow(int row) const;  // 1-based, 80 characters, trailing blanks kept
  std::string ScreenText() const;        // all rows, trailing blanks cut, joined by "\n"
  std::uint8_t AttributeAt(int column, int row) const;
  std::string File(const std::string& name) const;  // a file of the game directory
  void WriteFile(const std::string& name, const std::string& content) const;
  const std::filesystem::path& Directory() const { return dir_; }

  TestClock clock_;
  TestScreen screen_;
  TestSpeaker speaker_;
  TestRandom random_;
  TestLine line_;

 private:
  std::filesystem::path dir_;
  std::filesystem::path oldDir_;
};

// "\x1b[1;33m" and friends, for readable expected bytes.
std::string Esc(std::string_view rest);

// The colour sequences the door sends a caller with ANSI, by the PC colour's name.
inline const std::string Magenta = Esc("[0;35m");
inline const std::string Cyan = Esc("[0;36m");
inline const std::string LightBlue = Esc("[1;34m");
inline const std::string LightGreen = Esc("[1;32m");
inline const std::string LightCyan = Esc("[1;36m");
inline const std::string LightRed = Esc("[1;31m");
inline const std::string LightMagenta = Esc("[1;35m");
inline const std::string Yellow = Esc("[1;33m");
inline const std::string White = Esc("[1;37m");
