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
// and what the pace keeps it at. Four frames (a frame is 14.3 ms): enough to
// ride out a busy machine's scheduling hiccups.
constexpr double kSoundLatencySeconds = 0.060;
constexpr size_t kRingCapacity = 1 << 16;
constexpr int kDeviceRateHz = 48000;
constexpr int kDeviceBufferFrames = 1024;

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

// True when the renderer draws with the processor: SDL's own software
// renderer, or OpenGL on a software rasteriser (a virtual display).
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

inline uint32_t Blend(uint32_t a, uint32_t b, uint32_t w) {
  if (w == 0) return a;
  const uint32_t rb = (((a & 0xFF00FF) * (256 - w) + (b & 0xFF00FF) * w) >> 8) & 0xFF00FF;
  const uint32_t g = (((a & 0x00FF00) * (256 - w) + (b & 0x00FF00) * w) >> 8) & 0x00FF00;
  return 0xFF000000u | rb | g;
}

}  // namespace

AxisMap MakeAxisMap(int source, int destination) {
  AxisMap map;
  map.index.resize(destination);
  map.weight.resize(destination);
  for (int d = 0; d < destination; ++d) {
    const int64_t start = int64_t(d) * source;  // in units of 1/destination source pixels
    const int64_t end = start + source;
    const int i = int(start / destination);
    const int64_t edge = int64_t(i + 1) * destination;
    map.index[d] = i;
    map.weight[d] =
        (end > edge && i + 1 < source) ? uint16_t((end - edge) * 256 / source) : uint16_t(0);
  }
  return map;
}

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
  if (RendererIsSoftware(renderer_)) {
    // Drawing every frame through a software rasteriser costs a fifth of a
    // core; copying only the changed part of the picture to the window costs
    // next to nothing, and the menu changes only its selector.
    SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
    SDL_DestroyWindow(window_);
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    window_ =
        SDL_CreateWindow("Quillrow", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                         SDL_WINDOW_RESIZABLE | (fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0));
    if (!window_ || !SDL_GetWindowSurface(window_)) return false;
    vsync_ = false;  // a window surface has no vsync to wait for
  } else {
    render_targets_ = SDL_RenderTargetSupported(renderer_);
  }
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
  want.channels = 1;  // the machine's sound is mono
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
  if (canvas_ && !canvas_is_window_) SDL_FreeSurface(canvas_);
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
  // The end of a retrace is a few dozen microseconds after its start: not
  // worth a trip through the scheduler. Deadlines are absolute, so a skipped
  // short sleep is made up by the next one.
  if (deadline - now > std::chrono::milliseconds(1)) std::this_thread::sleep_until(deadline);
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

void SdlFrontend::AddChange(int x0, int y0, int x1, int y1) {
  if (changed_.w <= 0) {
    changed_ = {x0, y0, x1 - x0, y1 - y0};
    return;
  }
  const int cx1 = std::max(changed_.x + changed_.w, x1),
            cy1 = std::max(changed_.y + changed_.h, y1);
  changed_.x = std::min(changed_.x, x0);
  changed_.y = std::min(changed_.y, y0);
  changed_.w = cx1 - changed_.x;
  changed_.h = cy1 - changed_.y;
}

bool SdlFrontend::UpdatePicture() {
  const int mode = pc::VideoMode();
  const bool mode_changed = mode != last_mode_;
  last_mode_ = mode;
  const bool lamp = pc::DriveALampOn();
  const bool lamp_changed = lamp != lamp_;
  lamp_ = lamp;
  uint8_t dac[256 * 3];
  for (int i = 0; i < 256; ++i) {
    const pc::DacEntry e = pc::DacLevels(uint8_t(i));
    dac[i * 3] = e.red;
    dac[i * 3 + 1] = e.green;
    dac[i * 3 + 2] = e.blue;
  }
  const bool dac_changed = std::memcmp(dac, last_dac_, sizeof dac) != 0;
  if (dac_changed) std::memcpy(last_dac_, dac, sizeof dac);

  bool picture_changed = false;
  if (mode == 0x13) {
    // Graphics: only the rows of video memory that changed are converted,
    // so the menu's swinging selector costs a few hundred pixels a frame.
    constexpr int kWidth = 320, kHeight = 200;
    const uint8_t* video = &pc::Memory[pc::Linear(pc::kVideoSegment, 0)];
    if (dac_changed || mode_changed || picture_w_ != kWidth || picture_h_ != kHeight ||
        last_video_.size() != size_t(kWidth) * kHeight) {
      for (int i = 0; i < 256; ++i) {
        auto eight = [](uint8_t level) { return uint32_t((level * 255 + 31) / 63); };
        palette_[i] = 0xFF000000u | eight(dac[i * 3]) << 16 | eight(dac[i * 3 + 1]) << 8 |
                      eight(dac[i * 3 + 2]);
      }
      last_video_.assign(video, video + kWidth * kHeight);
      pixels_.resize(size_t(kWidth) * kHeight);
      for (size_t i = 0; i < pixels_.size(); ++i) pixels_[i] = palette_[video[i]];
      picture_w_ = kWidth;
      picture_h_ = kHeight;
      AddChange(0, 0, kWidth, kHeight);
      picture_changed = true;
    } else {
      for (int y = 0; y < kHeight; ++y) {
        const uint8_t* now = video + y * kWidth;
        uint8_t* was = last_video_.data() + y * kWidth;
        if (std::memcmp(now, was, kWidth) == 0) continue;
        int first = 0, last = kWidth - 1;
        while (now[first] == was[first]) ++first;
        while (now[last] == was[last]) --last;
        for (int x = first; x <= last; ++x) {
          was[x] = now[x];
          pixels_[size_t(y) * kWidth + x] = palette_[now[x]];
        }
        AddChange(first, y, last + 1, y + 1);
        picture_changed = true;
      }
    }
  } else {
    // Text: redrawn whole when its characters, attributes or colours change.
    const uint8_t* text = &pc::Memory[pc::Linear(pc::kTextSegment, 0)];
    const size_t bytes = 80 * 25 * 2;
    if (mode_changed || dac_changed || last_video_.size() != bytes ||
        std::memcmp(last_video_.data(), text, bytes) != 0) {
      last_video_.assign(text, text + bytes);
      const pc::ScreenImage image = pc::CaptureScreen();
      if (image.width > 0 && image.height > 0 && !image.indexed &&
          image.pixels.size() >= size_t(image.width) * image.height * 3) {
        picture_w_ = image.width;
        picture_h_ = image.height;
        pixels_.resize(size_t(image.width) * image.height);
        for (size_t i = 0; i < pixels_.size(); ++i)
          pixels_[i] = 0xFF000000u | uint32_t(image.pixels[i * 3]) << 16 |
                       uint32_t(image.pixels[i * 3 + 1]) << 8 | image.pixels[i * 3 + 2];
        AddChange(0, 0, picture_w_, picture_h_);
        picture_changed = true;
      }
    }
  }
  return picture_changed || lamp_changed || mode_changed;
}

void SdlFrontend::UploadTexture() {
  if (!renderer_ || pixels_.empty()) return;
  if (!picture_ || texture_w_ != picture_w_ || texture_h_ != picture_h_) {
    if (picture_) SDL_DestroyTexture(picture_);
    picture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 picture_w_, picture_h_);
    if (!picture_) return;
    SDL_SetTextureScaleMode(picture_, SDL_ScaleModeNearest);
    texture_w_ = picture_w_;
    texture_h_ = picture_h_;
  }
  SDL_UpdateTexture(picture_, nullptr, pixels_.data(), picture_w_ * 4);
}

void SdlFrontend::Render() {
  if (!renderer_) return RenderSurface();
  if (changed_.w > 0) UploadTexture();
  changed_ = {};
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
  auto fill = [&](const SDL_Rect& r, uint8_t red, uint8_t green, uint8_t blue) {
    if (renderer_) {
      SDL_SetRenderDrawColor(renderer_, red, green, blue, 255);
      SDL_RenderFillRect(renderer_, &r);
    } else {
      SDL_FillRect(canvas_, &r, 0xFF000000u | red << 16 | green << 8 | blue);
    }
  };
  fill(panel, 28, 28, 30);
  fill({panel.x, panel.y, panel.w, std::max(1, panel.h / 10)}, 52, 52, 56);

  // The label "A:" in dots, then the lamp, at the panel's left.
  const int dot = std::max(1, panel.h / 10);
  const int glyph_h = 7 * dot;
  const int top = panel.y + (panel.h - glyph_h) / 2;
  int x = panel.x + panel.h;
  auto draw_glyph = [&](const char* const* rows, int columns) {
    for (int r = 0; r < 7; ++r)
      for (int col = 0; col < columns; ++col)
        if (rows[r][col] == '#') fill({x + col * dot, top + r * dot, dot, dot}, 180, 180, 188);
    x += (columns + 1) * dot;
  };
  draw_glyph(kLabelA, 5);
  draw_glyph(kLabelColon, 1);
  x += 2 * dot;
  const SDL_Rect lamp{x, top, 10 * dot, glyph_h};
  if (lamp_) {
    fill({lamp.x - dot, lamp.y - dot, lamp.w + 2 * dot, lamp.h + 2 * dot}, 40, 120, 40);  // glow
    fill(lamp, 90, 240, 90);
  } else {
    fill(lamp, 24, 48, 26);
  }
}

void SdlFrontend::ScaleIntoCanvas(const SDL_Rect& picture, const SDL_Rect& area) {
  if (x_map_.index.size() != size_t(picture.w) || x_map_source_ != picture_w_) {
    x_map_ = MakeAxisMap(picture_w_, picture.w);
    x_map_source_ = picture_w_;
  }
  if (y_map_.index.size() != size_t(picture.h) || y_map_source_ != picture_h_) {
    y_map_ = MakeAxisMap(picture_h_, picture.h);
    y_map_source_ = picture_h_;
  }
  const uint32_t* source = pixels_.data();
  for (int y = area.y; y < area.y + area.h; ++y) {
    const int sy = y_map_.index[y];
    const uint32_t wy = y_map_.weight[y];
    const uint32_t* row0 = source + size_t(sy) * picture_w_;
    const uint32_t* row1 = wy ? row0 + picture_w_ : row0;
    auto* out = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(canvas_->pixels) +
                                            size_t(picture.y + y) * canvas_->pitch) +
                picture.x;
    for (int x = area.x; x < area.x + area.w; ++x) {
      const int sx = x_map_.index[x];
      const uint32_t wx = x_map_.weight[x];
      const int sx1 = wx ? sx + 1 : sx;
      out[x] = Blend(Blend(row0[sx], row0[sx1], wx), Blend(row1[sx], row1[sx1], wx), wy);
    }
  }
}

void SdlFrontend::RenderSurface() {
  SDL_Surface* window_surface = SDL_GetWindowSurface(window_);
  if (!window_surface || pixels_.empty()) return;
  // Drawn straight into the window's pixels when they are 32-bit RGB, as
  // they are almost everywhere; otherwise through a canvas and a converting copy.
  const bool direct = window_surface->format->format == SDL_PIXELFORMAT_RGB888 ||
                      window_surface->format->format == SDL_PIXELFORMAT_ARGB8888;
  // The window's surface is replaced when the window is resized: compare the
  // pointer before looking into a canvas that may be the old one.
  const bool resized =
      !canvas_ || canvas_is_window_ != direct || (direct && canvas_ != window_surface) ||
      (!direct && (canvas_->w != window_surface->w || canvas_->h != window_surface->h));
  if (resized) {
    if (canvas_ && !canvas_is_window_) SDL_FreeSurface(canvas_);
    canvas_is_window_ = direct;
    canvas_ = direct ? window_surface
                     : SDL_CreateRGBSurfaceWithFormat(0, window_surface->w, window_surface->h, 32,
                                                      SDL_PIXELFORMAT_ARGB8888);
    if (!canvas_) return;
  }
  const WindowLayout layout = LayoutFor(canvas_->w, canvas_->h);
  const SDL_Rect& picture = layout.picture;
  if (picture.w <= 0 || picture.h <= 0) return;
  const bool full = resized || dirty_ || shown_w_ != picture_w_ || shown_h_ != picture_h_;
  std::vector<SDL_Rect> updates;
  if (full) {
    SDL_FillRect(canvas_, nullptr, 0xFF000000u);
    ScaleIntoCanvas(picture, {0, 0, picture.w, picture.h});
    DrawPanel(layout.panel);
    updates.push_back({0, 0, canvas_->w, canvas_->h});
  } else {
    if (changed_.w > 0) {
      // The changed source box in window pixels, grown by one source pixel
      // for the blended edges.
      const int x0 = changed_.x, y0 = changed_.y;
      const int x1 = changed_.x + changed_.w, y1 = changed_.y + changed_.h;
      const int dx0 = std::max(0, int(int64_t(x0 - 1) * picture.w / picture_w_));
      const int dx1 = std::min(picture.w, int(int64_t(x1 + 1) * picture.w / picture_w_) + 1);
      const int dy0 = std::max(0, int(int64_t(y0 - 1) * picture.h / picture_h_));
      const int dy1 = std::min(picture.h, int(int64_t(y1 + 1) * picture.h / picture_h_) + 1);
      const SDL_Rect area{dx0, dy0, dx1 - dx0, dy1 - dy0};
      ScaleIntoCanvas(picture, area);
      updates.push_back({picture.x + area.x, picture.y + area.y, area.w, area.h});
    }
    if (lamp_ != lamp_shown_) {
      DrawPanel(layout.panel);
      updates.push_back(layout.panel);
    }
  }
  changed_ = {};
  shown_w_ = picture_w_;
  shown_h_ = picture_h_;
  lamp_shown_ = lamp_;
  dirty_ = false;
  if (updates.empty()) return;
  if (!canvas_is_window_)
    for (SDL_Rect& r : updates) SDL_BlitSurface(canvas_, &r, window_surface, &r);
  SDL_UpdateWindowSurfaceRects(window_, updates.data(), int(updates.size()));
  last_draw_ = Clock::now();
  if (frames_drawn_++ == 0) first_frame_time_ = last_draw_;
}

void SdlFrontend::Present() {
  FlushSound();
  SteerPace();
  // With vsync each present waits for the display; 70 frames a second on a
  // 60 Hz display would fall behind, so a frame that comes too soon is skipped.
  if (vsync_ && frames_drawn_ > 0 && Clock::now() - last_draw_ < refresh_period_) return;
  if (UpdatePicture() || dirty_) Render();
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
  UpdatePicture();
  dirty_ = true;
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
