// The start of the layers under the door, as the game runs it before the door's own start-up:
// each layer afterwards is at its start, whatever it held, and the local screen shows the
// ANSI terminal's start-up lines.

#include "door/door_start.h"

#include <gtest/gtest.h>

#include "ansi/ansi_music.h"
#include "comm/port.h"
#include "comm/uart_driver.h"
#include "session/video_utils.h"
#include "tests/support/test_platform.h"

namespace {

class DoorStartTest : public SessionTest {};

TEST_F(DoorStartTest, StartsTheDriverThePortInterfaceTheVideoUtilitiesAndTheAnsiTerminal) {
  ComUseFossil();
  ComSelectPort(3);
  UartState.Ports[1].IsOpen = true;  // a port record that is no start's
  Music.MusicOctave = 6;
  VideoUtils.ScreenSaveBuffer = nullptr;

  DoorStart();

  EXPECT_FALSE(UartState.Ports[1].IsOpen);
  EXPECT_EQ(ComState.ComDriver, ComDriverInternal);
  EXPECT_EQ(ComState.ComPortNumber, 1);
  EXPECT_FALSE(ComState.ComPortReady) << "the port is selected, not opened";
  EXPECT_NE(VideoUtils.ScreenSaveBuffer, nullptr);
  EXPECT_EQ(Music.MusicOctave, MusicSettings{}.MusicOctave);
  EXPECT_EQ(ScreenRow(1).substr(0, 36), " ANSI-BBS driver routines installed.");
}

}  // namespace
