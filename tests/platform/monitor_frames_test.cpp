// The frames of a node's socket as they cross it: split anywhere, whole on the other side,
// read where they stand in a buffer that never grows; a length no frame of the peer's has
// breaks the reader instead of growing it.

#include "door/platform/monitor_frames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Received {
  FrameKind Kind;
  std::string Payload;
};

// Every frame of `bytes`, fed in pieces of `piece` bytes (as reads bring them).
std::vector<Received> ReadAll(FrameReader& reader, const std::string& bytes, std::size_t piece) {
  std::vector<Received> frames;
  for (std::size_t at = 0; at < bytes.size();) {
    at += FrameReaderTake(reader, bytes.data() + at, std::min(piece, bytes.size() - at));
    for (Frame frame; FrameReaderNext(reader, frame);) frames.push_back({frame.Kind, std::string(frame.Payload)});
    if (reader.Broken) break;
  }
  return frames;
}

TEST(FrameReader, FramesSplitAnywhereArriveWholeAndTheBufferNeverGrows) {
  std::string bytes;
  AppendFrame(bytes, FrameKind::Hello, "node=3\ncaller=JOHN SMITH\n");
  for (int i = 0; i < 1000; ++i) AppendFrame(bytes, FrameKind::Key, std::string("\x00\x2e", 2));
  AppendFrame(bytes, FrameKind::Ended, std::string(300, 'x'));
  for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
    FrameReader reader(400, 512);
    const std::vector<Received> frames = ReadAll(reader, bytes, piece);
    ASSERT_EQ(frames.size(), 1002u) << piece;
    EXPECT_EQ(HelloValue(frames[0].Payload, "caller"), "JOHN SMITH");
    EXPECT_EQ(HelloValue(frames[0].Payload, "place"), "");
    EXPECT_EQ(frames[1].Kind, FrameKind::Key);
    EXPECT_EQ(frames[1000].Payload, std::string("\x00\x2e", 2)) << piece;
    EXPECT_EQ(frames[1001].Payload, std::string(300, 'x')) << piece;
    EXPECT_FALSE(reader.Broken);
    EXPECT_EQ(reader.Bytes.size(), 512u) << "the reader grew";
  }
}

// Lengths no frame has: 0 (not even a kind), or past the largest the reader takes. The frames
// before them are still handed out.
TEST(FrameReader, ALengthNoFrameHasBreaksTheReader) {
  const struct {
    const char* Name;
    std::string Length;
  } cases[] = {
      {"zero", std::string("\x00\x00\x00\x00", 4)},
      {"one past the largest", std::string("\x04\x00\x00\x00", 4)},
      {"two gigabytes", std::string("\xff\xff\xff\x7f", 4)},
  };
  for (const auto& c : cases) {
    std::string bytes;
    AppendFrame(bytes, FrameKind::Key, "ab");
    bytes += c.Length + "\x06" + std::string(8, 'k');
    FrameReader reader(LargestMonitorFrame, 64);
    const std::vector<Received> frames = ReadAll(reader, bytes, bytes.size());
    ASSERT_EQ(frames.size(), 1u) << c.Name;
    EXPECT_EQ(frames[0].Payload, "ab") << c.Name;
    EXPECT_TRUE(reader.Broken) << c.Name;
  }
}

}  // namespace
