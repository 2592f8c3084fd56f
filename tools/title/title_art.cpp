// The title picture's drawing, shared by quillrow-title and the maker
// page's pack tool: the art panel on the left (the default pack's sunset
// over a grid with the "Quillrow #2" logo, or an author's picture fitted
// into it), the strip the selector swings over, the ten labels on the
// right and the quill, quantized to the pack's palette as an indexed PNG.
//
// The picture is drawn in true colour with DejaVu fonts (fonts-dejavu-core)
// through FreeType, then placed into the entries the review viewer leaves
// free.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "formats/pack_format.h"
#include "tools/pack/picture.h"
#include "tools/title/title_art.h"

namespace title {
namespace {

constexpr int W = pack::kWidth;
constexpr int H = pack::kHeight;

struct Colour {
  float r = 0, g = 0, b = 0;
};
Colour Mix(Colour a, Colour b, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
Colour Rgb(int r, int g, int b) { return {float(r), float(g), float(b)}; }

// The one plain colour of the strip the selector swings over; row 0 starts
// with it, so the menu's erasing leaves no trace.
const Colour kStrip = Rgb(10, 10, 38);

struct Canvas {
  std::vector<Colour> px = std::vector<Colour>(W * H, kStrip);
  void Blend(int x, int y, Colour c, float a) {
    if (x < 0 || y < 0 || x >= W || y >= H || a <= 0) return;
    px[y * W + x] = Mix(px[y * W + x], c, std::min(a, 1.0f));
  }
  void Set(int x, int y, Colour c) { Blend(x, y, c, 1); }
};

using Mask = std::vector<float>;  // coverage 0..1, W x H

// UTF-8 text as code points; a byte that starts no sequence stands for
// itself (Latin-1), so old 8-bit label files still draw.
std::u32string CodePoints(const std::string& text) {
  std::u32string out;
  for (size_t i = 0; i < text.size();) {
    const auto b = uint8_t(text[i]);
    const int extra = b >= 0xF0 && b < 0xF8 ? 3 : b >= 0xE0 ? 2 : b >= 0xC2 && b < 0xE0 ? 1 : 0;
    char32_t c = extra == 3 ? b & 0x07 : extra == 2 ? b & 0x0F : b & 0x1F;
    bool whole = extra > 0;
    for (int k = 1; whole && k <= extra; ++k) {
      if (i + k >= text.size() || (uint8_t(text[i + k]) & 0xC0) != 0x80)
        whole = false;
      else
        c = (c << 6) | (uint8_t(text[i + k]) & 0x3F);
    }
    if (whole) {
      out.push_back(c);
      i += extra + 1;
    } else {
      out.push_back(b);
      ++i;
    }
  }
  return out;
}

class Font {
 public:
  // Throws std::runtime_error naming the file when FreeType cannot load it.
  Font(FT_Library library, const std::string& path) {
    if (FT_New_Face(library, path.c_str(), 0, &face_))
      throw std::runtime_error("cannot load font " + path);
  }
  ~Font() { FT_Done_Face(face_); }
  bool Has(char32_t c) const { return FT_Get_Char_Index(face_, c) != 0; }
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;
  int Width(const std::string& text, int pixels) {
    FT_Set_Pixel_Sizes(face_, 0, pixels);
    long advance = 0;
    for (char32_t c : CodePoints(text)) {
      FT_Load_Char(face_, c, FT_LOAD_TARGET_LIGHT);
      advance += face_->glyph->advance.x;
    }
    return int(advance >> 6);
  }
  // Draws `text` with its baseline at `baseline` into the mask.
  void Draw(Mask& mask, const std::string& text, int pixels, int x, int baseline,
            float spacing = 0) {
    FT_Set_Pixel_Sizes(face_, 0, pixels);
    float pen = float(x);
    for (char32_t c : CodePoints(text)) {
      FT_Load_Char(face_, c, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT);
      const FT_GlyphSlot g = face_->glyph;
      for (unsigned row = 0; row < g->bitmap.rows; ++row) {
        for (unsigned col = 0; col < g->bitmap.width; ++col) {
          const int px = int(pen) + g->bitmap_left + int(col);
          const int py = baseline - g->bitmap_top + int(row);
          if (px < 0 || py < 0 || px >= W || py >= H) continue;
          float& m = mask[py * W + px];
          m = std::min(1.0f, m + g->bitmap.buffer[row * g->bitmap.pitch + col] / 255.0f);
        }
      }
      pen += float(g->advance.x) / 64.0f + spacing;
    }
  }

 private:
  FT_Face face_ = nullptr;
};

Mask Dilate(const Mask& m, int radius) {
  Mask out(W * H, 0);
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      float v = 0;
      for (int dy = -radius; dy <= radius; ++dy) {
        for (int dx = -radius; dx <= radius; ++dx) {
          if (dx * dx + dy * dy > radius * radius + radius) continue;
          const int sx = x + dx, sy = y + dy;
          if (sx >= 0 && sy >= 0 && sx < W && sy < H) v = std::max(v, m[sy * W + sx]);
        }
      }
      out[y * W + x] = v;
    }
  }
  return out;
}

// A small deterministic generator for the stars.
struct Random {
  uint32_t state = 0x2545F491u;
  uint32_t Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
  float Unit() { return float(Next() % 100000) / 100000.0f; }
};

constexpr int kArtRight = 127;  // the artwork's last column
constexpr int kHorizon = 146;

void DrawSky(Canvas& c) {
  const Colour top = Rgb(8, 4, 36), mid = Rgb(70, 18, 96), low = Rgb(236, 96, 92);
  for (int y = 1; y < kHorizon; ++y) {
    const float t = float(y) / kHorizon;
    const Colour col = t < 0.55f ? Mix(top, mid, t / 0.55f) : Mix(mid, low, (t - 0.55f) / 0.45f);
    for (int x = 0; x <= kArtRight; ++x) c.Set(x, y, col);
  }
  Random random;
  for (int i = 0; i < 70; ++i) {
    const int x = int(random.Unit() * kArtRight), y = 2 + int(random.Unit() * 95);
    const float bright = 0.35f + 0.65f * random.Unit();
    c.Blend(x, y, Rgb(230, 230, 255), bright);
    if (bright > 0.93f) {  // a few sparkle
      for (int d = 1; d <= 2; ++d) {
        const float a = bright * (d == 1 ? 0.6f : 0.25f);
        c.Blend(x - d, y, Rgb(200, 210, 255), a), c.Blend(x + d, y, Rgb(200, 210, 255), a);
        c.Blend(x, y - d, Rgb(200, 210, 255), a), c.Blend(x, y + d, Rgb(200, 210, 255), a);
      }
    }
  }
}

void DrawSun(Canvas& c) {
  const float cx = 64, cy = 124, radius = 30;
  for (int y = int(cy - radius) - 1; y < kHorizon; ++y) {
    for (int x = 0; x <= kArtRight; ++x) {
      float cover = 0;  // 4 x 4 samples a pixel for a smooth rim
      for (int s = 0; s < 16; ++s) {
        const float sx = x + (s % 4 + 0.5f) / 4 - cx, sy = y + (s / 4 + 0.5f) / 4 - cy;
        if (sx * sx + sy * sy <= radius * radius) cover += 1.0f / 16;
      }
      if (cover <= 0) continue;
      // The classic cut stripes, widening towards the horizon.
      const float below = y - (cy - 4);
      if (below > 0) {
        const float period = 7.0f, gap = 1.0f + below / 10.0f;
        if (std::fmod(below, period) < std::min(gap, period - 1.5f)) continue;
      }
      const float t = (y - (cy - radius)) / (2 * radius);
      c.Blend(x, y, Mix(Rgb(255, 236, 120), Rgb(255, 64, 140), t), cover);
    }
  }
}

void DrawMountains(Canvas& c) {
  for (int x = 0; x <= kArtRight; ++x) {
    const float fx = float(x);
    const float ridge = kHorizon - 6 - 9 * std::pow(std::fabs(std::sin(fx * 0.045f + 0.6f)), 1.6f) -
                        4 * std::fabs(std::sin(fx * 0.13f + 1.3f));
    for (int y = int(ridge); y < kHorizon; ++y) {
      const float edge = std::clamp(ridge + 1 - y, 0.0f, 1.0f);
      const Colour body = Mix(Rgb(46, 12, 70), Rgb(24, 6, 44), float(y - ridge) / 14);
      c.Blend(x, y, body, y == int(ridge) ? 1 - edge * 0.5f : 1);
    }
  }
}

void DrawGrid(Canvas& c) {
  const float vx = 64;
  for (int y = kHorizon; y < H; ++y) {
    const float t = float(y - kHorizon) / (H - kHorizon);
    for (int x = 0; x <= kArtRight; ++x) c.Set(x, y, Mix(Rgb(30, 4, 52), Rgb(14, 2, 30), t));
  }
  const Colour line = Rgb(255, 70, 200), glow = Rgb(120, 30, 160);
  // Horizontal lines: evenly spaced on the ground, bunched up towards the horizon.
  for (int k = 0; k < 9; ++k) {
    const float z = 1.0f + k * k * 0.45f + k * 0.5f;
    const int y = kHorizon + int(std::round(60.0f / z)) - 1;
    if (y <= kHorizon || y >= H) continue;
    const float a = std::clamp(1.2f - k * 0.08f, 0.3f, 1.0f);
    for (int x = 0; x <= kArtRight; ++x) {
      c.Blend(x, y, line, a);
      c.Blend(x, y - 1, glow, a * 0.35f), c.Blend(x, y + 1, glow, a * 0.35f);
    }
  }
  c.Blend(0, kHorizon, line, 0);
  for (int x = 0; x <= kArtRight; ++x) c.Blend(x, kHorizon, Rgb(255, 150, 220), 0.8f);
  // Lines towards the vanishing point on the horizon.
  for (int k = -9; k <= 9; ++k) {
    const float bottom_x = vx + k * 22.0f;
    for (int y = kHorizon + 1; y < H; ++y) {
      const float t = float(y - kHorizon) / (H - kHorizon);
      const float x = vx + (bottom_x - vx) * t;
      const int xi = int(std::floor(x));
      const float f = x - xi;
      if (xi >= 0 && xi <= kArtRight) c.Blend(xi, y, line, (1 - f) * (0.45f + 0.55f * t));
      if (xi + 1 >= 0 && xi + 1 <= kArtRight) c.Blend(xi + 1, y, line, f * (0.45f + 0.55f * t));
    }
  }
}

// Fills a text mask with a vertical gradient, an outline and a drop shadow.
void PaintText(Canvas& c, const Mask& m, int top, int bottom, Colour a, Colour b, Colour outline,
               int outline_radius, int shadow, int clip_right) {
  const Mask thick = outline_radius > 0 ? Dilate(m, outline_radius) : m;
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x <= clip_right; ++x) {
      const int sx = x - shadow, sy = y - shadow;
      if (shadow > 0 && sx >= 0 && sy >= 0) c.Blend(x, y, Rgb(4, 0, 12), thick[sy * W + sx] * 0.8f);
    }
  }
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x <= clip_right; ++x) {
      if (outline_radius > 0) c.Blend(x, y, outline, thick[y * W + x]);
      const float t = float(y - top) / std::max(1, bottom - top);
      c.Blend(x, y, Mix(a, b, t), m[y * W + x]);
    }
  }
}

void DrawLogo(Canvas& c, Font& serif, Font& sans) {
  // "Quillrow" as wide as the artwork allows.
  const std::string word = "Quillrow";
  int size = 30;
  while (size > 10 && serif.Width(word, size) > kArtRight - 8) --size;
  Mask m(W * H, 0);
  const int width = serif.Width(word, size);
  const int base = 8 + size * 3 / 4;
  serif.Draw(m, word, size, (kArtRight + 1 - width) / 2, base);
  PaintText(c, m, base - size * 3 / 4, base + 2, Rgb(255, 255, 236), Rgb(250, 170, 40),
            Rgb(70, 16, 60), 1, 2, kArtRight);
  // The issue number, large, in chrome.
  Mask n(W * H, 0);
  const std::string issue = "#2";
  const int big = 46;
  const int issue_width = sans.Width(issue, big);
  const int issue_base = base + 46;
  sans.Draw(n, issue, big, (kArtRight + 1 - issue_width) / 2, issue_base);
  PaintText(c, n, issue_base - 34, issue_base, Rgb(170, 240, 255), Rgb(40, 80, 200), Rgb(12, 6, 40),
            1, 2, kArtRight);
  // A chrome horizon line through the digits.
  for (int x = 0; x <= kArtRight; ++x) {
    const int y = issue_base - 14;
    if (n[y * W + x] > 0.5f) c.Blend(x, y, Rgb(255, 255, 255), 0.7f);
  }
  Mask sub(W * H, 0);
  const std::string line = "the review disk";
  const int sub_width = sans.Width(line, 10);
  sans.Draw(sub, line, 10, (kArtRight + 1 - sub_width) / 2, issue_base + 13);
  PaintText(c, sub, issue_base + 4, issue_base + 13, Rgb(255, 230, 250), Rgb(255, 170, 220),
            Rgb(0, 0, 0), 0, 1, kArtRight);
}

// The artwork's right edge: a bar of copper shades.
void DrawEdge(Canvas& c) {
  for (int y = 1; y < H; ++y) {
    const float t = 0.5f + 0.5f * std::sin(y * 0.07f);
    const Colour col = Mix(Rgb(120, 40, 140), Rgb(255, 190, 110), t);
    c.Set(kArtRight + 1, y, col);
    c.Set(kArtRight + 2, y, Mix(col, kStrip, 0.55f));
  }
}

Colour Hue(float h, float s, float v) {  // h in turns
  h = h - std::floor(h);
  const float k[3] = {5, 3, 1};
  float out[3];
  for (int i = 0; i < 3; ++i) {
    const float kk = std::fmod(k[i] + h * 6, 6.0f);
    out[i] = v - v * s * std::max(0.0f, std::min({kk, 4 - kk, 1.0f}));
  }
  return {out[0] * 255, out[1] * 255, out[2] * 255};
}

constexpr int kBarLeft = 177, kBarRight = 316;

void DrawLabels(Canvas& c, Font& sans, const std::vector<std::string>& names) {
  for (int n = 0; n < 10; ++n) {
    const int top = 20 * n;
    const float hue = 0.62f + n * 0.037f;  // blue through violet to rose, top to bottom
    const Colour light = Hue(hue, 0.55f, 0.62f), dark = Hue(hue, 0.8f, 0.22f);
    for (int y = top + 1; y <= top + 17; ++y) {
      const float t = float(y - top - 1) / 16;
      // Bevelled bar: bright upper edge, the body darkening downwards.
      Colour row = Mix(light, dark, t);
      if (y == top + 1) row = Mix(light, Rgb(255, 255, 255), 0.35f);
      if (y == top + 17) row = Mix(dark, Rgb(0, 0, 0), 0.5f);
      for (int x = kBarLeft; x <= kBarRight; ++x) {
        // Rounded corners of radius 2.
        const bool corner_row = y == top + 1 || y == top + 17;
        const bool corner_col = x == kBarLeft || x == kBarRight;
        if (corner_row && corner_col) continue;
        float a = 1;
        if (corner_row && (x == kBarLeft + 1 || x == kBarRight - 1)) a = 0.6f;
        if (corner_col && (y == top + 2 || y == top + 16)) a = 0.6f;
        // A soft sheen sweeping across the bar.
        const float sheen = std::exp(-std::pow((x - kBarLeft - 30 - n * 9) / 22.0f, 2.0f)) * 0.18f;
        c.Blend(x, y, Mix(row, Rgb(255, 255, 255), sheen * (1 - t)), a);
      }
    }
    // The entry's number in a small dark badge.
    Mask digits(W * H, 0);
    const std::string number = std::to_string(n + 1);
    const int number_width = sans.Width(number, 9);
    for (int y = top + 4; y <= top + 14; ++y) {
      for (int x = kBarLeft + 3; x <= kBarLeft + 16; ++x) c.Blend(x, y, Rgb(6, 4, 20), 0.55f);
    }
    sans.Draw(digits, number, 9, kBarLeft + 10 - number_width / 2, top + 13);
    PaintText(c, digits, top + 5, top + 13, Rgb(255, 240, 160), Rgb(255, 190, 80), Rgb(0, 0, 0), 0,
              0, W - 1);
    // The game's name.
    Mask text(W * H, 0);
    int size = 12;
    while (size > 8 && sans.Width(names[n], size) > kBarRight - kBarLeft - 26) --size;
    sans.Draw(text, names[n], size, kBarLeft + 21, top + 14);
    PaintText(c, text, top + 4, top + 14, Rgb(255, 255, 255), Hue(hue + 0.05f, 0.25f, 1.0f),
              Rgb(0, 0, 0), 0, 1, W - 1);
  }
}

// The selector: a quill pointing right, drawn where the menu cuts it out
// (rows 1..17, columns 151..174); its background is the strip colour.
void DrawQuill(Canvas& c) {
  const int left = 151, top = 1;
  // The quill's axis runs from the feather's end at the upper left down to
  // the nib's point at the right; u is the distance along it, v across it.
  const float ax = 1.4f, ay = 3.2f, bx = 22.6f, by = 10.6f;
  const float length = std::hypot(bx - ax, by - ay);
  const float dx = (bx - ax) / length, dy = (by - ay) / length;
  for (int y = 0; y < 17; ++y) {
    // Both edge columns stay background: the menu draws the selector one
    // column further at each step without erasing, so an edge column it
    // leaves behind must look like the strip.
    for (int x = 1; x < 23; ++x) {
      Colour sum{};
      float cover = 0;
      for (int s = 0; s < 16; ++s) {
        const float fx = x + (s % 4 + 0.5f) / 4 - ax, fy = y + (s / 4 + 0.5f) / 4 - ay;
        const float u = (fx * dx + fy * dy) / length, v = -fx * dy + fy * dx;
        Colour col;
        bool inside = false;
        if (u >= 0.02f && u < 0.70f) {  // the vane: wider above the shaft, curled at its end
          const float w = (u - 0.02f) / 0.68f;
          const float shape = std::pow(std::sin(3.14159f * std::pow(w, 0.8f)), 0.6f);
          const float upper = 5.4f * shape, lower = 3.2f * shape;
          if (v >= -upper && v <= lower) {
            inside = true;
            const float across = v < 0 ? -v / std::max(upper, 0.1f) : v / std::max(lower, 0.1f);
            const float barb = 0.5f + 0.5f * std::sin(u * 70.0f + std::fabs(v) * 2.2f);
            col = Mix(Rgb(255, 255, 255), Rgb(110, 180, 255), across * 0.75f + barb * 0.25f);
          }
        }
        if (u >= 0.0f && u < 0.74f && std::fabs(v) < 0.45f) {  // the shaft
          inside = true;
          col = Rgb(255, 236, 180);
        }
        if (u >= 0.70f && u < 1.0f) {  // the nib, tapering to its point
          const float w = (u - 0.70f) / 0.30f;
          const float half = 1.7f * (1 - w) + 0.2f;
          if (std::fabs(v) <= half) {
            inside = true;
            col = Mix(Rgb(255, 226, 100), Rgb(190, 100, 20), (v + half) / (2 * half));
            if (w > 0.3f && std::fabs(v) < 0.25f) col = Rgb(80, 36, 10);  // the slit
          }
        }
        if (inside) {
          sum.r += col.r, sum.g += col.g, sum.b += col.b;
          cover += 1;
        }
      }
      if (cover > 0) {
        c.Blend(left + x, top + y, Rgb(int(sum.r / cover), int(sum.g / cover), int(sum.b / cover)),
                cover / 16);
      }
    }
  }
}

// An author's picture, area-averaged into the art panel (columns
// 0..kArtRight, rows 1..H-1): scaled to cover it and cut at the middle.
void DrawArt(Canvas& c, const Art& art) {
  const int pw = kArtRight + 1, ph = H - 1;
  // The source rectangle of the panel's shape, in source pixels.
  double sw = art.width, sh = art.height;
  if (sw * ph > sh * pw)
    sw = sh * pw / ph;
  else
    sh = sw * ph / pw;
  const double x0 = (art.width - sw) / 2, y0 = (art.height - sh) / 2;
  const double fx = sw / pw, fy = sh / ph;
  for (int y = 0; y < ph; ++y) {
    const double top = y0 + y * fy, bottom = top + fy;
    for (int x = 0; x < pw; ++x) {
      const double left = x0 + x * fx, right = left + fx;
      double r = 0, g = 0, b = 0, weight = 0;
      for (int sy = int(top); sy < int(std::ceil(bottom)) && sy < art.height; ++sy) {
        const double wy = std::min<double>(sy + 1, bottom) - std::max<double>(sy, top);
        for (int sx = int(left); sx < int(std::ceil(right)) && sx < art.width; ++sx) {
          const double w = wy * (std::min<double>(sx + 1, right) - std::max<double>(sx, left));
          if (w <= 0) continue;
          const uint8_t* p = &art.rgb[(size_t(sy) * art.width + sx) * 3];
          r += p[0] * w, g += p[1] * w, b += p[2] * w, weight += w;
        }
      }
      if (weight > 0) c.Set(x, y + 1, {float(r / weight), float(g / weight), float(b / weight)});
    }
  }
}

}  // namespace

std::vector<std::string> NameWarnings(const std::string& fonts,
                                      const std::vector<std::string>& names) {
  std::vector<std::string> out;
  FT_Library library;
  if (FT_Init_FreeType(&library)) return {"FreeType did not start"};
  try {
    Font sans(library, fonts + "/DejaVuSans-Bold.ttf");
    for (size_t n = 0; n < names.size(); ++n) {
      const std::string at = "name " + std::to_string(n + 1) + " \"" + names[n] + "\": ";
      for (char32_t ch : CodePoints(names[n])) {
        if (sans.Has(ch)) continue;
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", unsigned(ch));
        out.push_back(at + "the bar's font has no " + code + "; it shows as a box");
        break;
      }
      if (sans.Width(names[n], 8) > kBarRight - kBarLeft - 26)
        out.push_back(at + "is longer than its bar even at the smallest size; its end is cut off");
    }
  } catch (const std::exception& error) {
    out.push_back(error.what());
  }
  FT_Done_FreeType(library);
  return out;
}

bool DrawTitle(const std::string& fonts, const std::vector<std::string>& names, const Art* art,
               pack::Picture* picture, std::string* error) {
  FT_Library library;
  if (FT_Init_FreeType(&library)) {
    *error = "FreeType did not start";
    return false;
  }
  bool ok = true;
  try {
    Font sans(library, fonts + "/DejaVuSans-Bold.ttf");
    Canvas canvas;
    if (art && art->whole) {
      // A whole picture keeps all but the names' column, repainted under the bars.
      for (int i = 0; i < W * H; ++i)
        canvas.px[i] = Rgb(art->rgb[i * 3], art->rgb[i * 3 + 1], art->rgb[i * 3 + 2]);
      for (int y = 1; y < H; ++y)
        for (int x = kBarLeft - 2; x < W; ++x) canvas.Set(x, y, kStrip);
    } else if (art) {
      DrawArt(canvas, *art);
    } else {
      Font serif(library, fonts + "/DejaVuSerif-Bold.ttf");
      DrawSky(canvas);
      DrawSun(canvas);
      DrawMountains(canvas);
      DrawGrid(canvas);
      DrawLogo(canvas, serif, sans);
    }
    if (!art || !art->whole) DrawEdge(canvas);
    DrawLabels(canvas, sans, names);
    if (!art || !art->whole) {
      DrawQuill(canvas);
      for (int x = 0; x < W; ++x) canvas.Set(x, 0, kStrip);  // row 0: the selector's eraser
    }

    std::vector<uint8_t> rgb(pack::kPictureBytes * 3);
    for (int i = 0; i < pack::kPictureBytes; ++i) {
      rgb[i * 3] = uint8_t(std::lround(std::clamp(canvas.px[i].r, 0.0f, 255.0f)));
      rgb[i * 3 + 1] = uint8_t(std::lround(std::clamp(canvas.px[i].g, 0.0f, 255.0f)));
      rgb[i * 3 + 2] = uint8_t(std::lround(std::clamp(canvas.px[i].b, 0.0f, 255.0f)));
    }
    pack::QuantizeRgb(rgb, picture);
  } catch (const std::exception& e) {
    *error = e.what();
    ok = false;
  }
  FT_Done_FreeType(library);
  return ok;
}

bool ReadLabels(const std::string& path, std::vector<std::string>* names, std::string* error) {
  std::ifstream in(path);
  if (!in) {
    *error = "cannot read " + path;
    return false;
  }
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (!line.empty() && line[0] != '#') names->push_back(line);
  }
  if (names->size() != 10) {
    *error = path + " must name ten games, one a line";
    return false;
  }
  return true;
}

int RunTitleCommand(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> plain;
  std::string art_path, over_path;
  int art_width = 0, art_height = 0;
  for (size_t k = 0; k < args.size(); ++k) {
    if (args[k] == "--over" && k + 1 < args.size()) {
      over_path = args[++k];
    } else if (args[k] == "--art" && k + 2 < args.size()) {
      art_path = args[k + 1];
      if (std::sscanf(args[k + 2].c_str(), "%dx%d", &art_width, &art_height) != 2) art_width = 0;
      k += 2;
    } else {
      plain.push_back(args[k]);
    }
  }
  if (plain.size() < 2 || plain.size() > 3 || (!art_path.empty() && art_width <= 0)) {
    std::fprintf(stderr,
                 "usage: %s LABELS.txt OUT.png [FONT_DIR] [--art RGB_FILE WIDTHxHEIGHT | --over "
                 "TITLE.png]\n",
                 program.c_str());
    return 2;
  }
  std::string error;
  std::vector<std::string> names;
  if (!ReadLabels(plain[0], &names, &error)) {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), error.c_str());
    return 1;
  }
  Art art;
  if (!art_path.empty()) {
    // Raw RGB, three bytes a pixel, rows from the top; a size past any
    // photo's is refused before anything is read.
    if (art_width > kMaxArtSide || art_height <= 0 || art_height > kMaxArtSide) {
      std::fprintf(stderr, "%s: --art: %dx%d is larger than %dx%d\n", program.c_str(), art_width,
                   art_height, kMaxArtSide, kMaxArtSide);
      return 1;
    }
    art.width = art_width, art.height = art_height;
    art.rgb.resize(size_t(art_width) * art_height * 3);
    std::ifstream in(art_path, std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(art.rgb.data()), std::streamsize(art.rgb.size())) ||
        in.peek() != std::ifstream::traits_type::eof()) {
      std::fprintf(stderr, "%s: --art: %s does not hold %dx%d RGB pixels\n", program.c_str(),
                   art_path.c_str(), art_width, art_height);
      return 1;
    }
  }
  if (!over_path.empty()) {
    pack::Picture base;
    if (!pack::ReadPicturePng(over_path, &base, &error)) {
      std::fprintf(stderr, "%s: --over: %s\n", program.c_str(), error.c_str());
      return 1;
    }
    art.width = W, art.height = H, art.whole = true;
    art.rgb.resize(size_t(W) * H * 3);
    for (int i = 0; i < W * H; ++i) {
      const pack::Rgb6 c = base.palette[base.pixels[i]];
      const int levels[3] = {c.r, c.g, c.b};
      for (int k = 0; k < 3; ++k) art.rgb[i * 3 + k] = uint8_t((levels[k] << 2) | (levels[k] >> 4));
    }
    art_path = over_path;
  }
  const std::string fonts = plain.size() > 2 ? plain[2] : kFontDir;
  for (const auto& warning : NameWarnings(fonts, names))
    std::printf("warning: \"%s\": %s\n", plain[0].c_str(), warning.c_str());
  pack::Picture picture;
  if (!DrawTitle(fonts, names, art_path.empty() ? nullptr : &art, &picture, &error) ||
      !pack::WriteIndexedPng(plain[1], picture.pixels, W, H, picture.palette, &error)) {
    std::fprintf(stderr, "%s: %s\n", program.c_str(), error.c_str());
    return 1;
  }
  for (const auto& note : picture.notes) std::printf("%s\n", note.c_str());
  return 0;
}

}  // namespace title
