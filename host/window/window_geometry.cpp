/*
 * Places the picture and panel strip in a window and scales the screen into the picture by area
 * weighting. MakeAxisMap builds one table per axis, and ScaleArea reads both for every destination
 * pixel, so the maps must be rebuilt whenever the source or destination size changes. LayoutFor
 * and WindowSizeFor share one 320 by 250 layout.
 */
#include "host/window/window_geometry.h"

#include <cstddef>

namespace host {
namespace {

// The picture is 4 x 3 units; the panel strip below it is 1/24 of its height.
constexpr int kLayoutWidth = 320, kLayoutPictureHeight = 240, kLayoutPanelHeight = 10;

// Red and blue are weighted in one multiply: with w at most 256 each 8-bit channel grows to at
// most 16 bits, so it cannot spill into the other. Alpha is always set opaque.
inline uint32_t Blend(uint32_t a, uint32_t b, uint32_t w) {
  if (w == 0) return a;
  const uint32_t rb = (((a & 0xFF00FF) * (256 - w) + (b & 0xFF00FF) * w) >> 8) & 0xFF00FF;
  const uint32_t g = (((a & 0x00FF00) * (256 - w) + (b & 0x00FF00) * w) >> 8) & 0x00FF00;
  return 0xFF000000u | rb | g;
}

}  // namespace

AxisMap MakeAxisMap(int source, int destination) {
  AxisMap map;
  map.index.resize(destination);
  map.weight.resize(destination);
  for (int d = 0; d < destination; ++d) {
    // Example, 320 source pixels onto 800: d = 2 gives start 640, end 960 and i 0; the edge lies
    // at 800, so weight is 160 * 256 / 320 = 128, an even blend.
    const int64_t start = int64_t(d) * source;  // in units of 1/destination source pixels
    const int64_t end = start + source;
    const int i = int(start / destination);
    const int64_t edge = int64_t(i + 1) * destination;
    map.index[d] = i;
    // The i + 1 < source check keeps the last pixel from blending with one past the row.
    map.weight[d] =
        (end > edge && i + 1 < source) ? uint16_t((end - edge) * 256 / source) : uint16_t(0);
  }
  return map;
}

void ScaleArea(const uint32_t* source, int source_width, const AxisMap& x_map, const AxisMap& y_map,
               const WindowRect& area, uint32_t* out, int pitch) {
  for (int y = area.y; y < area.y + area.h; ++y) {
    const int sy = y_map.index[y];
    const uint32_t wy = y_map.weight[y];
    const uint32_t* row0 = source + size_t(sy) * source_width;
    // With no vertical weight row1 is row0, so the last source row is never read past.
    const uint32_t* row1 = wy ? row0 + source_width : row0;
    uint32_t* row_out =
        reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(out) + size_t(y) * pitch);
    for (int x = area.x; x < area.x + area.w; ++x) {
      const int sx = x_map.index[x];
      const uint32_t wx = x_map.weight[x];
      const int sx1 = wx ? sx + 1 : sx;
      row_out[x] = Blend(Blend(row0[sx], row0[sx1], wx), Blend(row1[sx], row1[sx1], wx), wy);
    }
  }
}

WindowLayout LayoutFor(int width, int height) {
  const int total_h_units = kLayoutPictureHeight + kLayoutPanelHeight;
  int picture_w, total_h;
  // Compares aspect ratios by cross-multiplying in 64 bits. Example, 1920x1080: 480000 > 345600,
  // so height limits; picture 1382x1036, panel 44 high, x 269.
  if (int64_t(width) * total_h_units > int64_t(height) * kLayoutWidth) {
    total_h = height;
    picture_w = int(int64_t(height) * kLayoutWidth / total_h_units);
  } else {
    picture_w = width;
    total_h = int(int64_t(width) * total_h_units / kLayoutWidth);
  }
  const int picture_h = picture_w * 3 / 4;
  const int x = (width - picture_w) / 2;
  const int y = (height - total_h) / 2;
  WindowLayout layout;
  layout.picture = {x, y, picture_w, picture_h};
  layout.panel = {x, y + picture_h, picture_w, total_h - picture_h};
  return layout;
}

void WindowSizeFor(int scale, int* width, int* height) {
  *width = kLayoutWidth * scale;
  *height = (kLayoutPictureHeight + kLayoutPanelHeight) * scale;
}

}  // namespace host
