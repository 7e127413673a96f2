#pragma once
// The PCBOARD.SYS drop file: one 128-byte record, in the PCBoard 12 and PCBoard 14 layouts.

#include <array>
#include <cstddef>
#include <cstdint>

constexpr std::size_t PcBoardRecordSize = 128;
using PcBoardRecord = std::array<std::uint8_t, PcBoardRecordSize>;

// Each loader reads the record from DropPath; a file that cannot be opened, or that is too
// short to hold the record, stops the door.
void LoadPcBoard12();
void LoadPcBoard14();

// Each reader fills the caller fields of the session from the record.
void ReadPcBoard12(const PcBoardRecord& record);
void ReadPcBoard14(const PcBoardRecord& record);

// A Microsoft Binary Format single: 23 mantissa bits lowest byte first, the sign in the top
// bit of the third byte, the exponent in the fourth (0: the value 0).
double MbfSingle(const std::uint8_t* bytes);
