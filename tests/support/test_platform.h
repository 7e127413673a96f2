#pragma once
// A fixture that runs the program in-process on the test back-ends (test_backends.h): the
// exact bytes the caller receives and the cells of the local screen.

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/test_backends.h"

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
  // A remote caller whose call has begun, as the door's start-up leaves the session: his
  // name, the minutes he may stay, the default colour light grey, ANSI, the clock started.
  void RemoteCallBegins(const std::string& first = "ZANTO", const std::string& last = "QUIRM",
                        int minutes = 60);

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
