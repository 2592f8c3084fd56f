// The video file itself, through FFmpeg's libraries: VP9 and Opus in WebM,
// or FFV1 and FLAC in Matroska, chosen by the file name's extension.
//
// Picture: the 4:3 display the machine's monitor shows, 640x480, every
// machine pixel a whole block of output pixels (see video_writer.cpp).
// Frames come at the machine's own rate, 70.086 a second, exactly
// kRetraceMilliHz / 1000. Sound: the device's samples at their own rate
// (resampled for Opus, which takes 48 kHz), placed by their virtual time so
// that silence before and between sounds keeps picture and sound together.
#pragma once

#include <filesystem>
#include <string>

#include "host/video_output.h"

namespace host {

inline constexpr int kVideoWidth = 640, kVideoHeight = 480;

// Creates `path` and prepares its streams; nullptr with the reason when the
// name's extension is not one of kVideoExtensions or the file cannot be made.
VideoOutput* OpenVideoWriter(const std::filesystem::path& path, uint64_t start_tick,
                             std::string* error);

}  // namespace host
