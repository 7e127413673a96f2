#pragma once
// The drop file as the readers read it, for the trace: each line or field a reader used, and
// every other one withheld. Several BBS programs write the caller's password into the drop
// file (Synchronet's DOOR.SYS line 14, CALLINFO.BBS, SFDOORS.DAT, PCBOARD.SYS), and nothing
// the door has no use for may reach the trace. Nothing at all while the trace is off.

#include <bitset>
#include <cstddef>
#include <string_view>

#include "setup/pcboard_sys.h"
#include "setup/setup_text.h"

// The lines of a text drop file as its reader left them: the first `read` lines were read
// from the file, and those the reader asked for (TextLines::Asked) are shown.
void TraceDropText(std::string_view fileName, const TextLines& text, std::size_t read);
// The record of PCBOARD.SYS: the runs of bytes the reader looked at, the rest withheld.
void TraceDropRecord(std::string_view fileName, const PcBoardRecord& record,
                     const std::bitset<PcBoardRecordSize>& looked);
