// Where the window's picture and front-panel strip go, and the scaling of
// the screen into it: arithmetic on pixels alone, without SDL.
#pragma once

#include <cstdint>
#include <vector>

namespace host {

// A rectangle of window pixels: its top left corner, width and height.
struct WindowRect {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const WindowRect&) const = default;
};

// Where the picture (4:3) and the front-panel strip below it go in a window
// of the given size, centred with black bars.
struct WindowLayout {
  WindowRect picture;
  WindowRect panel;
};
WindowLayout LayoutFor(int width, int height);
// The window's size at a scale: 320x240 pictures and a panel of 10 rows.
void WindowSizeFor(int scale, int* width, int* height);

// Area-weighted scaling along one axis: destination pixel d takes source
// pixel index[d], blended with the next by weight[d] / 256 where it straddles
// the edge between them. Pixels stay sharp at any scale.
struct AxisMap {
  std::vector<int> index;
  std::vector<uint16_t> weight;
};
AxisMap MakeAxisMap(int source, int destination);

// Scales the `area` of a destination of the maps' sizes from `source`
// (source_width pixels a row) into `out` (pitch in bytes).
void ScaleArea(const uint32_t* source, int source_width, const AxisMap& x_map, const AxisMap& y_map,
               const WindowRect& area, uint32_t* out, int pitch);

}  // namespace host
