#pragma once
// The drop-file step: the reader (or local logon) for the session's BbsType fills the caller
// fields, which are then made consistent.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The BbsType whose reader reads a drop file of that name (any letter case): DOOR.SYS,
// DOOR32.SYS, DORINFOn.DEF, CHAIN.TXT, CALLINFO.BBS, INFO.BBS, SFDOORS.DAT, JUMPER.DAT,
// PCBOARD.SYS. Where two readers share a name, the configured one stays (QuickBbs for
// DORINFO, PCBoard 12 for PCBOARD.SYS); otherwise RBBS and PCBoard 14. False for another name.
bool BbsTypeForDropFile(std::string_view fileName, std::uint8_t configured, std::uint8_t& type);

// The name of the drop file a reader opens in DropPath: the one the command line or the
// search for a DORINFO settled, else the reader's own.
std::string DropFileToOpen(std::string_view readerName);

// The drop files this door reads that stand in a directory (names as they are there), for
// --check to name when the one the reader wants is not among them.
std::vector<std::string> DropFilesIn(std::string_view directory);

// Run once by DoorInit, after the configuration and before the information screen.
void LoadDropFile();

// What follows every reader: upper-case names, node at least 1, AnsiColour from the
// graphics level, the minutes bounded by MaxTime.
void MakeCallerFieldsConsistent();
