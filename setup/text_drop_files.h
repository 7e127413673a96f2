#pragma once
// The readers of the line-oriented drop files: DORINFOn.DEF (RBBS-PC, QuickBBS), CHAIN.TXT
// (WWIV), INFO.BBS (Phoenix), CALLINFO.BBS (Wildcat!), DOOR.SYS, SFDOORS.DAT (Spitfire) and
// JUMPER.DAT (2AM BBS).

#include <cstddef>
#include <string_view>

#include "setup/setup_text.h"

// Opening messages are for the sysop: written on the local screen only, with a line end.
void LocalLine(std::string_view text);
// The first lines of a text drop file in DropPath, DropFileToOpen(fileName). One that cannot
// be opened stops the door with the failure message.
TextLines OpenDropText(std::string_view fileName, std::string_view failure, std::size_t lines);
// OpenDropText, then the reader fills the session from the lines, and the trace has them as
// the reader used them.
void ReadDropText(std::string_view fileName, std::string_view failure, std::size_t lines,
                  void (*reader)(const TextLines& text));

// Each loader prints its opening message, opens its file in DropPath (a file that cannot be
// opened stops the door with the reader's own message) and reads it.
void LoadDorinfo();
void LoadChainTxt();
void LoadInfoBbs();
void LoadCallinfoBbs();
void LoadDoorSys();
void LoadSfdoorsDat();
void LoadJumperDat();

// Each reader fills the caller fields of the session from the lines of its file.
void ReadDorinfo(const TextLines& text);
void ReadChainTxt(const TextLines& text);
void ReadInfoBbs(const TextLines& text);
void ReadCallinfoBbs(const TextLines& text);
void ReadDoorSys(const TextLines& text);
void ReadSfdoorsDat(const TextLines& text);
void ReadJumperDat(const TextLines& text);
