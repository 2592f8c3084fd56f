// The page host: the machine's screen on a canvas, its sound through an
// AudioWorklet, keys from a queue the page fills, the drive A lamp under the
// picture. The program is one blocking call, so every wait yields to the
// page (emscripten_sleep, with ASYNCIFY); nothing here is called from a
// page's event handler.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "host/frontend.h"
#include "host/pace.h"
#include "host/screen_converter.h"

namespace host {

class WebFrontend : public Frontend {
 public:
  // `speed` above 0 holds the machine to the wall clock at that many times
  // real time, even with sound playing (for tests and demos); 0 paces by the
  // sound when it plays.
  explicit WebFrontend(double speed) : speed_(speed) {}

  bool paced() const override { return true; }
  void Pace(uint64_t tick) override;
  void Present() override;
  void Sound(int16_t sample, uint32_t rate_hz) override;
  void PollEvents(std::vector<HostEvent>* events) override;
  void HoldFinalScreen() override;

  // Where the run's notices and error reports go; shown on the page.
  std::ostream& err() { return err_; }
  // Before a run: forget the last run's report and picture.
  void BeginRun();
  // After a run: shows the report and hands finished sound captures over.
  void EndRun(int exit_code);
  // A run that cannot start (a bad keys script in the page's address):
  // the reason, on the page.
  static void ShowError(const std::string& text);
  // The page asked for a run on another pack (files it put in the page's
  // file system): that directory, once.
  bool TakeRestart(std::string* pack_dir);
  // Until the machine reaches `frame`, it runs with no waits, no picture and
  // no sound; then on as before, from the screen it reached. The maker's
  // preview opens a review at a page this way without replaying the intro.
  void RunFastUntil(uint64_t frame) { fast_until_ = frame; }

  // The sound latency the pace holds: samples handed to the page minus
  // samples played.
  static constexpr double kSoundLatencySeconds = 0.050;
  // The pace lets the machine run this far past the latency before it
  // sleeps, and sleeps this much longer than the wait.
  static constexpr double kAheadBeforeSleepMs = 5, kOversleepMs = 20;
  static constexpr uint32_t kSoundMessagesPerSecond = 35;

 private:
  void FlushSound();
  void Sleep(double ms);
  void Show(bool force);

  double speed_;
  uint64_t fast_until_ = 0;
  PaceClock wall_;
  bool audio_paced_ = false;
  double last_yield_ms_ = 0;

  std::vector<int16_t> pending_;
  uint32_t rate_hz_ = 0;
  uint64_t handed_ = 0;  // samples the page took for playing
  bool sound_this_frame_ = false, sound_last_frame_ = false;

  ScreenConverter screen_;
  std::vector<uint32_t> patch_;  // the changed part, as the canvas takes it

  bool capturing_ = false, capture_stopped_ = false;
  bool restart_ = false;
  std::string restart_pack_;
  std::ostringstream err_;
};

}  // namespace host
