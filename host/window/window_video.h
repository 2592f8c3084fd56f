// The window's picture: the machine's screen (from a ScreenConverter) with
// 4:3 aspect and a front-panel strip with the drive A lamp below it. Drawn
// through a GPU renderer where there is one, else straight into the
// window's own pixels, and then only where the picture changed.
#pragma once

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "host/screen_converter.h"
#include "host/window/window_geometry.h"
#include "host/window/x11_present.h"

namespace host {

class WindowVideo {
 public:
  WindowVideo() = default;
  ~WindowVideo();
  WindowVideo(const WindowVideo&) = delete;
  WindowVideo& operator=(const WindowVideo&) = delete;

  // False with SDL's error set when no window can be had.
  bool Open(int scale, bool fullscreen, bool vsync);
  // Draws what changed in `screen` (all of it after a resize or expose)
  // and clears its changed rectangle; `force` draws everything.
  void Draw(ScreenConverter& screen, bool force);
  void ToggleFullscreen();
  void SetTitle(const char* title);

  SDL_Window* window() const { return window_; }
  bool vsync() const { return vsync_; }
  bool uses_renderer() const { return renderer_ != nullptr; }
  const char* renderer_name() const { return renderer_name_; }
  std::chrono::steady_clock::duration refresh_period() const { return refresh_period_; }

 private:
  bool CreateRenderer(Uint32 vsync_flag);
  void DrawWithRenderer(ScreenConverter& screen);
  void DrawIntoSurface(ScreenConverter& screen, bool force);
  // The canvas to draw into without a renderer, and whether it is new (or
  // new-sized) and must be drawn whole; false if there is none.
  bool TakeCanvas(bool* resized);
  void ShowCanvas(std::vector<SDL_Rect>& updates);
  bool UploadTexture(const ScreenConverter& screen);
  void DrawPanel(const SDL_Rect& panel, bool lamp);
  void Fill(const SDL_Rect& r, uint8_t red, uint8_t green, uint8_t blue);
  // Scales `area` of the picture (in its own coordinates) into the canvas;
  // gives the area actually drawn.
  SDL_Rect ScaleIntoCanvas(const ScreenConverter& screen, const SDL_Rect& picture,
                           const SDL_Rect& area);

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  const char* renderer_name_ = "window surface";
  SDL_Texture* picture_ = nullptr;  // the screen at its own size, sharp pixels
  SDL_Texture* scaled_ = nullptr;   // the picture at a whole multiple, smoothed to the window
  int texture_w_ = 0, texture_h_ = 0;
  int scaled_w_ = 0, scaled_h_ = 0;
  bool render_targets_ = false;
  bool reported_ = false;  // a renderer failure has been said once
  // Without a renderer: memory shared with the X server where there is one,
  // else the window's own surface, or a canvas converted onto it.
  std::unique_ptr<X11Present> present_;
  SDL_Surface* canvas_ = nullptr;
  bool canvas_is_window_ = false;  // not ours to free (also when the present owns it)
  int shown_w_ = 0, shown_h_ = 0;
  bool lamp_shown_ = false;
  AxisMap x_map_, y_map_;
  int x_map_source_ = 0, y_map_source_ = 0;
  bool fullscreen_ = false;
  bool vsync_ = false;
  std::chrono::steady_clock::duration refresh_period_{};
};

}  // namespace host
