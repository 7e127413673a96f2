#pragma once
// Small services on the local text screen: the adapter kind, the cursor shape, saving and
// restoring the screen around the sysop's functions; and two text and file helpers.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

enum AdapterKind : std::uint8_t {
  AdapterMonochrome = 0,
  AdapterColour = 1,
  AdapterEgaMono = 2,
  AdapterEgaColour = 3,
};

// Allocated once at program start, before DoorInit: 80 x 25 cells, character then attribute.
constexpr std::size_t ScreenSaveSize = 4000;
struct VideoUtilsState {
  std::uint8_t* ScreenSaveBuffer = nullptr;
  std::uint16_t SavedCursorColumn = 1;
  std::uint16_t SavedCursorRow = 1;
};
extern VideoUtilsState VideoUtils;

void VideoUtilsStart();  // takes the save buffer, once
AdapterKind DetectAdapter();
std::uint16_t VideoSegment();
int CharacterHeight();
void HideCursor();
void ShowCursor();
void SaveScreen();
void RestoreScreen();

std::string UpperCase(std::string_view text);
bool FileExists(std::string_view name);
