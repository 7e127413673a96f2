/*
 * Resets the layers under the door, one after another, before DoorInit.
 */
#include "door/door_start.h"

#include "ansi/ansi_terminal.h"
#include "comm/port.h"
#include "comm/uart_driver.h"
#include "session/video_utils.h"

void DoorStart() {
  UartDriverReset();
  ComReset();
  VideoUtilsStart();
  AnsiStart();
}
