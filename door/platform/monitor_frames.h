#pragma once
// The frames a node and the sysop's monitor of it exchange on the node's Unix socket: a
// 4-byte length (little-endian, the kind byte and the payload), a kind byte, the payload.
// The node sends who it serves, its screen and why it ended; the monitor asks to watch and
// sends the sysop's keys. A reader gathers bytes as they come and hands out whole frames.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

enum class FrameKind : std::uint8_t {
  Hello = 1,   // node to monitor, first: "key=value" lines (node, caller, minutes, place, line)
  Screen = 2,  // node to monitor: rows, cursor column and row, cursor hidden, then the cells
  Note = 3,    // node to monitor: a short text for the monitor's hint line
  Ended = 4,   // node to monitor, last: why the node ended
  Watch = 5,   // monitor to node: send the screen from now on
  Key = 6,     // monitor to node: one BIOS keystroke, 2 bytes little-endian
};

// Larger frames are no frames of ours: the connection is dropped.
constexpr std::size_t LargestFrame = 16 * 1024;

void AppendFrame(std::string& out, FrameKind kind, std::string_view payload);

struct Frame {
  FrameKind Kind{};
  std::string Payload;
};

struct FrameReader {
  std::string Pending;
  bool Broken = false;  // a length beyond any frame: the peer speaks something else
};
void FrameReaderTake(FrameReader& reader, const char* bytes, std::size_t size);
// The next whole frame; false while none is complete.
bool FrameReaderNext(FrameReader& reader, Frame& frame);

// The screen frame of the cells as they stand.
struct VideoAdapter;
std::string ScreenPayload(const VideoAdapter& video);
// Puts a screen frame's cells and cursor into an adapter; false when the frame is malformed.
bool ApplyScreenPayload(std::string_view payload, VideoAdapter& video);

// One value of a Hello frame's "key=value" lines; empty when absent.
std::string HelloValue(std::string_view hello, std::string_view key);
