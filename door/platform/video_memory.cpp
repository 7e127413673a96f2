#include "door/platform/video_memory.h"

#include <cstddef>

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
