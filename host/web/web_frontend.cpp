#include "host/web/web_frontend.h"

#include <emscripten.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "host/web/dom_keys.h"
#include "platform/floppy.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/video.h"

// The page's side (page/quillrow-page.js): `Module.page`.

// A changed box of the picture, RGBA rows of w pixels, with the frame's
// number and the sound position it belongs to: the page shows it when that
// sound reaches the speakers.
EM_JS(void, qr_page_present,
      (double frame, double position, int width, int height, int x, int y, int w, int h,
       const uint32_t* rgba, int lamp),
      {
        var bytes = w * h * 4;
        var patch = bytes ? HEAPU8.slice(rgba, rgba + bytes) : null;
        Module.page.present(frame, position, width, height, x, y, w, h, patch, lamp);
      });
EM_JS(void, qr_page_text, (const char* text), { Module.page.screenText(UTF8ToString(text)); });
// Samples for the speakers; true when the page took them (its sound runs).
EM_JS(int, qr_page_sound, (const int16_t* samples, int n, int rate_hz), {
  return Module.page.sound(HEAP16.slice(samples >> 1, (samples >> 1) + n), rate_hz) ? 1 : 0;
});
// Samples played so far, or -1 while the sound's clock cannot pace.
EM_JS(double, qr_page_played, (), { return Module.page.played(); });
// The next key event: its modifier bits, its `key` in `buffer`; -1 for none.
EM_JS(int, qr_page_next_key, (char* buffer, int capacity), {
  var e = Module.page.nextKey();
  if (!e) return -1;
  stringToUTF8(e.key, buffer, capacity);
  return e.modifiers;
});
// 1: start or stop a sound capture; 2: run another pack (its directory in
// `buffer`); 0: nothing asked.
EM_JS(int, qr_page_next_action, (char* buffer, int capacity), {
  var a = Module.page.nextAction();
  if (!a) return 0;
  if (a.pack) stringToUTF8(a.pack, buffer, capacity);
  return a.kind;
});
EM_JS(void, qr_page_captures_done, (), { Module.page.capturesDone(); });
EM_JS(void, qr_page_report, (int code, const char* text, int ended),
      { Module.page.report(code, UTF8ToString(text), !!ended); });

namespace host {
namespace {

constexpr int kActionCapture = 1, kActionRestart = 2;
// Report codes besides exit codes: a run begins; the program ended and holds.
constexpr int kRunBegins = -2, kHolding = -1;

inline uint32_t Rgba(uint8_t r, uint8_t g, uint8_t b) {
  return 0xFF000000u | uint32_t(b) << 16 | uint32_t(g) << 8 | r;
}

}  // namespace

void WebFrontend::Sleep(double ms) {
  emscripten_sleep(unsigned(std::max(0.0, ms)));
  last_yield_ms_ = emscripten_get_now();
}

void WebFrontend::Pace(uint64_t tick) {
  FlushSound();
  const double now_ms = emscripten_get_now();
  const double played = (speed_ > 0 || !(sound_this_frame_ || sound_last_frame_) || rate_hz_ == 0)
                            ? -1
                            : qr_page_played();
  double wait_ms;
  if (played >= 0) {
    // The sound card is the one real clock: the machine runs until what it
    // has handed over, up to `tick`, is the latency ahead of what played.
    audio_paced_ = true;
    const double handed_by_tick =
        double(handed_) + double(tick - pc::Now()) * rate_hz_ / pc::kTimerInputHz;
    wait_ms = ((handed_by_tick - played) / rate_hz_ - kSoundLatencySeconds) * 1000;
  } else {
    if (audio_paced_ || wall_.speed() != (speed_ > 0 ? speed_ : 1.0)) {
      wall_ = PaceClock();
      if (speed_ > 0) wall_.SetSpeed(speed_, tick, PaceClock::Clock::now());
      audio_paced_ = false;
    }
    const auto now = PaceClock::Clock::now();
    wait_ms = std::chrono::duration<double, std::milli>(wall_.Deadline(tick, now) - now).count();
  }
  // Short waits are not worth a trip through the page's timers; the next
  // wait makes them up. A long one is cut so keys and the picture flow.
  if (wait_ms > 1)
    Sleep(std::min(wait_ms, 100.0));
  else if (now_ms - last_yield_ms_ > 50)
    Sleep(0);
}

void WebFrontend::Sound(int16_t sample, uint32_t rate_hz) {
  if (rate_hz != rate_hz_) {
    FlushSound();
    rate_hz_ = rate_hz;
  }
  pending_.push_back(sample);
  sound_this_frame_ = true;
}

void WebFrontend::FlushSound() {
  if (pending_.empty()) return;
  // Before the sound question's answer starts the page's sound, samples are
  // dropped and the wall clock paces.
  if (qr_page_sound(pending_.data(), int(pending_.size()), int(rate_hz_)))
    handed_ += pending_.size();
  pending_.clear();
}

void WebFrontend::AddChange(int x0, int y0, int x1, int y1) {
  if (changed_x1_ <= changed_x0_) {
    changed_x0_ = x0, changed_y0_ = y0, changed_x1_ = x1, changed_y1_ = y1;
    return;
  }
  changed_x0_ = std::min(changed_x0_, x0);
  changed_y0_ = std::min(changed_y0_, y0);
  changed_x1_ = std::max(changed_x1_, x1);
  changed_y1_ = std::max(changed_y1_, y1);
}

bool WebFrontend::UpdatePicture() {
  const int mode = pc::VideoMode();
  const bool mode_changed = mode != mode_;
  mode_ = mode;
  uint8_t dac[256 * 3];
  for (int i = 0; i < 256; ++i) {
    const pc::DacEntry e = pc::DacLevels(uint8_t(i));
    dac[i * 3] = e.red;
    dac[i * 3 + 1] = e.green;
    dac[i * 3 + 2] = e.blue;
  }
  const bool dac_changed = std::memcmp(dac, last_dac_, sizeof dac) != 0;
  if (dac_changed) std::memcpy(last_dac_, dac, sizeof dac);

  if (mode == 0x13) {
    // Only the rows of video memory that changed are converted: the menu's
    // swinging selector costs a few hundred pixels a frame.
    constexpr int kWidth = 320, kHeight = 200;
    const uint8_t* video = &pc::Memory[pc::Linear(pc::kVideoSegment, 0)];
    if (dac_changed || mode_changed || width_ != kWidth || height_ != kHeight) {
      auto eight = [](uint8_t level) { return uint8_t((level * 255 + 31) / 63); };
      for (int i = 0; i < 256; ++i)
        palette_[i] = Rgba(eight(dac[i * 3]), eight(dac[i * 3 + 1]), eight(dac[i * 3 + 2]));
      width_ = kWidth;
      height_ = kHeight;
      last_video_.assign(video, video + kWidth * kHeight);
      rgba_.resize(size_t(kWidth) * kHeight);
      for (size_t i = 0; i < rgba_.size(); ++i) rgba_[i] = palette_[video[i]];
      AddChange(0, 0, kWidth, kHeight);
      return true;
    }
    bool changed = false;
    for (int y = 0; y < kHeight; ++y) {
      const uint8_t* now = video + y * kWidth;
      uint8_t* was = last_video_.data() + y * kWidth;
      if (std::memcmp(now, was, kWidth) == 0) continue;
      int first = 0, last = kWidth - 1;
      while (now[first] == was[first]) ++first;
      while (now[last] == was[last]) --last;
      for (int x = first; x <= last; ++x) {
        was[x] = now[x];
        rgba_[size_t(y) * kWidth + x] = palette_[now[x]];
      }
      AddChange(first, y, last + 1, y + 1);
      changed = true;
    }
    return changed;
  }
  // Text: drawn whole, as the window does, when its cells or colours change.
  const uint8_t* text = &pc::Memory[pc::Linear(pc::kTextSegment, 0)];
  const size_t bytes = 80 * 25 * 2;
  if (!mode_changed && !dac_changed && last_video_.size() == bytes &&
      std::memcmp(last_video_.data(), text, bytes) == 0)
    return false;
  last_video_.assign(text, text + bytes);
  const pc::ScreenImage image = pc::CaptureScreen();
  if (image.width <= 0 || image.height <= 0 || image.indexed ||
      image.pixels.size() < size_t(image.width) * image.height * 3)
    return false;
  width_ = image.width;
  height_ = image.height;
  rgba_.resize(size_t(width_) * height_);
  for (size_t i = 0; i < rgba_.size(); ++i)
    rgba_[i] = Rgba(image.pixels[i * 3], image.pixels[i * 3 + 1], image.pixels[i * 3 + 2]);
  AddChange(0, 0, width_, height_);
  qr_page_text(pc::TextScreenUtf8().c_str());
  return true;
}

void WebFrontend::Show(bool force) {
  const bool lamp = pc::DriveALampOn();
  const bool picture_changed = UpdatePicture();
  if (!picture_changed && lamp == lamp_shown_ && !force) return;
  lamp_shown_ = lamp;
  const int w = std::max(0, changed_x1_ - changed_x0_), h = std::max(0, changed_y1_ - changed_y0_);
  patch_.resize(size_t(w) * h);
  for (int y = 0; y < h; ++y)
    std::memcpy(&patch_[size_t(y) * w], &rgba_[size_t(changed_y0_ + y) * width_ + changed_x0_],
                size_t(w) * 4);
  qr_page_present(double(pc::CurrentFrame()), double(handed_), width_, height_, changed_x0_,
                  changed_y0_, w, h, patch_.data(), lamp ? 1 : 0);
  changed_x0_ = changed_y0_ = changed_x1_ = changed_y1_ = 0;
}

void WebFrontend::Present() {
  FlushSound();
  sound_last_frame_ = sound_this_frame_;
  sound_this_frame_ = false;
  Show(false);
}

void WebFrontend::PollEvents(std::vector<HostEvent>* events) {
  if (capture_stopped_) {
    qr_page_captures_done();  // the runner closed the file when it saw the stop
    capture_stopped_ = false;
  }
  char key[32];
  for (int modifiers; (modifiers = qr_page_next_key(key, sizeof key)) >= 0;) {
    HostEvent typed{HostEvent::Key};
    if (BiosCodeForDomKey(key, uint8_t(modifiers), &typed.character, &typed.scan_code))
      events->push_back(typed);
  }
  char pack[256];
  for (int action; (action = qr_page_next_action(pack, sizeof pack)) != 0;) {
    if (action == kActionCapture) {
      events->push_back({HostEvent::ToggleSoundCapture});
      capture_stopped_ = capturing_;
      capturing_ = !capturing_;
    } else if (action == kActionRestart) {
      restart_ = true;
      restart_pack_ = pack;
      events->push_back({HostEvent::Quit});
    }
  }
}

void WebFrontend::HoldFinalScreen() {
  pending_.clear();
  Show(true);
  qr_page_report(kHolding, err_.str().c_str(), 1);
  // The last screen stays until a key runs the program again or the page
  // asks for another pack.
  char key[32], pack[256];
  for (;;) {
    Sleep(50);
    if (qr_page_next_key(key, sizeof key) >= 0) return;
    for (int action; (action = qr_page_next_action(pack, sizeof pack)) != 0;)
      if (action == kActionRestart) {
        restart_ = true;
        restart_pack_ = pack;
        return;
      }
  }
}

void WebFrontend::BeginRun() {
  err_.str("");
  err_.clear();
  mode_ = -1;
  width_ = height_ = 0;
  last_video_.clear();
  pending_.clear();
  capturing_ = capture_stopped_ = false;
  qr_page_report(kRunBegins, "", 0);
}

void WebFrontend::EndRun(int exit_code) {
  qr_page_captures_done();
  qr_page_report(exit_code, err_.str().c_str(), 0);
}

bool WebFrontend::TakeRestart(std::string* pack_dir) {
  if (!restart_) return false;
  restart_ = false;
  *pack_dir = restart_pack_;
  return true;
}

}  // namespace host
