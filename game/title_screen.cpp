#include "door/door_console.h"
#include "session/door_session.h"
#include "door/platform/cp437.h"
#include "game/game_main.h"
#include "game/game_state.h"

#include <array>
#include <string>
#include <string_view>

namespace {

// The fighter seen from above as it leaves the base, drawn in the glyphs of the PC screen.
// Written here in UTF-8 for the reader; every glyph is one code page 437 byte on the line.
// Lines 4, 5, 8 and 9 are as wide as the picture part that the texts beside them follow.
constexpr std::array<std::string_view, 22> TitlePicture = {
    "      *            ▄▄          .        ",
    "  .               ▐██▌              *   ",
    "          *       ████      .           ",
    "                 ▐█▓▓█▌      ",
    "    .            ██▓▓██        ",
    "                ▐██▓▓██▌          *     ",
    "   *            ███▀▀███   .            ",
    "          ▄    ▐███▄▄███▌    ▄         ",
    " .       ▐█▄   ████▓▓████   ▄█▌      ",
    "         ███▄▄▐████▓▓████▌▄▄███         ",
    "    ▄▄▄▄████████████████████████▄▄▄▄    ",
    " ▄████▓▓▓▓▓▓▓██████████████▓▓▓▓▓▓▓████▄ ",
    "▐███▀▀▀▀▀▀▀▀██▀▀████████▀▀██▀▀▀▀▀▀▀▀███▌",
    " ▀▀       ▐█▌  ▐███▀▀███▌  ▐█▌       ▀▀ ",
    "          ▐█▌   ▀█▌  ▐█▀   ▐█▌  *       ",
    "    *      ▀    ▐█▌  ▐█▌    ▀      .    ",
    "                ░▓▒  ▒▓░                ",
    "        .        ░▒  ▒░       *         ",
    "              .   ░  ░                * ",
    "▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀",
    "▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀▀",
    "  UDC SK-7C SKYLANCE ░░ BRAZILIA BASE   ",
};

// One code page 437 byte per glyph of a UTF-8 text.
std::string Cp437Line(std::string_view utf8) {
  std::string bytes;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
    char32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int k = 1; k <= extra && i + k < utf8.size(); ++k) {
      code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    }
    i += static_cast<std::size_t>(extra) + 1;
    bytes.push_back(static_cast<char>(UnicodeToCp437(code).value_or('?')));
  }
  return bytes;
}

// The texts that follow the picture on four of its lines.
std::string TitleText(int line) {
  switch (line) {
    case 4: return "               Astrolux #1  Frontier Sweeper ";
    case 5: return "             Version: 3.0";
    case 8: return "     Support BBS ";
    case 9: return std::string(7, ' ') + SupportPhoneNumber;
    default: return {};
  }
}

}  // namespace

std::string TitlePictureLine(int line) { return Cp437Line(TitlePicture[static_cast<std::size_t>(line - 1)]); }

void ShowTitleScreen() {
  DoorSetPlace("title");
  SetForeground(15);
  for (int line = 1; line <= 22; ++line) {
    const std::string text = TitleText(line);
    if (text.empty()) {
      DoorWriteLine(TitlePictureLine(line));
      continue;
    }
    DoorWrite(TitlePictureLine(line));
    SetForeground(11);
    DoorWriteLine(text);
    SetForeground(15);
  }
  DoorWriteLine("");
}
