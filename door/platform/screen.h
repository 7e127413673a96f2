#pragma once
// The local text screen: an emulated colour text adapter (video memory of 80 x rows cells,
// each a character byte and an attribute byte in video-memory order), with the console
// services the door takes from the PC: a window, a cursor, colours, writing and clearing.
// A screen back-end shows the cells on the host; the cells exist whether or not it draws.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "door/platform/machine/registers.h"
#include "door/platform/video_memory.h"

std::uint8_t CellCharacter(int column, int row);  // 1-based screen coordinates
std::uint8_t CellAttribute(int column, int row);

// Console services. Coordinates are 1-based and relative to the window unless said otherwise.
void ConsoleWrite(std::string_view text);
// Writes as ConsoleWrite does, up to the first control byte (below 32) whose bit is set in
// stops, and gives the count of bytes taken: for an interpreter that acts on some control
// bytes itself and leaves the rest to the console.
std::size_t ConsoleWriteUntil(std::string_view text, std::uint32_t stops);
void ConsoleWriteChar(char c);
void ConsoleWriteLineEnd();
void ConsoleSetWindow(int left, int top, int right, int bottom);
void ConsoleClearWindow();
void ConsoleClearToEndOfLine();
void ConsoleGotoXY(int column, int row);
int ConsoleWhereX();
int ConsoleWhereY();
// Inline, as a screen file's every colour sequence sets them.
inline void ConsoleSetTextColour(int colour) {  // 0-15, plus 128 for blink
  const int blink = (colour & 0x80) != 0 ? 0x80 : 0;
  Video.TextAttr = static_cast<std::uint8_t>((Video.TextAttr & 0x70) | (colour & 0x0F) | blink);
  Video.Dirty = true;
}
inline void ConsoleSetBackground(int colour) {  // 0-7
  Video.TextAttr = static_cast<std::uint8_t>((Video.TextAttr & 0x8F) | ((colour & 0x07) << 4));
  Video.Dirty = true;
}
void ConsoleSetTextMode(int mode);      // clears the screen; the window becomes the whole screen
int ConsoleCurrentMode();
int ConsoleStartupMode();
int ConsoleRows();

// Video BIOS (interrupt 10h) as a VGA colour adapter with a 16-line font answers it:
// 01h set cursor shape, 03h read cursor, 11h/30h font information, 12h/BL=10h EGA information.
void VideoBios(Registers& regs);
// BIOS equipment word (interrupt 11h): bits 4-5 give the initial video mode (2 = 80 x 25 colour).
std::uint16_t BiosEquipmentWord();
// Text video memory at a real-mode segment, its rows in order, or nullptr where the adapter
// has none.
std::uint8_t* VideoMemory(std::uint16_t segment);
