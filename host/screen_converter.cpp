/*
 * Turns the emulated PC's screen into 32-bit opaque ARGB pixels and keeps a running rectangle of
 * what changed. Update reads the live video mode, drive lamp, DAC and video memory, while
 * Update(ScreenState) works from a copy that CaptureScreenState made earlier. Both feed Apply,
 * which rebuilds the palette when the DAC differs and then converts graphics or text. last_video_
 * holds the bytes last converted, so later calls can redraw only what differs. changed_ grows with
 * each conversion until the caller clears it.
 */
#include "host/screen_converter.h"

#include <algorithm>
#include <cstring>

#include "platform/floppy.h"
#include "platform/memory.h"
#include "platform/video.h"

namespace host {
namespace {

using pc::kGraphicsHeight, pc::kGraphicsWidth, pc::kTextBytes;

// Alpha is always 0xFF; for example (255, 128, 0) gives 0xFFFF8000.
uint32_t Argb(uint8_t red, uint8_t green, uint8_t blue) {
  return 0xFF000000u | uint32_t(red) << 16 | uint32_t(green) << 8 | blue;
}

}  // namespace

// Grows this rectangle to the bounding box of both. An empty side takes no part: {0,0,10,1} plus
// {5,3,10,1} gives {0,0,15,4}.
void PixelRect::Add(const PixelRect& other) {
  if (other.empty()) return;
  if (empty()) {
    *this = other;
    return;
  }
  const int x1 = std::max(x + w, other.x + other.w), y1 = std::max(y + h, other.y + other.h);
  x = std::min(x, other.x);
  y = std::min(y, other.y);
  w = x1 - x;
  h = y1 - y;
}

// Fills `dac` with 768 bytes, red, green and blue for each of the 256 entries.
static void ReadDac(uint8_t* dac) {
  for (int i = 0; i < 256; ++i) {
    const pc::DacEntry e = pc::DacLevels(uint8_t(i));
    dac[i * 3] = e.red;
    dac[i * 3 + 1] = e.green;
    dac[i * 3 + 2] = e.blue;
  }
}

// Video bytes are copied only in graphics mode, one byte per pixel. In text mode the copy is
// emptied.
void CaptureScreenState(ScreenState* state) {
  state->mode = pc::VideoMode();
  state->lamp = pc::DriveALampOn();
  ReadDac(state->dac);
  if (state->mode == pc::kGraphicsMode) {
    const uint8_t* video = &pc::Memory[pc::Linear(pc::kVideoSegment, 0)];
    state->video.assign(video, video + size_t(kGraphicsWidth) * kGraphicsHeight);
  } else {
    state->video.clear();
  }
}

bool ScreenConverter::Update() {
  uint8_t dac[256 * 3];
  ReadDac(dac);
  return Apply(pc::VideoMode(), pc::DriveALampOn(), dac,
               &pc::Memory[pc::Linear(pc::kVideoSegment, 0)]);
}

// A graphics-mode state with no bytes passes nullptr, so Apply takes the text path, which reads
// live text memory.
bool ScreenConverter::Update(const ScreenState& state) {
  const bool graphics = state.mode == pc::kGraphicsMode && !state.video.empty();
  return Apply(state.mode, state.lamp, state.dac, graphics ? state.video.data() : nullptr);
}

// Returns true when the changed rectangle moved or grew, or the mode or lamp changed. A new mode
// or DAC forces a full redraw.
bool ScreenConverter::Apply(int mode, bool lamp, const uint8_t* dac, const uint8_t* video) {
  const bool mode_changed = mode != last_mode_;
  last_mode_ = mode;
  const bool lamp_changed = lamp != lamp_;
  lamp_ = lamp;
  // The palette is rebuilt only when the 768 DAC bytes differ from the last ones.
  const bool dac_changed = std::memcmp(dac, last_dac_, sizeof last_dac_) != 0;
  if (dac_changed) {
    std::memcpy(last_dac_, dac, sizeof last_dac_);
    for (int i = 0; i < 256; ++i)
      palette_[i] = Argb(pc::EightBitLevel(dac[i * 3]), pc::EightBitLevel(dac[i * 3 + 1]),
                         pc::EightBitLevel(dac[i * 3 + 2]));
  }

  const PixelRect before = changed_;
  if (mode == pc::kGraphicsMode && video)
    ConvertGraphics(video, mode_changed || dac_changed);
  else
    ConvertText(mode_changed || dac_changed);
  const bool picture_changed = changed_.x != before.x || changed_.y != before.y ||
                               changed_.w != before.w || changed_.h != before.h;
  return picture_changed || mode_changed || lamp_changed;
}

void ScreenConverter::ConvertGraphics(const uint8_t* video, bool everything) {
  const size_t bytes = size_t(kGraphicsWidth) * kGraphicsHeight;
  // A size mismatch also covers coming from text mode, where last_video_ holds the text bytes.
  if (everything || width_ != kGraphicsWidth || height_ != kGraphicsHeight ||
      last_video_.size() != bytes) {
    width_ = kGraphicsWidth;
    height_ = kGraphicsHeight;
    last_video_.assign(video, video + bytes);
    pixels_.resize(bytes);
    for (size_t i = 0; i < bytes; ++i) pixels_[i] = palette_[video[i]];
    changed_.Add({0, 0, width_, height_});
    return;
  }
  // The menu's swinging selector changes a few hundred pixels a frame: only
  // those are converted.
  for (int y = 0; y < kGraphicsHeight; ++y) {
    const uint8_t* now = video + y * kGraphicsWidth;
    uint8_t* was = last_video_.data() + y * kGraphicsWidth;
    if (std::memcmp(now, was, kGraphicsWidth) == 0) continue;
    // memcmp found a difference in this row, so both scans stop inside it.
    int first = 0, last = kGraphicsWidth - 1;
    while (now[first] == was[first]) ++first;
    while (now[last] == was[last]) --last;
    uint32_t* out = pixels_.data() + size_t(y) * kGraphicsWidth;
    for (int x = first; x <= last; ++x) {
      was[x] = now[x];
      out[x] = palette_[now[x]];
    }
    // For example, bytes 10 to 14 differing on row 7 add {10,7,5,1}.
    changed_.Add({first, y, last + 1 - first, 1});
  }
}

void ScreenConverter::ConvertText(bool everything) {
  // Text is drawn whole when its characters, attributes or colours change.
  const uint8_t* text = &pc::Memory[pc::Linear(pc::kTextSegment, 0)];
  if (!everything && last_video_.size() == kTextBytes &&
      std::memcmp(last_video_.data(), text, kTextBytes) == 0)
    return;
  last_video_.assign(text, text + kTextBytes);
  const pc::ScreenImage image = pc::CaptureScreen();
  // An unusable or indexed image leaves the previous pixels and changed_ as they were.
  if (image.width <= 0 || image.height <= 0 || image.indexed ||
      image.pixels.size() < size_t(image.width) * image.height * 3)
    return;
  width_ = image.width;
  height_ = image.height;
  pixels_.resize(size_t(width_) * height_);
  for (size_t i = 0; i < pixels_.size(); ++i)
    pixels_[i] = Argb(image.pixels[i * 3], image.pixels[i * 3 + 1], image.pixels[i * 3 + 2]);
  changed_.Add({0, 0, width_, height_});
}

}  // namespace host
