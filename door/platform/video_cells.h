#pragma once
// Cells of video memory written many at a time, the local screen's hot path while a screen
// file is shown: glyph runs found sixteen bytes at a time and written eight to a step,
// blanks eight to a step. A step is one 16-byte value that the compiler keeps in the host's
// vector registers; the last bytes of a text are looked at one by one.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace video_cells {

using Chunk = std::uint8_t __attribute__((vector_size(16)));
using ChunkWords = std::uint64_t __attribute__((vector_size(16)));

inline constexpr bool LowByteFirst = std::endian::native == std::endian::little;
inline constexpr std::size_t ChunkBytes = sizeof(Chunk);

inline Chunk Splat(std::uint8_t byte) { return Chunk{} + byte; }

// How many of the bytes, at most limit, come before the first byte below 32 (a control byte,
// which the console may act on, or show). Bytes may be read up to readableEnd.
inline std::size_t BytesBeforeControl(const std::uint8_t* bytes, std::size_t limit, const std::uint8_t* readableEnd) {
  std::size_t n = 0;
  while (n < limit) {
    if (LowByteFirst && readableEnd - (bytes + n) >= static_cast<std::ptrdiff_t>(ChunkBytes)) {
      ChunkWords words;
      std::memcpy(&words, bytes + n, ChunkBytes);
      const ChunkWords below = (words - 0x2020202020202020ull) & ~words & 0x8080808080808080ull;
      if (below[0] != 0) return std::min(limit, n + static_cast<std::size_t>(std::countr_zero(below[0])) / 8);
      if (below[1] != 0) return std::min(limit, n + 8 + static_cast<std::size_t>(std::countr_zero(below[1])) / 8);
      n += ChunkBytes;
      continue;
    }
    if (bytes[n] < 32) return n;
    ++n;
  }
  return limit;
}

// Where the first byte below 32 stands among the sixteen from bytes on; 16 where none does.
inline std::size_t ControlInChunk(const std::uint8_t* bytes) {
  if constexpr (LowByteFirst) {
    ChunkWords words;
    std::memcpy(&words, bytes, ChunkBytes);
    const ChunkWords below = (words - 0x2020202020202020ull) & ~words & 0x8080808080808080ull;
    if (below[0] != 0) return static_cast<std::size_t>(std::countr_zero(below[0])) / 8;
    if (below[1] != 0) return 8 + static_cast<std::size_t>(std::countr_zero(below[1])) / 8;
    return ChunkBytes;
  }
  std::size_t n = 0;
  while (n < ChunkBytes && bytes[n] >= 32) ++n;
  return n;
}

// Eight glyphs (from the low half of the chunk) with the attribute: sixteen bytes of cells.
inline void PutEight(std::uint8_t* cell, Chunk glyphs, Chunk attributes) {
  const Chunk cells = __builtin_shufflevector(glyphs, attributes, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
  std::memcpy(cell, &cells, ChunkBytes);
}

// Eight or four bytes into the low end of a chunk, by way of a word that keeps them in
// their order in memory.
inline Chunk LoadEight(const std::uint8_t* glyphs) {
  std::uint64_t word;
  std::memcpy(&word, glyphs, sizeof word);
  return std::bit_cast<Chunk>(ChunkWords{word, 0});
}

inline Chunk LoadFour(const std::uint8_t* glyphs) {
  using ChunkQuarters = std::uint32_t __attribute__((vector_size(16)));
  std::uint32_t word;
  std::memcpy(&word, glyphs, sizeof word);
  return std::bit_cast<Chunk>(ChunkQuarters{word, 0, 0, 0});
}

// Puts count glyphs with the attribute into the cells from cell on: eight at a time, the
// last eight (or four) overlapping those before them, so nothing past the last glyph is
// touched and nothing past it read.
inline void PutGlyphs(std::uint8_t* cell, const std::uint8_t* glyphs, std::size_t count, std::uint8_t attribute) {
  if (count >= 4) {
    const Chunk attributes = Splat(attribute);
    if (count >= 8) {
      for (std::size_t done = 0; done + 8 <= count; done += 8) PutEight(cell + 2 * done, LoadEight(glyphs + done), attributes);
      PutEight(cell + 2 * (count - 8), LoadEight(glyphs + count - 8), attributes);
      return;
    }
    const Chunk first = __builtin_shufflevector(LoadFour(glyphs), attributes, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5,
                                                21, 6, 22, 7, 23);
    const Chunk last = __builtin_shufflevector(LoadFour(glyphs + count - 4), attributes, 0, 16, 1, 17, 2, 18, 3, 19,
                                               4, 20, 5, 21, 6, 22, 7, 23);
    std::memcpy(cell, &first, 8);
    std::memcpy(cell + 2 * (count - 4), &last, 8);
    return;
  }
  for (; count > 0; --count, ++glyphs, cell += 2) {
    cell[0] = *glyphs;
    cell[1] = attribute;
  }
}

// Blanks count cells from at in the attribute: eight to a step, the last step overlapping
// the one before it.
inline void BlankCells(std::uint8_t* at, int count, std::uint8_t blank, std::uint8_t attribute) {
  if (count >= 8) {
    // One cell as a 16-bit value in memory order, spread over the chunk.
    using ChunkCells = std::uint16_t __attribute__((vector_size(16)));
    const auto cell = static_cast<std::uint16_t>(LowByteFirst ? blank | attribute << 8 : attribute | blank << 8);
    const Chunk cells = std::bit_cast<Chunk>(ChunkCells{} + cell);
    if (count == 80) {  // a whole row, as every scroll blanks: the steps are counted out
#pragma GCC unroll 10
      for (std::size_t done = 0; done < 160; done += ChunkBytes) std::memcpy(at + done, &cells, ChunkBytes);
      return;
    }
    const std::size_t bytes = static_cast<std::size_t>(count) * 2;
    for (std::size_t done = 0; done + ChunkBytes <= bytes; done += ChunkBytes) std::memcpy(at + done, &cells, ChunkBytes);
    std::memcpy(at + bytes - ChunkBytes, &cells, ChunkBytes);
    return;
  }
  for (; count > 0; --count, at += 2) {
    at[0] = blank;
    at[1] = attribute;
  }
}

}  // namespace video_cells
