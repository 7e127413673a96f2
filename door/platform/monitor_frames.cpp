#include "door/platform/monitor_frames.h"

#include <algorithm>

#include "door/platform/screen.h"

namespace {
constexpr std::size_t ScreenHeader = 4;  // rows, cursor column, cursor row, cursor hidden

std::uint32_t ReadLength(std::string_view bytes) {
  std::uint32_t length = 0;
  for (int i = 3; i >= 0; --i) length = (length << 8) | static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(i)]);
  return length;
}
}  // namespace

void AppendFrame(std::string& out, FrameKind kind, std::string_view payload) {
  const auto length = static_cast<std::uint32_t>(payload.size() + 1);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((length >> (8 * i)) & 0xFF));
  out.push_back(static_cast<char>(kind));
  out.append(payload);
}

void FrameReaderTake(FrameReader& reader, const char* bytes, std::size_t size) {
  reader.Pending.append(bytes, size);
}

bool FrameReaderNext(FrameReader& reader, Frame& frame) {
  if (reader.Broken || reader.Pending.size() < 5) return false;
  const std::uint32_t length = ReadLength(reader.Pending);
  if (length == 0 || length > LargestFrame) {
    reader.Broken = true;
    return false;
  }
  if (reader.Pending.size() < 4 + length) return false;
  frame.Kind = static_cast<FrameKind>(reader.Pending[4]);
  frame.Payload.assign(reader.Pending, 5, length - 1);
  reader.Pending.erase(0, 4 + length);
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
  if (payload.size() != ScreenHeader + static_cast<std::size_t>(rows * ScreenColumns * 2)) return false;
  video.CursorColumn = std::min<int>(static_cast<std::uint8_t>(payload[1]), ScreenColumns - 1);
  video.CursorRow = std::min<int>(static_cast<std::uint8_t>(payload[2]), rows - 1);
  video.CursorStart = static_cast<std::uint8_t>(payload[3] != 0 ? 0x20 : 14);
  video.Rows = rows;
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
    if (line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == '=') {
      return std::string(line.substr(key.size() + 1));
    }
    at = end + 1;
  }
  return {};
}
