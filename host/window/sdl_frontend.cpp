#include "host/window/sdl_frontend.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <thread>

#include "host/window/window_input.h"
#include "outputs/stop_signals.h"
#include "platform/machine.h"
#include "platform/video.h"

namespace host {

using Clock = std::chrono::steady_clock;

namespace {
constexpr double kFrameSeconds = 1000.0 / pc::kRetraceMilliHz;
}  // namespace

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
  // Gamepads are a bonus: without them, or without the means to find them,
  // the window runs as it would anyway. Those attached now are reported as
  // attached, with the first events.
  SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER);
  SDL_StartTextInput();
  frontend->UpdateTitle();
  return frontend;
}

SdlFrontend::~SdlFrontend() = default;

// ---- Pace ----------------------------------------------------------------

void SdlFrontend::Pace(uint64_t tick) {
  // A frame whose picture does not change needs no wake-up of its own: the
  // machine may run up to this far ahead of the wall clock (the sound ring
  // has room for it), and a frame that changes waits in Present until its
  // retrace is due.
  constexpr auto kRunAhead = std::chrono::milliseconds(30);
  const auto now = Clock::now();
  const auto deadline = pace_.Deadline(tick, now);
  if (deadline - now > kRunAhead) std::this_thread::sleep_until(deadline);
}

void SdlFrontend::WaitUntilDue() {
  const auto now = Clock::now();
  const auto due = pace_.Deadline(pc::Now(), now);
  // Not worth a trip through the scheduler for less than a millisecond;
  // deadlines are absolute, so nothing adds up.
  if (due - now > std::chrono::milliseconds(1)) std::this_thread::sleep_until(due);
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

size_t SdlFrontend::FramesToHold(double* lead_seconds) {
  *lead_seconds = 0;
  // The sound of this frame is heard once what is buffered before it has
  // played; the steering keeps that steady, so its smoothed value is used.
  if (!audio_->open() || steer_.smoothed() < 0 || pc::VideoMode() != pc::kGraphicsMode) return 0;
  *lead_seconds = steer_.smoothed();
  return size_t(std::lround(*lead_seconds / kFrameSeconds));
}

void SdlFrontend::Present() {
  SteerPace();
  double lead = 0;
  const size_t hold = FramesToHold(&lead);
  bool changed = false;
  if (hold == 0 && held_.empty()) {
    changed = screen_.Update();
  } else {
    // Shown when its sound is heard: this frame is kept, and the one from
    // `hold` frames ago comes out (several when the hold shrank).
    if (spare_.empty()) spare_.emplace_back();
    held_.push_back(std::move(spare_.back()));
    spare_.pop_back();
    CaptureScreenState(&held_.back());
    while (held_.size() > hold) {
      changed = screen_.Update(held_.front()) || changed;
      spare_.push_back(std::move(held_.front()));
      held_.pop_front();
    }
  }
  if (lead > 0) {
    const double offset = lead - double(hold) * kFrameSeconds;
    offset_sum_ += offset;
    lead_sum_ += lead;
    offset_max_ = std::max(offset_max_, std::abs(offset));
    ++offset_frames_;
  }
  // With vsync each present waits for the display; 70 frames a second on a
  // 60 Hz display would fall behind, so a frame that comes too soon is skipped.
  if (video_.vsync() && frames_drawn_ > 0 && Clock::now() - last_draw_ < video_.refresh_period())
    return;
  if (changed || dirty_) {
    WaitUntilDue();
    Draw(dirty_);
  }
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
  while (SDL_PollEvent(&event))
    if (!mouse_pads_.Translate(event, SDL_GetTicks64(), events))
      Apply(TranslateEvent(event, events));
  mouse_pads_.Repeat(SDL_GetTicks64(), events);
}

void SdlFrontend::HoldFinalScreen() {
  audio_->Stop();  // nothing more is coming: silence
  held_.clear();
  screen_.Invalidate();
  screen_.Update();
  Draw(true);
  std::vector<HostEvent> ignored;
  for (;;) {
    if (StopSignal()) return;  // a stop signal closes the window as its close button does
    SDL_Event event;
    if (!SDL_WaitEventTimeout(&event, 500)) continue;
    if (event.type == SDL_QUIT) return;
    // A gamepad's button ends it as a key does; the mouse does not.
    if (mouse_pads_.Translate(event, SDL_GetTicks64(), &ignored)) {
      if (event.type == SDL_CONTROLLERBUTTONDOWN) return;
      continue;
    }
    if (event.type == SDL_KEYDOWN) {
      if (event.key.repeat || IsModifierKey(event.key.keysym.sym)) continue;
      switch (HotkeyFor(event.key.keysym.sym, event.key.keysym.mod)) {
        case Hotkey::Fullscreen:
        case Hotkey::Mute:
          break;  // handled as in the run, below
        case Hotkey::Screenshot:
        case Hotkey::SoundCapture:
        case Hotkey::VideoCapture:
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
