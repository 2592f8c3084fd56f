// The window host: an SDL2 window (host/window/window_video.h) showing each
// retrace's screen, the real keyboard (host/window/window_input.h), and the sound
// device (host/window/window_audio.h) whose buffered sound steers the pace of the
// machine's clock.
#pragma once

#include <SDL.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <iosfwd>
#include <memory>
#include <vector>

#include "host/frontend.h"
#include "host/options.h"
#include "host/pace.h"
#include "host/screen_converter.h"
#include "host/window/mouse_pad_keys.h"
#include "host/window/window_audio.h"
#include "host/window/window_input.h"
#include "host/window/window_video.h"

namespace host {

class SdlFrontend : public Frontend {
 public:
  // Opens the window. Without a display, says how to run headless on `err`
  // and gives nullptr. The sound device opens when sound first flows;
  // without one the run says so once and goes on silent.
  static std::unique_ptr<SdlFrontend> Open(const Options& options, std::ostream& err);
  ~SdlFrontend() override;

  bool paced() const override { return true; }
  void Pace(uint64_t tick) override;
  void Present() override;
  void Sound(int16_t sample, uint32_t rate_hz) override;
  void PollEvents(std::vector<HostEvent>* events) override;
  void HoldFinalScreen() override;

  bool has_sound() const { return audio_ && audio_->open(); }
  uint64_t underruns() { return audio_ ? audio_->underruns() : 0; }
  uint64_t frames_drawn() const { return frames_drawn_; }
  // When the first frame reached the screen (for the start-up measurement).
  std::chrono::steady_clock::time_point first_frame_time() const { return first_frame_time_; }
  const char* renderer_name() const { return video_.renderer_name(); }
  // How far the picture ran ahead of its sound, over the frames presented
  // while sound played: the mean and the largest, in seconds.
  double mean_sound_offset() const { return offset_frames_ ? offset_sum_ / offset_frames_ : 0; }
  double max_sound_offset() const { return offset_max_; }
  // The same had the picture not been held back: the sound's lead.
  double mean_sound_lead() const { return offset_frames_ ? lead_sum_ / offset_frames_ : 0; }

 private:
  SdlFrontend(const Options& options, std::ostream& err);
  void Draw(bool force);
  // How many frames the picture is held back so that it is shown when its
  // sound is heard; 0 without sound.
  size_t FramesToHold(double* lead_seconds);
  void SteerPace();
  // Sleeps until the wall clock reaches the machine's present moment.
  void WaitUntilDue();
  void ToggleMute();
  void UpdateTitle();
  void Apply(WindowAction action);

  // SDL itself, shut down after everything below it has closed.
  struct SdlLifetime {
    ~SdlLifetime() { SDL_Quit(); }
  };

  const Options& options_;
  std::ostream& err_;
  SdlLifetime sdl_;
  MousePadKeys mouse_pads_;  // its gamepads close before SDL quits
  WindowVideo video_;
  ScreenConverter screen_;
  std::unique_ptr<WindowAudio> audio_;
  // Frames captured and not yet shown, oldest first; the spare states are
  // reused so that holding frames back allocates nothing.
  std::deque<ScreenState> held_;
  std::vector<ScreenState> spare_;
  double offset_sum_ = 0, offset_max_ = 0, lead_sum_ = 0;
  uint64_t offset_frames_ = 0;
  bool dirty_ = true;           // the window needs drawing though the screen did not change
  bool sound_flowing_ = false;  // samples arrived since the last frame
  std::chrono::steady_clock::time_point last_draw_;
  uint64_t frames_drawn_ = 0;
  std::chrono::steady_clock::time_point first_frame_time_{};
  PaceClock pace_;
  FillSteer steer_;
};

}  // namespace host
