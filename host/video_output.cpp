/*
 * Maps a video file's extension to the kind of file to write.
 */
#include "host/video_output.h"

namespace host {

bool VideoKindForPath(const std::filesystem::path& path, VideoKind* kind) {
  const std::string extension = path.extension().string();
  if (extension == ".webm") {
    *kind = VideoKind::Shared;
    return true;
  }
  if (extension == ".mkv") {
    *kind = VideoKind::Lossless;
    return true;
  }
  // Any other extension, including ".WEBM" or none, is refused and leaves *kind unchanged.
  return false;
}

}  // namespace host
