// The video writer built as a module of its own: quillrow loads it (and with
// it FFmpeg's libraries) only when a video is asked for, so other runs start
// without them.
#include "host/video/video_writer.h"

extern "C" __attribute__((visibility("default"))) host::VideoOutput* QuillrowOpenVideo(
    const std::filesystem::path& path, uint64_t start_tick, std::string* error) {
  return host::OpenVideoWriter(path, start_tick, error);
}
