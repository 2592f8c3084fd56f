#include "host/window/window_video.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>

namespace host {
namespace {

using Clock = std::chrono::steady_clock;

// "A:" for the lamp's label, 5 x 7 dots per glyph.
constexpr const char* kLabelA[7] = {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"};
constexpr const char* kLabelColon[7] = {".", "#", "#", ".", "#", "#", "."};

// Whether a GPU renderer is worth creating. On a Unix display without a
// render node there is no GPU: OpenGL would be a software rasteriser, and
// creating one only to find that out costs most of the start-up time and
// tens of megabytes.
bool MayHaveGpu() {
  const char* wanted = SDL_GetHint(SDL_HINT_RENDER_DRIVER);
  if (wanted && *wanted) return SDL_strcasecmp(wanted, "software") != 0;
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || (SDL_strcasecmp(driver, "x11") != 0 && SDL_strcasecmp(driver, "wayland") != 0 &&
                  SDL_strcasecmp(driver, "kmsdrm") != 0))
    return true;
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/dev/dri", ec), end; !ec && it != end;
       it.increment(ec))
    if (it->path().filename().string().rfind("renderD", 0) == 0) return true;
  return false;
}

// True when the renderer draws with the processor: SDL's own software
// renderer, or OpenGL on a software rasteriser.
bool RendererIsSoftware(SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer, &info) != 0) return true;
  if (!(info.flags & SDL_RENDERER_ACCELERATED) || SDL_strcmp(info.name, "software") == 0)
    return true;
  if (SDL_strncmp(info.name, "opengl", 6) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned int);
  auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (!get_string) return false;
  const char* name = reinterpret_cast<const char*>(get_string(0x1F01));  // GL_RENDERER
  if (!name) return false;
  for (const char* soft : {"llvmpipe", "softpipe", "Software", "SWR"})
    if (SDL_strstr(name, soft)) return true;
  return false;
}

SDL_Rect ToSdl(const WindowRect& r) { return {r.x, r.y, r.w, r.h}; }

}  // namespace

WindowVideo::~WindowVideo() {
  present_.reset();  // before the window it shows into
  if (scaled_) SDL_DestroyTexture(scaled_);
  if (picture_) SDL_DestroyTexture(picture_);
  if (canvas_ && !canvas_is_window_) SDL_FreeSurface(canvas_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
}

bool WindowVideo::Open(int scale, bool fullscreen, bool vsync) {
  int width, height;
  WindowSizeFor(scale, &width, &height);
  fullscreen_ = fullscreen;
  const Uint32 flags = SDL_WINDOW_RESIZABLE | (fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  vsync_ = vsync;
  if (MayHaveGpu()) {
    window_ = SDL_CreateWindow("Quillrow", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                               height, flags | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) return false;
    if (CreateRenderer(vsync_ ? SDL_RENDERER_PRESENTVSYNC : 0)) {
      render_targets_ = SDL_RenderTargetSupported(renderer_);
    } else {
      // Drawing every frame through a software rasteriser costs a fifth of
      // a core; copying only the changed part of the picture into the
      // window's own pixels costs next to nothing.
      SDL_DestroyWindow(window_);
      window_ = nullptr;
    }
  }
  if (!window_) {
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    window_ = SDL_CreateWindow("Quillrow", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                               height, flags);
    if (!window_) return false;
    present_ = X11Present::Open(window_);
    if (present_)
      renderer_name_ = "shared memory";
    else if (!SDL_GetWindowSurface(window_))
      return false;
    vsync_ = false;  // a window surface has no vsync to wait for
  }
  SDL_DisplayMode mode;
  int refresh_hz = 60;
  if (SDL_GetCurrentDisplayMode(std::max(0, SDL_GetWindowDisplayIndex(window_)), &mode) == 0 &&
      mode.refresh_rate > 0)
    refresh_hz = mode.refresh_rate;
  refresh_period_ =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(0.9 / refresh_hz));
  return true;
}

bool WindowVideo::CreateRenderer(Uint32 vsync_flag) {
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | vsync_flag);
  if (!renderer_) return false;
  if (RendererIsSoftware(renderer_)) {
    SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
    return false;
  }
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer_, &info) == 0) renderer_name_ = info.name;
  return true;
}

void WindowVideo::SetTitle(const char* title) {
  if (window_) SDL_SetWindowTitle(window_, title);
}

void WindowVideo::ToggleFullscreen() {
  fullscreen_ = !fullscreen_;
  SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

void WindowVideo::Draw(ScreenConverter& screen, bool force) {
  if (renderer_)
    DrawWithRenderer(screen);
  else
    DrawIntoSurface(screen, force);
}

bool WindowVideo::UploadTexture(const ScreenConverter& screen) {
  if (!picture_ || texture_w_ != screen.width() || texture_h_ != screen.height()) {
    if (picture_) SDL_DestroyTexture(picture_);
    picture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 screen.width(), screen.height());
    if (!picture_) return false;
    SDL_SetTextureScaleMode(picture_, SDL_ScaleModeNearest);
    texture_w_ = screen.width();
    texture_h_ = screen.height();
  }
  return SDL_UpdateTexture(picture_, nullptr, screen.pixels().data(), screen.width() * 4) == 0;
}

void WindowVideo::DrawWithRenderer(ScreenConverter& screen) {
  if (screen.pixels().empty()) return;
  bool ok = screen.changed().empty() || UploadTexture(screen);
  screen.ClearChanged();
  int out_w = 0, out_h = 0;
  ok = ok && SDL_GetRendererOutputSize(renderer_, &out_w, &out_h) == 0;
  const WindowLayout layout = LayoutFor(out_w, out_h);
  const SDL_Rect picture = ToSdl(layout.picture);
  ok =
      ok && SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255) == 0 && SDL_RenderClear(renderer_) == 0;
  if (ok && picture_) {
    // Pixels are first blown up sharply by a whole factor, then smoothed to
    // the window: even rows and columns without the blur of a plain stretch.
    const int factor = std::max(1, int(std::lround(double(picture.h) / texture_h_)));
    bool drawn = false;
    if (render_targets_ && factor > 1) {
      if (!scaled_ || scaled_w_ != texture_w_ * factor || scaled_h_ != texture_h_ * factor) {
        if (scaled_) SDL_DestroyTexture(scaled_);
        scaled_w_ = texture_w_ * factor;
        scaled_h_ = texture_h_ * factor;
        scaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                    scaled_w_, scaled_h_);
        if (scaled_) SDL_SetTextureScaleMode(scaled_, SDL_ScaleModeLinear);
      }
      if (scaled_ && SDL_SetRenderTarget(renderer_, scaled_) == 0) {
        drawn = SDL_RenderCopy(renderer_, picture_, nullptr, nullptr) == 0;
        drawn = SDL_SetRenderTarget(renderer_, nullptr) == 0 && drawn &&
                SDL_RenderCopy(renderer_, scaled_, nullptr, &picture) == 0;
      }
      // A renderer that cannot draw into a texture gets the plain stretch.
      if (!drawn) {
        SDL_SetRenderTarget(renderer_, nullptr);
        render_targets_ = false;
      }
    }
    if (!drawn) ok = SDL_RenderCopy(renderer_, picture_, nullptr, &picture) == 0;
  }
  if (ok) {
    DrawPanel(ToSdl(layout.panel), screen.lamp());
    SDL_RenderPresent(renderer_);
    return;
  }
  // The renderer failed: say so once and draw into the window's own pixels
  // from now on.
  if (!reported_) std::cerr << "quillrow: the renderer failed (" << SDL_GetError() << ")\n";
  reported_ = true;
  if (picture_) SDL_DestroyTexture(picture_);
  if (scaled_) SDL_DestroyTexture(scaled_);
  picture_ = scaled_ = nullptr;
  SDL_DestroyRenderer(renderer_);
  renderer_ = nullptr;
  renderer_name_ = "window surface";
  vsync_ = false;
  DrawIntoSurface(screen, true);
}

void WindowVideo::Fill(const SDL_Rect& r, uint8_t red, uint8_t green, uint8_t blue) {
  if (renderer_) {
    SDL_SetRenderDrawColor(renderer_, red, green, blue, 255);
    SDL_RenderFillRect(renderer_, &r);
  } else {
    SDL_FillRect(canvas_, &r, 0xFF000000u | red << 16 | green << 8 | blue);
  }
}

void WindowVideo::DrawPanel(const SDL_Rect& panel, bool lamp) {
  if (panel.h <= 0) return;
  Fill(panel, 28, 28, 30);
  Fill({panel.x, panel.y, panel.w, std::max(1, panel.h / 10)}, 52, 52, 56);

  // The label "A:" in dots, then the lamp, at the panel's left.
  const int dot = std::max(1, panel.h / 10);
  const int glyph_h = 7 * dot;
  const int top = panel.y + (panel.h - glyph_h) / 2;
  int x = panel.x + panel.h;
  auto draw_glyph = [&](const char* const* rows, int columns) {
    for (int r = 0; r < 7; ++r)
      for (int col = 0; col < columns; ++col)
        if (rows[r][col] == '#') Fill({x + col * dot, top + r * dot, dot, dot}, 180, 180, 188);
    x += (columns + 1) * dot;
  };
  draw_glyph(kLabelA, 5);
  draw_glyph(kLabelColon, 1);
  x += 2 * dot;
  const SDL_Rect lit{x, top, 10 * dot, glyph_h};
  if (lamp) {
    Fill({lit.x - dot, lit.y - dot, lit.w + 2 * dot, lit.h + 2 * dot}, 40, 120, 40);  // glow
    Fill(lit, 90, 240, 90);
  } else {
    Fill(lit, 24, 48, 26);
  }
}

SDL_Rect WindowVideo::ScaleIntoCanvas(const ScreenConverter& screen, const SDL_Rect& picture,
                                      const SDL_Rect& area) {
  const int source_w = screen.width(), source_h = screen.height();
  if (picture.w % source_w == 0 && picture.h % source_h == 0) {
    // Whole factors on both axes: area weighting is plain pixel repetition,
    // which SDL's own scaled blit does exactly.
    const int fx = picture.w / source_w, fy = picture.h / source_h;
    SDL_Rect from{area.x / fx, area.y / fy, 0, 0};
    from.w = (area.x + area.w + fx - 1) / fx - from.x;
    from.h = (area.y + area.h + fy - 1) / fy - from.y;
    SDL_Rect to{picture.x + from.x * fx, picture.y + from.y * fy, from.w * fx, from.h * fy};
    SDL_Surface* source =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(screen.pixels().data()), source_w,
                                           source_h, 32, source_w * 4, SDL_PIXELFORMAT_ARGB8888);
    if (source) {
      SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
      const bool blitted = SDL_BlitScaled(source, &from, canvas_, &to) == 0;
      SDL_FreeSurface(source);
      if (blitted) return {to.x - picture.x, to.y - picture.y, to.w, to.h};
    }
  }
  if (x_map_.index.size() != size_t(picture.w) || x_map_source_ != source_w) {
    x_map_ = MakeAxisMap(source_w, picture.w);
    x_map_source_ = source_w;
  }
  if (y_map_.index.size() != size_t(picture.h) || y_map_source_ != source_h) {
    y_map_ = MakeAxisMap(source_h, picture.h);
    y_map_source_ = source_h;
  }
  auto* origin = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(canvas_->pixels) +
                                             size_t(picture.y) * canvas_->pitch) +
                 picture.x;
  ScaleArea(screen.pixels().data(), source_w, x_map_, y_map_, {area.x, area.y, area.w, area.h},
            origin, canvas_->pitch);
  return area;
}

bool WindowVideo::TakeCanvas(bool* resized) {
  if (present_) {
    int width, height;
    SDL_GetWindowSize(window_, &width, &height);
    if (SDL_Surface* canvas = present_->Canvas(width, height, resized)) {
      canvas_ = canvas;
      canvas_is_window_ = true;  // the present's to free
      return true;
    }
    // No shared memory to be had: SDL's surface from here on.
    present_.reset();
    canvas_ = nullptr;
    renderer_name_ = "window surface";
  }
  SDL_Surface* window_surface = SDL_GetWindowSurface(window_);
  if (!window_surface) return false;
  // Drawn straight into the window's pixels when they are 32-bit RGB, as
  // they are almost everywhere; otherwise through a canvas and a converting copy.
  const bool direct = window_surface->format->format == SDL_PIXELFORMAT_RGB888 ||
                      window_surface->format->format == SDL_PIXELFORMAT_ARGB8888;
  // The window's surface is replaced when the window is resized: compare the
  // pointer before looking into a canvas that may be the old one.
  *resized = !canvas_ || canvas_is_window_ != direct || (direct && canvas_ != window_surface) ||
             (!direct && (canvas_->w != window_surface->w || canvas_->h != window_surface->h));
  if (*resized) {
    if (canvas_ && !canvas_is_window_) SDL_FreeSurface(canvas_);
    canvas_is_window_ = direct;
    canvas_ = direct ? window_surface
                     : SDL_CreateRGBSurfaceWithFormat(0, window_surface->w, window_surface->h, 32,
                                                      SDL_PIXELFORMAT_ARGB8888);
  }
  return canvas_ != nullptr;
}

void WindowVideo::ShowCanvas(std::vector<SDL_Rect>& updates) {
  if (present_) {
    present_->Show(updates.data(), int(updates.size()));
    return;
  }
  if (!canvas_is_window_)
    for (SDL_Rect& r : updates) SDL_BlitSurface(canvas_, &r, SDL_GetWindowSurface(window_), &r);
  SDL_UpdateWindowSurfaceRects(window_, updates.data(), int(updates.size()));
}

void WindowVideo::DrawIntoSurface(ScreenConverter& screen, bool force) {
  if (screen.pixels().empty()) return;
  bool resized = false;
  if (!TakeCanvas(&resized)) return;
  const WindowLayout layout = LayoutFor(canvas_->w, canvas_->h);
  const SDL_Rect picture = ToSdl(layout.picture);
  if (picture.w <= 0 || picture.h <= 0) return;
  const int source_w = screen.width(), source_h = screen.height();
  const bool full = resized || force || shown_w_ != source_w || shown_h_ != source_h;
  std::vector<SDL_Rect> updates;
  if (full) {
    SDL_FillRect(canvas_, nullptr, 0xFF000000u);
    ScaleIntoCanvas(screen, picture, {0, 0, picture.w, picture.h});
    DrawPanel(ToSdl(layout.panel), screen.lamp());
    updates.push_back({0, 0, canvas_->w, canvas_->h});
  } else {
    const PixelRect& changed = screen.changed();
    if (!changed.empty()) {
      // The changed source box in window pixels, grown by one source pixel
      // for the blended edges.
      const int x0 = changed.x, y0 = changed.y;
      const int x1 = changed.x + changed.w, y1 = changed.y + changed.h;
      const int dx0 = std::max(0, int(int64_t(x0 - 1) * picture.w / source_w));
      const int dx1 = std::min(picture.w, int(int64_t(x1 + 1) * picture.w / source_w) + 1);
      const int dy0 = std::max(0, int(int64_t(y0 - 1) * picture.h / source_h));
      const int dy1 = std::min(picture.h, int(int64_t(y1 + 1) * picture.h / source_h) + 1);
      const SDL_Rect area = ScaleIntoCanvas(screen, picture, {dx0, dy0, dx1 - dx0, dy1 - dy0});
      updates.push_back({picture.x + area.x, picture.y + area.y, area.w, area.h});
    }
    if (screen.lamp() != lamp_shown_) {
      DrawPanel(ToSdl(layout.panel), screen.lamp());
      updates.push_back(ToSdl(layout.panel));
    }
  }
  screen.ClearChanged();
  shown_w_ = source_w;
  shown_h_ = source_h;
  lamp_shown_ = screen.lamp();
  if (!updates.empty()) ShowCanvas(updates);
}

}  // namespace host
