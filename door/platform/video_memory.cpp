#include "door/platform/video_memory.h"

#include <cstring>

namespace {

VideoAdapter PowerOnAdapter() {
  VideoAdapter video;
  for (std::size_t at = 0; at < video.Memory.size(); at += 2) {
    video.Memory[at] = BlankCharacter;
    video.Memory[at + 1] = NormalAttribute;
  }
  return video;
}

}  // namespace

// Blank from the first line on, whether or not anything draws it.
VideoAdapter Video = PowerOnAdapter();

void VideoReset() { Video = PowerOnAdapter(); }

// The first Turn rows of the band hold its last rows: they go behind the others.
void VideoRowsInOrder(VideoAdapter& video) {
  if (video.Turn == 0) return;
  std::uint8_t* const band = video.Memory.data() + static_cast<std::size_t>(video.TurnTop) * VideoRowBytes;
  const std::size_t turned = static_cast<std::size_t>(video.Turn) * VideoRowBytes;
  const std::size_t rest = static_cast<std::size_t>(video.TurnRows - video.Turn) * VideoRowBytes;
  std::array<std::uint8_t, MaxScreenRows * VideoRowBytes> last;
  std::memcpy(last.data(), band, turned);
  std::memmove(band, band + turned, rest);
  std::memcpy(band + rest, last.data(), turned);
  video.Turn = 0;
}

const std::uint8_t* VideoRowCells(const VideoAdapter& video, int row) {
  return video.Memory.data() + VideoRowStart(video, row);
}
