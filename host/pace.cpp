#include "host/pace.h"

#include <algorithm>

#include "platform/machine.h"

namespace host {

PaceClock::Clock::time_point PaceClock::Deadline(uint64_t tick, Clock::time_point now) {
  if (!anchored_ || tick < anchor_tick_) {
    anchored_ = true;
    anchor_tick_ = tick;
    anchor_wall_ = now;
    return now;
  }
  const double seconds = double(tick - anchor_tick_) / (pc::kTimerInputHz * speed_);
  const auto deadline = anchor_wall_ + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(seconds));
  if (deadline + kMaxLag < now) {
    anchor_tick_ = tick;
    anchor_wall_ = now;
    return now;
  }
  return deadline;
}

void PaceClock::SetSpeed(double speed, uint64_t tick, Clock::time_point now) {
  if (speed == speed_) return;
  anchor_wall_ = Deadline(tick, now);
  anchor_tick_ = tick;
  speed_ = speed;
}

double FillSteer::Update(double buffered_seconds) {
  // Half a second of memory: the fill swings by a frame's worth of samples
  // within each frame, and only the slow trend says the clocks disagree.
  constexpr double kSmoothing = 0.03;
  if (smoothed_ < 0)
    smoothed_ = buffered_seconds;
  else
    smoothed_ += kSmoothing * (buffered_seconds - smoothed_);
  const double error = std::clamp((target_ - smoothed_) / target_, -4.0, 1.0);
  drift_ = std::clamp(drift_ + kIntegralGain * error, -kMaxCorrection, kMaxCorrection);
  return 1.0 + std::clamp(kProportionalGain * error + drift_, -kMaxCorrection, kMaxCorrection);
}

// The learned drift is the sound card's own and outlives a pause in the sound.
void FillSteer::Reset() { smoothed_ = -1; }

SampleRing::SampleRing(size_t capacity, size_t prime)
    : buffer_(std::max<size_t>(capacity, 1)), prime_(prime) {}

void SampleRing::Push(const int16_t* samples, size_t n) {
  if (n == 0) return;
  if (ran_dry_) {
    ++underruns_;
    ran_dry_ = false;
  }
  const size_t capacity = buffer_.size();
  const size_t taken = std::min(n, capacity - size_);
  dropped_ += n - taken;
  // In at most two stretches: up to the end of the buffer, then from its start.
  const size_t tail = head_ + size_ < capacity ? head_ + size_ : head_ + size_ - capacity;
  const size_t first = std::min(taken, capacity - tail);
  std::copy_n(samples, first, buffer_.begin() + tail);
  std::copy_n(samples + first, taken - first, buffer_.begin());
  size_ += taken;
  if (priming_ && size_ >= prime_) priming_ = false;
}

size_t SampleRing::Pop(int16_t* out, size_t n) {
  if (priming_) return 0;
  const size_t capacity = buffer_.size();
  const size_t taken = std::min(n, size_);
  const size_t first = std::min(taken, capacity - head_);
  std::copy_n(buffer_.begin() + head_, first, out);
  std::copy_n(buffer_.begin(), taken - first, out + first);
  head_ = head_ + taken < capacity ? head_ + taken : head_ + taken - capacity;
  size_ -= taken;
  if (taken < n) {
    priming_ = true;
    ran_dry_ = true;
  }
  return taken;
}

void SampleRing::Clear() {
  head_ = size_ = 0;
  priming_ = true;
  ran_dry_ = false;
}

}  // namespace host
