#include "host/web/web_frontend.h"

#include <emscripten.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "app/menu.h"
#include "host/page_constants.h"
#include "host/web/dom_keys.h"
#include "platform/machine.h"
#include "platform/video.h"

// The page's side (page/quillrow-page/, joined into quillrow-page.js): `Module.page`.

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
// True while the page is hidden and the reader let it pause.
EM_JS(int, qr_page_paused, (), { return Module.page.paused() ? 1 : 0; });
// Sleeps until the page is shown again: no timer wakes a paused page.
EM_JS(void, qr_page_wait_shown, (),
      { Asyncify.handleSleep(function(wakeUp) { Module.page.whenShown(wakeUp); }); });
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
// Also reached from main before any run, where node has no page.
EM_JS(void, qr_page_report, (int code, const char* text, int ended), {
  if (Module.page) Module.page.report(code, UTF8ToString(text), !!ended);
});

// The menu's chosen entry, 1 to 10 (0 before the menu first shows), for
// what the page's screen reader hears.
extern "C" EMSCRIPTEN_KEEPALIVE int qr_menu_selection() { return app::MenuSelection; }

namespace host {
namespace {

constexpr int kActionCapture = page::kActionCapture, kActionRestart = page::kActionRestart;
// Report codes besides exit codes: a run begins; the program ended and holds.
constexpr int kRunBegins = page::kReportRunBegins, kHolding = page::kReportHolding,
              kHostError = page::kReportHostError;

}  // namespace

void WebFrontend::Sleep(double ms) {
  emscripten_sleep(unsigned(std::max(0.0, ms)));
  last_yield_ms_ = emscripten_get_now();
}

void WebFrontend::Pace(uint64_t tick) {
  if (qr_page_paused()) {
    // The machine stands still until the page is shown again; its clock
    // then goes on from here, never catching up on the pause.
    while (qr_page_paused()) qr_page_wait_shown();
    last_yield_ms_ = emscripten_get_now();
    wall_ = PaceClock();
    if (speed_ > 0) wall_.SetSpeed(speed_, tick, PaceClock::Clock::now());
  }
  const double now_ms = emscripten_get_now();
  if (pc::CurrentFrame() < fast_until_) {
    // Running ahead: only a yield now and then, so keys and the page flow.
    if (now_ms - last_yield_ms_ > 50) Sleep(0);
    return;
  }
  const double played = (speed_ > 0 || !(sound_this_frame_ || sound_last_frame_) || rate_hz_ == 0)
                            ? -1
                            : qr_page_played();
  if (played >= 0) {
    // The sound card is the one real clock: the machine runs until what it
    // has handed over (or holds for the next message), up to `tick`, is the
    // latency ahead of what played.
    audio_paced_ = true;
    const double handed_by_tick =
        double(handed_ + pending_.size()) + double(tick - pc::Now()) * rate_hz_ / pc::kTimerInputHz;
    const double wait_ms = ((handed_by_tick - played) / rate_hz_ - kSoundLatencySeconds) * 1000;
    // Frames wait on the page until their sound plays, so the machine may
    // run in bursts: it sleeps once it is a few milliseconds ahead, and then
    // a little past the mark, which halves the page's wake-ups.
    if (wait_ms > kAheadBeforeSleepMs)
      Sleep(std::min(wait_ms + kOversleepMs, 100.0));
    else if (now_ms - last_yield_ms_ > 50)
      Sleep(0);
    return;
  }
  if (audio_paced_ || wall_.speed() != (speed_ > 0 ? speed_ : 1.0)) {
    wall_ = PaceClock();
    if (speed_ > 0) wall_.SetSpeed(speed_, tick, PaceClock::Clock::now());
    audio_paced_ = false;
  }
  const auto now = PaceClock::Clock::now();
  const double wait_ms =
      std::chrono::duration<double, std::milli>(wall_.Deadline(tick, now) - now).count();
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

void WebFrontend::Show(bool force) {
  if (!screen_.Update() && !force) return;
  const PixelRect& r = screen_.changed();
  // The canvas takes bytes R, G, B, A: on this little-endian machine the
  // converter's 0xAARRGGBB words with red and blue swapped.
  patch_.resize(size_t(std::max(0, r.w)) * std::max(0, r.h));
  const uint32_t* pixels = screen_.pixels().data();
  for (int y = 0; y < r.h; ++y) {
    const uint32_t* row = pixels + size_t(r.y + y) * screen_.width() + r.x;
    uint32_t* out = patch_.data() + size_t(y) * r.w;
    for (int x = 0; x < r.w; ++x) {
      const uint32_t p = row[x];
      out[x] = (p & 0xFF00FF00u) | (p >> 16 & 0xFFu) | (p & 0xFFu) << 16;
    }
  }
  if (pc::VideoMode() != pc::kGraphicsMode && !r.empty())
    qr_page_text(pc::TextScreenUtf8().c_str());
  qr_page_present(double(pc::CurrentFrame()), double(handed_), screen_.width(), screen_.height(),
                  r.x, r.y, std::max(0, r.w), std::max(0, r.h), patch_.data(),
                  screen_.lamp() ? 1 : 0);
  screen_.ClearChanged();
}

void WebFrontend::Present() {
  if (fast_until_ != 0) {
    if (pc::CurrentFrame() < fast_until_) {
      pending_.clear();
      sound_this_frame_ = false;
      return;
    }
    // The screen reached, whole; the wall clock starts afresh from here.
    fast_until_ = 0;
    wall_ = PaceClock();
    sound_last_frame_ = sound_this_frame_;
    sound_this_frame_ = false;
    Show(true);
    return;
  }
  // Each message to the sound's thread costs the page more than the samples
  // it carries: with the sound as the clock, one every two frames or so.
  if (!audio_paced_ || pending_.size() >= rate_hz_ / kSoundMessagesPerSecond) FlushSound();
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
  screen_.Invalidate();
  pending_.clear();
  capturing_ = capture_stopped_ = false;
  qr_page_report(kRunBegins, "", 0);
}

void WebFrontend::EndRun(int exit_code) {
  qr_page_captures_done();
  qr_page_report(exit_code, err_.str().c_str(), 0);
}

void WebFrontend::ShowError(const std::string& text) {
  qr_page_report(kHostError, text.c_str(), 0);
}

bool WebFrontend::TakeRestart(std::string* pack_dir) {
  if (!restart_) return false;
  restart_ = false;
  *pack_dir = restart_pack_;
  return true;
}

}  // namespace host
