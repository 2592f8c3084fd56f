// The window's pixels in memory shared with the X server, shown without
// waiting for the server. SDL's own window surface waits for a round trip
// to the server after every present, which costs a wake-up a frame while
// the picture moves; here the next frame waits only if the server has not
// yet read the last one, which at 70 frames a second it has long done.
#pragma once

#include <SDL.h>

#include <memory>

namespace host {

class X11Present {
 public:
  // Null when the window is not on an X server that can share this
  // process's memory in 32-bit RGB; the caller then uses SDL's surface.
  static std::unique_ptr<X11Present> Open(SDL_Window* window);
  ~X11Present();
  X11Present(const X11Present&) = delete;
  X11Present& operator=(const X11Present&) = delete;

  // The pixels to draw into (ARGB8888), as big as the window, made anew when
  // its size changes (then all black and `*remade` is set). Returns only
  // once the server has read what was shown before. Null if the shared
  // memory cannot be had; the caller then falls back to SDL's surface.
  SDL_Surface* Canvas(int width, int height, bool* remade);
  // Sends the rectangles of the canvas to the window; does not wait.
  void Show(const SDL_Rect* rects, int count);

 private:
  struct State;
  explicit X11Present(std::unique_ptr<State> state);
  void WaitForServer();
  void FreeCanvas();

  std::unique_ptr<State> state_;
};

}  // namespace host
