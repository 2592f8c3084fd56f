#include "host/sdl_frontend.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ostream>
#include <thread>

#include "host/sdl_keys.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/sound.h"
#include "platform/video.h"

namespace host {
namespace {

using Clock = std::chrono::steady_clock;

// The picture is 4 x 3 units; the panel strip below it is 1/24 of its height.
constexpr int kLayoutWidth = 320, kLayoutPictureHeight = 240, kLayoutPanelHeight = 10;

// Sound latency: what the ring holds before the device starts taking from it,
// and what the pace keeps it at. Three frames (a frame is 14.3 ms).
constexpr double kSoundLatencySeconds = 0.043;
constexpr size_t kRingCapacity = 1 << 16;
constexpr int kDeviceRateHz = 48000;
constexpr int kDeviceBufferFrames = 512;

// "A:" for the lamp's label, 5 x 7 dots per glyph.
constexpr const char* kLabelA[7] = {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"};
constexpr const char* kLabelColon[7] = {".", "#", "#", ".", "#", "#", "."};

bool IsModifierKey(SDL_Keycode key) {
  switch (key) {
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
    case SDLK_LCTRL:
    case SDLK_RCTRL:
    case SDLK_LALT:
    case SDLK_RALT:
    case SDLK_LGUI:
    case SDLK_RGUI:
    case SDLK_MODE:
    case SDLK_CAPSLOCK:
    case SDLK_NUMLOCKCLEAR:
    case SDLK_SCROLLLOCK:
      return true;
    default:
      return false;
  }
}

}  // namespace

WindowLayout LayoutFor(int width, int height) {
  const int total_h_units = kLayoutPictureHeight + kLayoutPanelHeight;
  int picture_w, total_h;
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

SdlFrontend::SdlFrontend(const Options& options, std::ostream& err)
    : options_(options), err_(err), ring_(kRingCapacity, 0), steer_(kSoundLatencySeconds) {}

std::unique_ptr<SdlFrontend> SdlFrontend::Open(const Options& options, std::ostream& err) {
  std::unique_ptr<SdlFrontend> frontend(new SdlFrontend(options, err));
  if (!frontend->OpenWindow()) {
    err << "quillrow: cannot open a window (" << SDL_GetError()
        << ").\nWithout a display, run it with --headless (see quillrow --help).\n";
    return nullptr;
  }
  frontend->OpenSound();
  return frontend;
}

bool SdlFrontend::OpenWindow() {
  SDL_SetMainReady();
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
  // With no display SDL falls back to drawing into memory; nobody would see
  // that window, so it counts as no display unless asked for by name.
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* wanted = SDL_getenv("SDL_VIDEODRIVER");
  if (driver &&
      (SDL_strcasecmp(driver, "offscreen") == 0 || SDL_strcasecmp(driver, "dummy") == 0) &&
      !(wanted && SDL_strcasecmp(wanted, driver) == 0)) {
    SDL_SetError("no display found");
    return false;
  }
  int width, height;
  WindowSizeFor(options_.scale, &width, &height);
  fullscreen_ = options_.fullscreen;
  window_ =
      SDL_CreateWindow("Quillrow", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                       SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI |
                           (fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0));
  if (!window_) return false;
  vsync_ = options_.vsync;
  const Uint32 vsync_flag = vsync_ ? SDL_RENDERER_PRESENTVSYNC : 0;
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | vsync_flag);
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE | vsync_flag);
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (!renderer_) return false;
  render_targets_ = SDL_RenderTargetSupported(renderer_) && !SDL_getenv("QR_NOTARGET");
  SDL_DisplayMode mode;
  int refresh_hz = 60;
  if (SDL_GetCurrentDisplayMode(std::max(0, SDL_GetWindowDisplayIndex(window_)), &mode) == 0 &&
      mode.refresh_rate > 0)
    refresh_hz = mode.refresh_rate;
  refresh_period_ =
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(0.9 / refresh_hz));
  SDL_StartTextInput();
  UpdateTitle();
  return true;
}

void SdlFrontend::OpenSound() {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    err_ << "quillrow: no sound device (" << SDL_GetError() << "); running silent\n";
    return;
  }
  SDL_AudioSpec want{};
  want.freq = kDeviceRateHz;
  want.format = AUDIO_S16SYS;
  want.channels = 2;
  want.samples = kDeviceBufferFrames;
  want.callback = &SdlFrontend::AudioCallback;
  want.userdata = this;
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have_, SDL_AUDIO_ALLOW_ANY_CHANGE);
  if (device_ == 0) {
    err_ << "quillrow: no sound device (" << SDL_GetError() << "); running silent\n";
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  muted_ = options_.mute;
  UpdateTitle();
  SDL_PauseAudioDevice(device_, 0);
}

void SdlFrontend::CloseSound() {
  if (device_ == 0) return;
  SDL_CloseAudioDevice(device_);  // waits for the callback to finish
  device_ = 0;
  if (stream_) SDL_FreeAudioStream(stream_);
  stream_ = nullptr;
  if (ring_.underruns() > 0)
    err_ << "quillrow: the sound ran dry " << ring_.underruns() << " times\n";
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

SdlFrontend::~SdlFrontend() {
  CloseSound();
  if (scaled_) SDL_DestroyTexture(scaled_);
  if (picture_) SDL_DestroyTexture(picture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  SDL_Quit();
}

uint64_t SdlFrontend::underruns() const {
  if (device_ == 0) return 0;
  SDL_LockAudioDevice(device_);
  const uint64_t n = ring_.underruns();
  SDL_UnlockAudioDevice(device_);
  return n;
}

// ---- Pace ----------------------------------------------------------------

void SdlFrontend::Pace(uint64_t tick) {
  FlushSound();
  const auto now = Clock::now();
  const auto deadline = pace_.Deadline(tick, now);
  if (deadline > now) std::this_thread::sleep_until(deadline);
}

void SdlFrontend::SteerPace() {
  const auto now = Clock::now();
  const bool flowing = sound_flowing_;
  sound_flowing_ = false;
  if (device_ == 0 || !flowing) {
    steer_.Reset();
    pace_.SetSpeed(1.0, pc::Now(), now);
    return;
  }
  SDL_LockAudioDevice(device_);
  const int frame_bytes = SDL_AUDIO_BITSIZE(have_.format) / 8 * have_.channels;
  const double buffered =
      (stream_rate_hz_ ? double(ring_.size()) / stream_rate_hz_ : 0.0) +
      double(stream_available_) / (double(have_.freq) * std::max(1, frame_bytes));
  const bool priming = ring_.priming();
  SDL_UnlockAudioDevice(device_);
  if (priming) {
    steer_.Reset();
    pace_.SetSpeed(1.0, pc::Now(), now);
    return;
  }
  pace_.SetSpeed(steer_.Update(buffered), pc::Now(), now);
}

// ---- Sound ---------------------------------------------------------------

void SdlFrontend::Sound(int16_t sample, uint32_t rate_hz) {
  if (device_ == 0) return;
  if (rate_hz != pending_rate_hz_) {
    FlushSound();
    pending_rate_hz_ = rate_hz;
  }
  pending_.push_back(sample);
  sound_flowing_ = true;
}

void SdlFrontend::FlushSound() {
  if (device_ == 0 || pending_.empty()) return;
  SDL_LockAudioDevice(device_);
  if (pending_rate_hz_ != stream_rate_hz_) SetSoundRate(pending_rate_hz_);
  ring_.Push(pending_.data(), pending_.size());
  SDL_UnlockAudioDevice(device_);
  pending_.clear();
}

void SdlFrontend::SetSoundRate(uint32_t rate_hz) {
  if (stream_) SDL_FreeAudioStream(stream_);
  stream_ =
      SDL_NewAudioStream(AUDIO_S16SYS, 1, int(rate_hz), have_.format, have_.channels, have_.freq);
  stream_rate_hz_ = rate_hz;
  stream_available_ = 0;
  ring_.Clear();
  ring_.SetPrime(size_t(std::lround(rate_hz * kSoundLatencySeconds)));
}

void SdlFrontend::AudioCallback(void* self, Uint8* stream, int len) {
  static_cast<SdlFrontend*>(self)->FillAudio(stream, len);
}

void SdlFrontend::FillAudio(Uint8* out, int len) {
  int got = 0;
  if (stream_) {
    const int frame_bytes = std::max(1, SDL_AUDIO_BITSIZE(have_.format) / 8 * have_.channels);
    int available = SDL_AudioStreamAvailable(stream_);
    while (available < len) {
      // Enough source samples for the missing device frames, resampled.
      int16_t chunk[1024];
      const size_t missing_frames = size_t(len - available + frame_bytes - 1) / frame_bytes;
      const size_t want =
          std::min<size_t>(std::size(chunk), missing_frames * stream_rate_hz_ / have_.freq + 1);
      const size_t popped = ring_.Pop(chunk, want);
      if (popped > 0) SDL_AudioStreamPut(stream_, chunk, int(popped * sizeof(int16_t)));
      if (popped < want) break;  // ran dry: the rest is silence
      available = SDL_AudioStreamAvailable(stream_);
    }
    got = std::max(0, SDL_AudioStreamGet(stream_, out, len));
    stream_available_ = SDL_AudioStreamAvailable(stream_);
  }
  if (got < len) std::memset(out + got, have_.silence, size_t(len - got));
  if (muted_) std::memset(out, have_.silence, size_t(len));
}

// ---- Screen --------------------------------------------------------------

bool SdlFrontend::ScreenChanged() {
  bool changed = false;
  const int mode = pc::VideoMode();
  if (mode != last_mode_) {
    last_mode_ = mode;
    changed = true;
  }
  const bool lamp = pc::DriveALampOn();
  if (lamp != lamp_) {
    lamp_ = lamp;
    changed = true;
  }
  uint8_t dac[256 * 3];
  for (int i = 0; i < 256; ++i) {
    const pc::DacEntry e = pc::DacLevels(uint8_t(i));
    dac[i * 3] = e.red;
    dac[i * 3 + 1] = e.green;
    dac[i * 3 + 2] = e.blue;
  }
  if (std::memcmp(dac, last_dac_, sizeof dac) != 0) {
    std::memcpy(last_dac_, dac, sizeof dac);
    changed = true;
  }
  const bool graphics = mode == 0x13;
  const uint8_t* video =
      &pc::Memory[pc::Linear(graphics ? pc::kVideoSegment : pc::kTextSegment, 0)];
  const size_t bytes = graphics ? 64000 : 80 * 25 * 2;
  if (last_video_.size() != bytes || std::memcmp(last_video_.data(), video, bytes) != 0) {
    last_video_.assign(video, video + bytes);
    changed = true;
  }
  return changed;
}

void SdlFrontend::UploadScreen() {
  const pc::ScreenImage image = pc::CaptureScreen();
  if (image.width <= 0 || image.height <= 0) return;
  if (!picture_ || image.width != picture_w_ || image.height != picture_h_) {
    if (picture_) SDL_DestroyTexture(picture_);
    picture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 image.width, image.height);
    if (!picture_) return;
    SDL_SetTextureScaleMode(picture_, SDL_ScaleModeNearest);
    picture_w_ = image.width;
    picture_h_ = image.height;
  }
  const size_t n = size_t(image.width) * image.height;
  pixels_.resize(n);
  if (image.indexed) {
    uint32_t palette[256];
    for (int i = 0; i < 256; ++i)
      palette[i] = 0xFF000000u | uint32_t(image.palette[i][0]) << 16 |
                   uint32_t(image.palette[i][1]) << 8 | image.palette[i][2];
    for (size_t i = 0; i < n && i < image.pixels.size(); ++i) pixels_[i] = palette[image.pixels[i]];
  } else {
    for (size_t i = 0; i < n && i * 3 + 2 < image.pixels.size(); ++i)
      pixels_[i] = 0xFF000000u | uint32_t(image.pixels[i * 3]) << 16 |
                   uint32_t(image.pixels[i * 3 + 1]) << 8 | image.pixels[i * 3 + 2];
  }
  SDL_UpdateTexture(picture_, nullptr, pixels_.data(), image.width * 4);
}

void SdlFrontend::Render() {
  dirty_ = false;
  int out_w = 0, out_h = 0;
  SDL_GetRendererOutputSize(renderer_, &out_w, &out_h);
  const WindowLayout layout = LayoutFor(out_w, out_h);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  if (picture_) {
    // Pixels are first blown up sharply by a whole factor, then smoothed to
    // the window: even rows and columns without the blur of a plain stretch.
    const int factor = std::max(1, int(std::lround(double(layout.picture.h) / picture_h_)));
    bool drawn = false;
    if (render_targets_ && factor > 1) {
      if (!scaled_ || scaled_w_ != picture_w_ * factor || scaled_h_ != picture_h_ * factor) {
        if (scaled_) SDL_DestroyTexture(scaled_);
        scaled_w_ = picture_w_ * factor;
        scaled_h_ = picture_h_ * factor;
        scaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                    scaled_w_, scaled_h_);
        if (scaled_) SDL_SetTextureScaleMode(scaled_, SDL_ScaleModeLinear);
      }
      if (scaled_ && SDL_SetRenderTarget(renderer_, scaled_) == 0) {
        SDL_RenderCopy(renderer_, picture_, nullptr, nullptr);
        SDL_SetRenderTarget(renderer_, nullptr);
        SDL_RenderCopy(renderer_, scaled_, nullptr, &layout.picture);
        drawn = true;
      }
    }
    if (!drawn) SDL_RenderCopy(renderer_, picture_, nullptr, &layout.picture);
  }
  DrawPanel(layout.panel);
  SDL_RenderPresent(renderer_);
  last_draw_ = Clock::now();
  if (frames_drawn_++ == 0) first_frame_time_ = last_draw_;
}

void SdlFrontend::DrawPanel(const SDL_Rect& panel) {
  if (panel.h <= 0) return;
  SDL_SetRenderDrawColor(renderer_, 28, 28, 30, 255);
  SDL_RenderFillRect(renderer_, &panel);
  SDL_SetRenderDrawColor(renderer_, 52, 52, 56, 255);
  const SDL_Rect edge{panel.x, panel.y, panel.w, std::max(1, panel.h / 10)};
  SDL_RenderFillRect(renderer_, &edge);

  // The label "A:" in dots, then the lamp, at the panel's left.
  const int dot = std::max(1, panel.h / 12);
  const int glyph_h = 7 * dot;
  const int top = panel.y + (panel.h - glyph_h) / 2;
  int x = panel.x + panel.h;
  SDL_SetRenderDrawColor(renderer_, 150, 150, 156, 255);
  auto draw_glyph = [&](const char* const* rows, int columns) {
    for (int r = 0; r < 7; ++r)
      for (int c = 0; c < columns; ++c)
        if (rows[r][c] == '#') {
          const SDL_Rect d{x + c * dot, top + r * dot, dot, dot};
          SDL_RenderFillRect(renderer_, &d);
        }
    x += (columns + 1) * dot;
  };
  draw_glyph(kLabelA, 5);
  draw_glyph(kLabelColon, 1);
  x += 2 * dot;
  const SDL_Rect lamp{x, top + dot, 6 * dot, glyph_h - 2 * dot};
  if (lamp_) {
    SDL_SetRenderDrawColor(renderer_, 40, 120, 40, 255);  // the glow around it
    const SDL_Rect glow{lamp.x - dot, lamp.y - dot, lamp.w + 2 * dot, lamp.h + 2 * dot};
    SDL_RenderFillRect(renderer_, &glow);
    SDL_SetRenderDrawColor(renderer_, 90, 240, 90, 255);
  } else {
    SDL_SetRenderDrawColor(renderer_, 24, 48, 26, 255);
  }
  SDL_RenderFillRect(renderer_, &lamp);
}

void SdlFrontend::Present() {
  FlushSound();
  SteerPace();
  // With vsync each present waits for the display; 70 frames a second on a
  // 60 Hz display would fall behind, so a frame that comes too soon is skipped.
  if (vsync_ && frames_drawn_ > 0 && Clock::now() - last_draw_ < refresh_period_) return;
  if (ScreenChanged()) {
    UploadScreen();
    Render();
  } else if (dirty_) {
    Render();
  }
}

// ---- Input ---------------------------------------------------------------

void SdlFrontend::ToggleFullscreen() {
  fullscreen_ = !fullscreen_;
  SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  dirty_ = true;
}

void SdlFrontend::ToggleMute() {
  muted_ = !muted_;
  UpdateTitle();
}

void SdlFrontend::UpdateTitle() {
  if (!window_) return;
  SDL_SetWindowTitle(window_, muted_ ? "Quillrow (muted)" : "Quillrow");
}

void SdlFrontend::HandleWindowEvent(const SDL_Event& event) {
  switch (event.window.event) {
    case SDL_WINDOWEVENT_EXPOSED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
      dirty_ = true;
      break;
    default:
      break;
  }
}

void SdlFrontend::PollEvents(std::vector<HostEvent>* events) {
  SDL_Event event;
  while (SDL_PollEvent(&event)) {
    switch (event.type) {
      case SDL_QUIT:
        events->push_back({HostEvent::Quit});
        break;
      case SDL_WINDOWEVENT:
        HandleWindowEvent(event);
        break;
      case SDL_KEYDOWN: {
        const SDL_Keycode key = event.key.keysym.sym;
        const uint16_t mod = event.key.keysym.mod;
        switch (HotkeyFor(key, mod)) {
          case Hotkey::Fullscreen:
            if (!event.key.repeat) ToggleFullscreen();
            continue;
          case Hotkey::Mute:
            if (!event.key.repeat) ToggleMute();
            continue;
          case Hotkey::Screenshot:
            if (!event.key.repeat) events->push_back({HostEvent::Screenshot});
            continue;
          case Hotkey::SoundCapture:
            if (!event.key.repeat) events->push_back({HostEvent::ToggleSoundCapture});
            continue;
          case Hotkey::Quit:
            events->push_back({HostEvent::Quit});
            continue;
          case Hotkey::None:
            break;
        }
        HostEvent typed{HostEvent::Key};
        if (BiosCodeForKey(key, mod, &typed.character, &typed.scan_code)) events->push_back(typed);
        break;
      }
      case SDL_TEXTINPUT: {
        const uint16_t mod = SDL_GetModState();
        for (const char* c = event.text.text; *c; ++c) {
          HostEvent typed{HostEvent::Key};
          if (BiosCodeForText(*c, mod, &typed.character)) events->push_back(typed);
        }
        break;
      }
      default:
        break;
    }
  }
}

void SdlFrontend::HoldFinalScreen() {
  if (device_ != 0) {
    SDL_LockAudioDevice(device_);
    ring_.Clear();  // nothing more is coming: silence
    SDL_UnlockAudioDevice(device_);
  }
  pending_.clear();
  if (ScreenChanged()) UploadScreen();
  Render();
  for (;;) {
    SDL_Event event;
    if (!SDL_WaitEventTimeout(&event, 500)) continue;
    switch (event.type) {
      case SDL_QUIT:
        return;
      case SDL_WINDOWEVENT:
        HandleWindowEvent(event);
        if (dirty_) Render();
        break;
      case SDL_KEYDOWN: {
        if (event.key.repeat || IsModifierKey(event.key.keysym.sym)) break;
        switch (HotkeyFor(event.key.keysym.sym, event.key.keysym.mod)) {
          case Hotkey::Fullscreen:
            ToggleFullscreen();
            Render();
            break;
          case Hotkey::Mute:
            ToggleMute();
            break;
          case Hotkey::Screenshot:
          case Hotkey::SoundCapture:
            break;
          case Hotkey::Quit:
          case Hotkey::None:
            return;
        }
        break;
      }
      default:
        break;
    }
  }
}

}  // namespace host
