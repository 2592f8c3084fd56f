// Holding the machine's virtual clock to the real one in a window run.
//
// PaceClock maps virtual ticks onto the wall clock at an adjustable speed.
// FillSteer picks that speed from the sound buffer's fill level: the sound
// card is the one real clock, so when its buffer runs fuller than the target
// the machine slows a little, and when it runs low the machine hurries, so an
// hour's run neither underruns nor drifts into growing latency.
// SampleRing is the buffer between the machine and the sound callback.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

namespace host {

class PaceClock {
 public:
  using Clock = std::chrono::steady_clock;

  // When the machine's clock may reach `tick`. The first call anchors the
  // mapping at `now`. A machine that fell far behind (a busy host, a dragged
  // window) starts afresh from `now` instead of racing to catch up.
  Clock::time_point Deadline(uint64_t tick, Clock::time_point now);
  // Speed 1 is real time; the mapping stays continuous at `tick`.
  void SetSpeed(double speed, uint64_t tick, Clock::time_point now);
  double speed() const { return speed_; }

  static constexpr std::chrono::milliseconds kMaxLag{100};

 private:
  bool anchored_ = false;
  uint64_t anchor_tick_ = 0;
  Clock::time_point anchor_wall_;
  double speed_ = 1.0;
};

class FillSteer {
 public:
  explicit FillSteer(double target_seconds) : target_(target_seconds) {}
  // One reading of the buffered sound per frame; returns the speed to run at.
  double Update(double buffered_seconds);
  void Reset();  // no sound flowing: start the reading afresh
  double smoothed() const { return smoothed_; }

  // The steering follows a sound card up to 5% off its nominal rate; a
  // proportional part answers the moment's error, an integral part learns
  // the card's lasting drift so that the fill settles at the target.
  static constexpr double kMaxCorrection = 0.05;
  static constexpr double kProportionalGain = 0.02;
  static constexpr double kIntegralGain = 0.0001;  // per frame

 private:
  double target_;
  double smoothed_ = -1;
  double drift_ = 0;  // the integral part
};

// A single-producer ring of 16-bit samples. The caller serialises access
// (the sound device lock). It starts in a priming state: the consumer gets
// nothing until `prime` samples wait, which sets the latency; running dry
// after that is an underrun and primes again.
class SampleRing {
 public:
  SampleRing(size_t capacity, size_t prime);
  // Adds samples; what does not fit is dropped (counted as overflow).
  void Push(const int16_t* samples, size_t n);
  // Takes up to n samples; returns how many came.
  size_t Pop(int16_t* out, size_t n);
  // Nothing buffered and nothing on the way: the sound stopped, not ran dry.
  void Clear();
  void SetPrime(size_t prime) { prime_ = prime; }

  size_t size() const { return size_; }
  bool priming() const { return priming_; }
  uint64_t underruns() const { return underruns_; }
  uint64_t dropped() const { return dropped_; }

 private:
  std::vector<int16_t> buffer_;
  size_t head_ = 0;  // next to pop
  size_t size_ = 0;
  size_t prime_;
  bool priming_ = true;
  bool ran_dry_ = false;  // dry since the last Push: an underrun if more comes
  uint64_t underruns_ = 0;
  uint64_t dropped_ = 0;
};

}  // namespace host
