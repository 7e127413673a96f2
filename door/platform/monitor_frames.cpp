/*
 * Packs messages into length-prefixed frames, cuts a byte stream back into them, and converts a
 * text screen and hello lines to and from payloads. A receiver asks for room, fills it, reports
 * the count, then asks for frames until none is left; asking for room again shifts the buffer, so
 * earlier payload views must be finished with by then. Start and End bound the bytes not yet
 * handed out, and the two screen functions must agree on one byte layout.
 */
#include "door/platform/monitor_frames.h"

#include <algorithm>
#include <cstring>

#include "door/platform/screen.h"

namespace {
constexpr std::size_t FrameHeader = 4;   // the length
constexpr std::size_t ScreenHeader = 4;  // rows, cursor column, cursor row, cursor hidden

// Starts at the highest byte, so 03 00 00 00 gives 3. The caller must already hold four bytes.
std::uint32_t ReadLength(std::string_view bytes) {
  std::uint32_t length = 0;
  for (int i = 3; i >= 0; --i) length = (length << 8) | static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(i)]);
  return length;
}
}  // namespace

void AppendFrame(std::string& out, FrameKind kind, std::string_view payload) {
  // The kind byte counts: a 2-byte key payload gives length 3 and takes 7 bytes in all.
  const auto length = static_cast<std::uint32_t>(payload.size() + 1);
  for (std::size_t i = 0; i < FrameHeader; ++i) out.push_back(static_cast<char>((length >> (8 * i)) & 0xFF));
  out.push_back(static_cast<char>(kind));
  out.append(payload);
}

// However small the capacity, one largest frame with its header fits; otherwise a reader could
// fill up and never complete it.
FrameReader::FrameReader(std::size_t largest, std::size_t capacity)
    : Largest(largest), Bytes(std::max(capacity, FrameHeader + largest)) {}

std::span<char> FrameReaderRoom(FrameReader& reader) {
  // Only the part of a frame not yet whole is left before Start once its whole frames are
  // handed out: moved to the front, it leaves room for at least the rest of it.
  if (reader.Start > 0) {
    std::memmove(reader.Bytes.data(), reader.Bytes.data() + reader.Start, reader.End - reader.Start);
    reader.End -= reader.Start;
    reader.Start = 0;
  }
  return {reader.Bytes.data() + reader.End, reader.Bytes.size() - reader.End};
}

void FrameReaderFilled(FrameReader& reader, std::size_t count) {
  reader.End = std::min(reader.End + count, reader.Bytes.size());
}

std::size_t FrameReaderTake(FrameReader& reader, const char* bytes, std::size_t size) {
  const std::span<char> room = FrameReaderRoom(reader);
  const std::size_t taken = std::min(size, room.size());
  std::memcpy(room.data(), bytes, taken);
  FrameReaderFilled(reader, taken);
  return taken;
}

bool FrameReaderNext(FrameReader& reader, Frame& frame) {
  const std::string_view waiting(reader.Bytes.data() + reader.Start, reader.End - reader.Start);
  if (reader.Broken || waiting.size() < FrameHeader) return false;
  const std::uint32_t length = ReadLength(waiting);
  // Judged from the header alone, before waiting for the body. Zero would leave no kind byte and
  // make length - 1 wrap around. Broken is never reset here.
  if (length == 0 || length > reader.Largest) {
    reader.Broken = true;
    return false;
  }
  // Start has not moved, so the same header is read again once more bytes arrive.
  if (waiting.size() < FrameHeader + length) return false;
  frame.Kind = static_cast<FrameKind>(waiting[FrameHeader]);
  frame.Payload = waiting.substr(FrameHeader + 1, length - 1);
  reader.Start += FrameHeader + length;
  return true;
}

std::string ScreenPayload(const VideoAdapter& video) {
  std::string payload;
  const bool hidden = (video.CursorStart & 0x20) != 0;
  payload.push_back(static_cast<char>(video.Rows));
  payload.push_back(static_cast<char>(video.CursorColumn));
  payload.push_back(static_cast<char>(video.CursorRow));
  payload.push_back(static_cast<char>(hidden ? 1 : 0));
  for (int row = 0; row < video.Rows; ++row) {
    payload.append(reinterpret_cast<const char*>(VideoRowCells(video, row)), ScreenColumns * 2);
  }
  return payload;
}

bool ApplyScreenPayload(std::string_view payload, VideoAdapter& video) {
  if (payload.size() < ScreenHeader) return false;
  const int rows = static_cast<std::uint8_t>(payload[0]);
  if (rows < 1 || rows > MaxScreenRows) return false;
  // The exact match bounds the copy below; up to here the adapter is untouched, so a refused
  // payload changes nothing.
  if (payload.size() != ScreenHeader + static_cast<std::size_t>(rows * ScreenColumns * 2)) return false;
  video.CursorColumn = std::min<int>(static_cast<std::uint8_t>(payload[1]), ScreenColumns - 1);
  video.CursorRow = std::min<int>(static_cast<std::uint8_t>(payload[2]), rows - 1);
  video.CursorStart = static_cast<std::uint8_t>(payload[3] != 0 ? 0x20 : 14);
  video.Rows = rows;
  // The flat copy below relies on rows lying in order from the start of Memory.
  VideoRowsInOrder(video);
  std::copy(payload.begin() + ScreenHeader, payload.end(), video.Memory.begin());
  video.Dirty = true;
  return true;
}

std::string HelloValue(std::string_view hello, std::string_view key) {
  std::size_t at = 0;
  while (at < hello.size()) {
    std::size_t end = hello.find('\n', at);
    if (end == std::string_view::npos) end = hello.size();
    const std::string_view line = hello.substr(at, end - at);
    // The strict size test keeps line[key.size()] in range; key "node" matches "node=3" but not
    // "nodes=3". The first match wins.
    if (line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == '=') {
      return std::string(line.substr(key.size() + 1));
    }
    at = end + 1;
  }
  return {};
}
