// The window's sound device: the machine's samples go into one ring that
// the device's callback drains. The device opens with the first sample, at
// the timer interrupt's rate (SDL converts for a device that cannot take
// it), so a silent run never opens one.
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <string>

#include "host/pace.h"

namespace host {

// "once", "twice", "3 times": how often something happened, for messages.
std::string HowOften(uint64_t times);

class WindowAudio {
 public:
  explicit WindowAudio(std::ostream& err);
  ~WindowAudio();
  WindowAudio(const WindowAudio&) = delete;
  WindowAudio& operator=(const WindowAudio&) = delete;

  // One sample at the interrupt rate; opens or reopens the device when the
  // rate is new. Without a device the sample is dropped.
  void Push(int16_t sample, uint32_t rate_hz);
  // Nothing more is coming: silence now, not an underrun.
  void Stop();
  void set_muted(bool muted) { muted_ = muted; }
  bool muted() const { return muted_; }

  bool open() const { return device_ != 0; }
  // Sound waiting to be played, ring and device buffer; false while the
  // ring fills before playing (no steering then).
  bool Buffered(double* seconds);
  uint64_t underruns();
  // Samples pushed and taken by the device so far (for the offset between
  // picture and sound).
  uint64_t pushed() const { return pushed_; }
  uint64_t played();
  uint32_t rate_hz() const { return rate_hz_; }
  // What the device holds beyond the ring, in seconds: one buffer.
  double device_seconds() const;

  // What the pace holds buffered, ring and device together: a device
  // buffer of 42 ms and about 70 ms in the ring, to ride out a busy
  // machine's scheduling and the machine running a few frames ahead.
  static constexpr double kLatencySeconds = 0.110;

 private:
  bool OpenDevice(uint32_t rate_hz);
  void CloseDevice();
  static void Callback(void* self, Uint8* stream, int len);

  std::ostream& err_;
  bool failed_ = false;  // no device to be had: silent from then on
  bool subsystem_ = false;
  SDL_AudioDeviceID device_ = 0;
  SDL_AudioSpec have_{};
  uint32_t rate_hz_ = 0;
  SampleRing ring_;  // the one buffer between machine and device
  uint64_t pushed_ = 0;
  uint64_t played_ = 0;     // under the device lock
  uint64_t underruns_ = 0;  // of devices closed before this one
  std::atomic<bool> muted_{false};
};

}  // namespace host
