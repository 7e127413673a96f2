/*
 * Works the local text screen through video BIOS calls and its memory. VideoSegment and
 * CharacterHeight ask DetectAdapter anew at each call. SaveScreen and RestoreScreen share the one
 * buffer and cursor position in VideoUtils, so a second save overwrites the first. Before
 * VideoUtilsStart has run, only the cursor position is saved.
 */
#include "session/video_utils.h"

#include <cstring>

#include "base/ascii_case.h"
#include "door/platform/files.h"
#include "door/platform/machine/registers.h"
#include "door/platform/screen.h"

VideoUtilsState VideoUtils;

void VideoUtilsStart() {
  // The static makes later calls hand out the same zeroed buffer; it is kept until the program
  // ends.
  static std::uint8_t* const buffer = new std::uint8_t[ScreenSaveSize]();
  VideoUtils.ScreenSaveBuffer = buffer;
}

AdapterKind DetectAdapter() {
  Registers regs;
  regs.AX = 0x1200;
  regs.BX = 0x0010;
  VideoBios(regs);
  // BL went in as 10h; a BIOS without this EGA call leaves it unchanged. When it did change, BH
  // tells colour (0) from mono.
  if (regs.BL() != 0x10) return regs.BH() == 0 ? AdapterEgaColour : AdapterEgaMono;
  // Bits 4 and 5 hold the initial video mode: 0x30 gives 3, the monochrome adapter.
  const int initialMode = (BiosEquipmentWord() >> 4) & 3;
  return initialMode == 3 ? AdapterMonochrome : AdapterColour;
}

std::uint16_t VideoSegment() {
  const AdapterKind kind = DetectAdapter();
  return kind == AdapterMonochrome || kind == AdapterEgaMono ? MonoTextSegment : ColourTextSegment;
}

int CharacterHeight() {
  switch (DetectAdapter()) {
    case AdapterColour: return 8;
    case AdapterMonochrome: return 14;
    // EGA and later can load other fonts, so the BIOS is asked; CX returns the scan lines per
    // character.
    default: {
      Registers regs;
      regs.AX = 0x1130;
      regs.BX = 0x0000;
      VideoBios(regs);
      return regs.CX;
    }
  }
}

void HideCursor() {
  Registers regs;
  regs.AX = 0x0100;
  // Bit 5 of the start line, in CH, turns the cursor off.
  regs.CX = 0x2000;
  VideoBios(regs);
}

void ShowCursor() {
  const int height = CharacterHeight();
  Registers regs;
  regs.AX = 0x0100;
  // The cursor takes the last two scan lines of the cell: 14 and 15 at a height of 16.
  regs.CX = Registers::Make(static_cast<std::uint8_t>(height - 2), static_cast<std::uint8_t>(height - 1));
  VideoBios(regs);
}

void SaveScreen() {
  const std::uint16_t segment = VideoSegment();
  std::uint8_t* memory = VideoMemory(segment);
  if ((segment == MonoTextSegment || segment == ColourTextSegment) && memory != nullptr &&
      VideoUtils.ScreenSaveBuffer != nullptr) {
    std::memcpy(VideoUtils.ScreenSaveBuffer, memory, ScreenSaveSize);
  }
  // The position is saved even when the cells could not be copied, and RestoreScreen likewise
  // always sets it.
  VideoUtils.SavedCursorColumn = static_cast<std::uint16_t>(ConsoleWhereX());
  VideoUtils.SavedCursorRow = static_cast<std::uint16_t>(ConsoleWhereY());
}

void RestoreScreen() {
  const std::uint16_t segment = VideoSegment();
  std::uint8_t* memory = VideoMemory(segment);
  if ((segment == MonoTextSegment || segment == ColourTextSegment) && memory != nullptr &&
      VideoUtils.ScreenSaveBuffer != nullptr) {
    std::memcpy(memory, VideoUtils.ScreenSaveBuffer, ScreenSaveSize);
    Video.Dirty = true;  // written behind the console's back
  }
  ConsoleGotoXY(VideoUtils.SavedCursorColumn, VideoUtils.SavedCursorRow);
}

std::string UpperCase(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = AsciiUpper(c);
  return result;
}

bool FileExists(std::string_view name) { return FileCanOpen(name); }
