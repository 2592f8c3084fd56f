#include "host/sdl_frontend.h"

#include <SDL.h>

#include <ostream>
#include <thread>

#include "host/window_input.h"
#include "platform/machine.h"

namespace host {

using Clock = std::chrono::steady_clock;

SdlFrontend::SdlFrontend(const Options& options, std::ostream& err)
    : options_(options),
      err_(err),
      audio_(std::make_unique<WindowAudio>(err)),
      steer_(WindowAudio::kLatencySeconds) {
  audio_->set_muted(options.mute);
}

std::unique_ptr<SdlFrontend> SdlFrontend::Open(const Options& options, std::ostream& err) {
  std::unique_ptr<SdlFrontend> frontend(new SdlFrontend(options, err));
  SDL_SetMainReady();
  bool opened = SDL_Init(SDL_INIT_VIDEO) == 0;
  if (opened) {
    // With no display SDL falls back to drawing into memory; nobody would
    // see that window, so it counts as no display unless asked for by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* wanted = SDL_getenv("SDL_VIDEODRIVER");
    if (driver &&
        (SDL_strcasecmp(driver, "offscreen") == 0 || SDL_strcasecmp(driver, "dummy") == 0) &&
        !(wanted && SDL_strcasecmp(wanted, driver) == 0)) {
      SDL_SetError("no display found");
      opened = false;
    }
  }
  opened = opened && frontend->video_.Open(options.scale, options.fullscreen, options.vsync);
  if (!opened) {
    err << "quillrow: cannot open a window (" << SDL_GetError()
        << ").\nWithout a display, run it with --headless (see quillrow --help).\n";
    return nullptr;
  }
  SDL_StartTextInput();
  frontend->UpdateTitle();
  return frontend;
}

SdlFrontend::~SdlFrontend() = default;

// ---- Pace ----------------------------------------------------------------

void SdlFrontend::Pace(uint64_t tick) {
  const auto now = Clock::now();
  const auto deadline = pace_.Deadline(tick, now);
  // The end of a retrace is a few dozen microseconds after its start: not
  // worth a trip through the scheduler. Deadlines are absolute, so a skipped
  // short sleep is made up by the next one.
  if (deadline - now > std::chrono::milliseconds(1)) std::this_thread::sleep_until(deadline);
}

void SdlFrontend::SteerPace() {
  const auto now = Clock::now();
  const bool flowing = sound_flowing_;
  sound_flowing_ = false;
  double buffered = 0;
  if (!flowing || !audio_->Buffered(&buffered)) {
    steer_.Reset();
    pace_.SetSpeed(1.0, pc::Now(), now);
    return;
  }
  pace_.SetSpeed(steer_.Update(buffered), pc::Now(), now);
}

// ---- Sound ---------------------------------------------------------------

void SdlFrontend::Sound(int16_t sample, uint32_t rate_hz) {
  audio_->Push(sample, rate_hz);
  sound_flowing_ = true;
}

// ---- Screen --------------------------------------------------------------

void SdlFrontend::Draw(bool force) {
  video_.Draw(screen_, force);
  dirty_ = false;
  last_draw_ = Clock::now();
  if (frames_drawn_++ == 0) first_frame_time_ = last_draw_;
}

void SdlFrontend::Present() {
  SteerPace();
  // With vsync each present waits for the display; 70 frames a second on a
  // 60 Hz display would fall behind, so a frame that comes too soon is skipped.
  if (video_.vsync() && frames_drawn_ > 0 && Clock::now() - last_draw_ < video_.refresh_period())
    return;
  if (screen_.Update() || dirty_) Draw(dirty_);
}

// ---- Input ---------------------------------------------------------------

void SdlFrontend::ToggleMute() {
  audio_->set_muted(!audio_->muted());
  UpdateTitle();
}

void SdlFrontend::UpdateTitle() {
  video_.SetTitle(audio_->muted() ? "Quillrow (muted)" : "Quillrow");
}

void SdlFrontend::Apply(WindowAction action) {
  switch (action.kind) {
    case WindowAction::None:
      break;
    case WindowAction::Redraw:
      dirty_ = true;
      break;
    case WindowAction::Fullscreen:
      video_.ToggleFullscreen();
      dirty_ = true;
      break;
    case WindowAction::Mute:
      ToggleMute();
      break;
  }
}

void SdlFrontend::PollEvents(std::vector<HostEvent>* events) {
  SDL_Event event;
  while (SDL_PollEvent(&event)) Apply(TranslateEvent(event, events));
}

void SdlFrontend::HoldFinalScreen() {
  audio_->Stop();  // nothing more is coming: silence
  screen_.Update();
  Draw(true);
  std::vector<HostEvent> ignored;
  for (;;) {
    SDL_Event event;
    if (!SDL_WaitEventTimeout(&event, 500)) continue;
    if (event.type == SDL_QUIT) return;
    if (event.type == SDL_KEYDOWN) {
      if (event.key.repeat || IsModifierKey(event.key.keysym.sym)) continue;
      switch (HotkeyFor(event.key.keysym.sym, event.key.keysym.mod)) {
        case Hotkey::Fullscreen:
        case Hotkey::Mute:
          break;  // handled as in the run, below
        case Hotkey::Screenshot:
        case Hotkey::SoundCapture:
          continue;
        case Hotkey::Quit:
        case Hotkey::None:
          return;
      }
    }
    Apply(TranslateEvent(event, &ignored));
    if (dirty_) Draw(true);
  }
}

}  // namespace host
