#pragma once
// The frames a node and the sysop's monitor of it exchange on the node's Unix socket: a
// 4-byte length (little-endian, the kind byte and the payload), a kind byte, the payload.
// The node sends who it serves, its screen and why it ended; the monitor asks to watch and
// sends the sysop's keys.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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
// A monitor sends only its Watch frame and Key frames: anything longer is more than it may.
constexpr std::size_t LargestMonitorFrame = 3;

void AppendFrame(std::string& out, FrameKind kind, std::string_view payload);

// A whole frame as it stands in the reader: the payload stays valid until the reader takes
// more bytes.
struct Frame {
  FrameKind Kind{};
  std::string_view Payload;
};

// Gathers bytes as they come into a buffer of a fixed size and hands out the whole frames
// where they stand: nothing grows with what a peer sends, and a frame is never copied or
// erased. Bytes of a frame not yet whole move to the front before more are taken.
struct FrameReader {
  // Frames up to `largest` (kind and payload) are taken; `capacity` is all the reader holds,
  // and so the most one read may bring.
  FrameReader(std::size_t largest, std::size_t capacity);
  std::size_t Largest;
  std::vector<char> Bytes;
  std::size_t Start = 0;  // the first byte not yet handed out in a frame
  std::size_t End = 0;    // one past the last byte taken
  bool Broken = false;    // a length beyond any frame: the peer speaks something else
};
// Where the next bytes may go (what a read may fill) and, once they are there, how many.
// The room is empty only while whole frames wait to be handed out.
std::span<char> FrameReaderRoom(FrameReader& reader);
void FrameReaderFilled(FrameReader& reader, std::size_t count);
// Takes bytes from memory, as far as there is room; how many it took.
std::size_t FrameReaderTake(FrameReader& reader, const char* bytes, std::size_t size);
// The next whole frame; false while none is complete (or once the reader is broken).
bool FrameReaderNext(FrameReader& reader, Frame& frame);

// The screen frame of the cells as they stand.
struct VideoAdapter;
std::string ScreenPayload(const VideoAdapter& video);
// Puts a screen frame's cells and cursor into an adapter; false when the frame is malformed.
bool ApplyScreenPayload(std::string_view payload, VideoAdapter& video);

// One value of a Hello frame's "key=value" lines; empty when absent.
std::string HelloValue(std::string_view hello, std::string_view key);
