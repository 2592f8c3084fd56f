// The machine's screen as 32-bit ARGB pixels, kept up to date frame by
// frame for whatever shows it (a window, a page): only the rows of video
// memory that changed are converted, and the changed rectangle says what
// needs drawing again. Knows no SDL.
#pragma once

#include <cstdint>
#include <vector>

namespace host {

struct PixelRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool empty() const { return w <= 0 || h <= 0; }
  // Grows this rectangle to cover `other` too.
  void Add(const PixelRect& other);
};

class ScreenConverter {
 public:
  // Brings the pixels up to date with the machine; true when anything
  // visible changed: the picture, the video mode or the drive A lamp.
  bool Update();
  // Forgets what it has seen: the next Update converts the whole screen.
  void Invalidate() { last_mode_ = -1; }

  int width() const { return width_; }
  int height() const { return height_; }
  // width() x height() pixels, 0xAARRGGBB with alpha 0xFF, row by row.
  const std::vector<uint32_t>& pixels() const { return pixels_; }
  // The part of the picture changed since the last ClearChanged.
  const PixelRect& changed() const { return changed_; }
  void ClearChanged() { changed_ = {}; }
  bool lamp() const { return lamp_; }

 private:
  void ConvertGraphics(bool everything);
  void ConvertText(bool everything);

  int width_ = 0, height_ = 0;
  std::vector<uint32_t> pixels_;
  PixelRect changed_;
  int last_mode_ = -1;
  bool lamp_ = false;
  uint8_t last_dac_[256 * 3] = {};
  uint32_t palette_[256] = {};
  std::vector<uint8_t> last_video_;  // the video memory the pixels show
};

}  // namespace host
