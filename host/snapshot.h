// Screens saved as files: mode 13h as an 8-bit indexed PNG whose palette is
// the DAC (so pixel values are the video memory bytes), text mode as an RGB
// PNG plus its 25 lines of text in UTF-8. Files carry no timestamps, so two
// runs with the same inputs write the same bytes.
#pragma once

#include <filesystem>
#include <string>

#include "platform/video.h"

namespace host {

bool WritePng(const std::filesystem::path& path, const pc::ScreenImage& image, std::string* error);

// The machine's screen as it stands, as DIR/STEM.png (and DIR/STEM.txt in
// text mode). Creates DIR when needed.
bool SaveScreen(const std::filesystem::path& dir, const std::string& stem, std::string* error);

// "frame-000042" for frame 42.
std::string FrameStem(uint64_t frame);

}  // namespace host
