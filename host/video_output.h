// A video of a run: what the screen showed, frame by frame at the machine's
// own rate, and the sound it played. The writer itself needs FFmpeg's
// libraries and lives in a module (host/video/video_module.cpp) that quillrow loads
// only when a video is asked for; the run knows it only by this interface.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace host {

// What a file name's extension asks for: ".webm" VP9 and Opus to share,
// ".mkv" lossless FFV1 and FLAC to keep. Any other extension is refused.
enum class VideoKind { Shared, Lossless };
bool VideoKindForPath(const std::filesystem::path& path, VideoKind* kind);
// The extensions above, for messages.
inline constexpr const char* kVideoExtensions = ".webm (VP9 and Opus) or .mkv (FFV1 and FLAC)";

class VideoOutput {
 public:
  virtual ~VideoOutput() = default;
  // The next frame's picture: width x height pixels 0xAARRGGBB, row by row
  // (320x200 in mode 13h, 640x400 in text mode). `same` says it equals the
  // last frame's, which the writer may use to skip work.
  virtual void Frame(const uint32_t* argb, int width, int height, bool same) = 0;
  // One sample the sound device played, sent at virtual time `tick` (timer
  // input ticks since power-on), one timer period (`period_ticks`, the
  // interrupt rate `rate_hz` rounded) after the one before it.
  virtual void Sound(int16_t sample, uint32_t rate_hz, uint32_t period_ticks, uint64_t tick) = 0;
  // Ends the file; false with the reason when any of it was not written.
  virtual bool Close(std::string* error) = 0;
};

// Creates the file for a video whose first frame begins at virtual time
// `start_tick`; nullptr with the reason in `error` when it cannot be made.
using VideoOpener = VideoOutput* (*)(const std::filesystem::path& path, uint64_t start_tick,
                                     std::string* error);

}  // namespace host
