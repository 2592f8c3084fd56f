// The window host: an SDL2 window that shows each retrace's screen with 4:3
// aspect and a front-panel strip with the drive A lamp, the real keyboard,
// and the sound device fed from a ring buffer whose fill level steers the
// pace of the machine's clock.
#pragma once

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <vector>

#include "host/frontend.h"
#include "host/options.h"
#include "host/pace.h"

namespace host {

// Where the picture (4:3) and the front-panel strip below it go in a window
// of the given size, centred with black bars.
struct WindowLayout {
  SDL_Rect picture;
  SDL_Rect panel;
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

class SdlFrontend : public Frontend {
 public:
  // Opens the window and the sound device. Without a display, says how to
  // run headless on `err` and gives nullptr; without sound, says so once
  // and runs silent.
  static std::unique_ptr<SdlFrontend> Open(const Options& options, std::ostream& err);
  ~SdlFrontend() override;

  bool paced() const override { return true; }
  void Pace(uint64_t tick) override;
  void Present() override;
  void Sound(int16_t sample, uint32_t rate_hz) override;
  void PollEvents(std::vector<HostEvent>* events) override;
  void HoldFinalScreen() override;

  bool has_sound() const { return device_ != 0; }
  uint64_t underruns() const;
  uint64_t frames_drawn() const { return frames_drawn_; }
  // When the first frame reached the screen (for the start-up measurement).
  std::chrono::steady_clock::time_point first_frame_time() const { return first_frame_time_; }

 private:
  SdlFrontend(const Options& options, std::ostream& err);
  bool OpenWindow();
  void OpenSound();
  void CloseSound();

  // Brings `pixels_` up to date with the machine's screen, widening
  // `changed_`; true when anything visible changed.
  bool UpdatePicture();
  void AddChange(int x0, int y0, int x1, int y1);
  void UploadTexture();
  void Render();
  void DrawPanel(const SDL_Rect& panel);
  void RenderSurface();
  void ScaleIntoCanvas(const SDL_Rect& picture, const SDL_Rect& area);
  void ToggleFullscreen();
  void ToggleMute();
  void UpdateTitle();
  void HandleWindowEvent(const SDL_Event& event);

  void FlushSound();
  void SteerPace();
  static void AudioCallback(void* self, Uint8* stream, int len);
  void FillAudio(Uint8* stream, int len);
  // Recreates the resampler for a new interrupt rate (under the device lock).
  void SetSoundRate(uint32_t rate_hz);

  const Options& options_;
  std::ostream& err_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* picture_ = nullptr;     // the screen at its own size, sharp pixels
  SDL_Texture* scaled_ = nullptr;      // the picture at a whole multiple, smoothed to the window
  int picture_w_ = 0, picture_h_ = 0;  // the screen's size in its own pixels
  int texture_w_ = 0, texture_h_ = 0;
  SDL_Rect changed_{};  // part of the picture changed since it was last drawn
  uint32_t palette_[256] = {};
  int scaled_w_ = 0, scaled_h_ = 0;
  bool render_targets_ = false;
  // Without a hardware renderer: the window's own surface, drawn where the
  // picture changed.
  SDL_Surface* canvas_ = nullptr;
  bool canvas_is_window_ = false;
  int shown_w_ = 0, shown_h_ = 0;
  bool lamp_shown_ = false;
  AxisMap x_map_, y_map_;
  int x_map_source_ = 0, y_map_source_ = 0;
  bool fullscreen_ = false;
  std::atomic<bool> muted_{false};
  bool lamp_ = false;
  bool dirty_ = true;  // the window needs drawing though the screen did not change
  bool vsync_ = false;
  std::chrono::steady_clock::duration refresh_period_{};
  std::chrono::steady_clock::time_point last_draw_;
  std::vector<uint8_t> last_video_;  // what the last drawn frame showed
  uint8_t last_dac_[256 * 3] = {};
  int last_mode_ = -1;
  std::vector<uint32_t> pixels_;
  uint64_t frames_drawn_ = 0;
  std::chrono::steady_clock::time_point first_frame_time_{};

  // Sound. The ring, the stream and the rate belong to the callback while
  // the device runs; the machine's side takes the device lock to touch them.
  SDL_AudioDeviceID device_ = 0;
  SDL_AudioSpec have_{};
  SDL_AudioStream* stream_ = nullptr;
  uint32_t stream_rate_hz_ = 0;
  int stream_available_ = 0;  // bytes converted and waiting, as of the last callback
  SampleRing ring_;
  std::vector<int16_t> pending_;  // samples of this frame, not yet in the ring
  uint32_t pending_rate_hz_ = 0;
  bool sound_flowing_ = false;  // samples arrived since the last frame
  PaceClock pace_;
  FillSteer steer_;
};

}  // namespace host
