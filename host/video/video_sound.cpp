/*
 * Builds a video's sound track from the device's samples. Add gathers samples into runs; Flush
 * copies a run as it is when its rate is the stream's, or passes it through a swresample context.
 * EndResampling drains that context before a rate changes or a pause begins. PadTo adds silence so
 * that output_samples_ keeps pace with elapsed virtual time. ready_ tells the encoder whenever
 * output_ grows, and Flush does nothing until Start has set the stream's rate or once *failure_
 * holds a message.
 */
#include "host/video/video_sound.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
}

#include <algorithm>

#include "platform/machine.h"

namespace host {
namespace {

// A pause of more than a frame in the sound is silence in the video.
constexpr uint64_t kGapTicks = pc::kTimerInputHz * 1000ull / pc::kRetraceMilliHz + 1;
// Machine samples gathered before they are resampled and encoded.
constexpr size_t kSoundBlock = 2048;

}  // namespace

SoundTimeline::~SoundTimeline() { swr_free(&resampler_); }

bool SoundTimeline::Check(int code, const char* what) {
  if (code >= 0) return true;
  if (failure_->empty()) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    *failure_ = std::string(what) + ": " + text;
  }
  return false;
}

void SoundTimeline::Add(int16_t sample, uint32_t rate_hz, uint32_t period_ticks, uint64_t tick) {
  // A zero period would look like period_'s silent state, so it is taken as the longest period
  // instead.
  if (period_ticks == 0) period_ticks = 65536;
  // Each sample comes one timer period after the last; a new rate or a
  // pause starts a new run of samples, placed on the stream by its time.
  if (period_ticks != period_ || tick > run_start_tick_ + run_samples_ * period_ + kGapTicks) {
    // The old run's samples go out first, so PadTo measures the silence after them.
    EndResampling();
    PadTo(tick);
    period_ = period_ticks;
    input_rate_ = rate_hz;
    run_start_tick_ = tick;
    run_samples_ = 0;
  }
  input_.push_back(sample);
  ++run_samples_;
  if (input_.size() >= kSoundBlock) Flush();
}

void SoundTimeline::FrameAt(uint64_t tick) {
  if (!started()) return;
  // period_ 0 marks silence: each frame pads up to its start, and the next Add always begins a new
  // run.
  if (period_ == 0 || tick > run_start_tick_ + run_samples_ * period_ + kGapTicks) {
    EndResampling();
    PadTo(tick);
    period_ = 0;
  }
}

void SoundTimeline::FinishAt(uint64_t tick) {
  EndResampling();
  PadTo(tick);
}

void SoundTimeline::PadTo(uint64_t tick) {
  if (tick <= start_tick_) return;
  // For example, half a second of timer ticks after start_tick_ at 48000 Hz targets 24000 samples;
  // with 20000 already made, 4000 of silence are added. A target that is already behind gives a
  // negative count, which AddSilence ignores.
  AddSilence(int64_t((tick - start_tick_) * uint64_t(rate_hz_) / pc::kTimerInputHz) -
             output_samples_);
}

void SoundTimeline::Flush() {
  if (!failure_->empty() || !started()) return;
  if (!input_.empty()) {
    if (int(input_rate_) == rate_hz_) {
      output_.insert(output_.end(), input_.begin(), input_.end());
      output_samples_ += int64_t(input_.size());
    } else {
      Resample(input_.data(), int(input_.size()));
    }
    input_.clear();
  }
  ready_();
}

void SoundTimeline::Resample(const int16_t* samples, int count) {
  if (!resampler_) {
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    if (!Check(swr_alloc_set_opts2(&resampler_, &mono, AV_SAMPLE_FMT_S16, rate_hz_, &mono,
                                   AV_SAMPLE_FMT_S16, int(input_rate_), 0, nullptr),
               "resampler") ||
        !Check(swr_init(resampler_), "resampler"))
      return;
  }
  // This is an upper bound for count inputs plus what the context holds; output_ is trimmed back
  // to what was actually made.
  const int room = swr_get_out_samples(resampler_, count);
  if (!Check(room, "resampler")) return;
  const size_t had = output_.size();
  output_.resize(had + size_t(room));
  auto* out = reinterpret_cast<uint8_t*>(output_.data() + had);
  const auto* in = reinterpret_cast<const uint8_t*>(samples);
  // Null input with a count of 0 drains the samples the resampler still holds.
  const int made = swr_convert(resampler_, &out, room, samples ? &in : nullptr, count);
  Check(made, "resampler");
  output_.resize(had + size_t(std::max(made, 0)));
  output_samples_ += std::max(made, 0);
}

void SoundTimeline::EndResampling() {
  Flush();
  if (resampler_) {
    Resample(nullptr, 0);
    swr_free(&resampler_);
  }
}

void SoundTimeline::AddSilence(int64_t samples) {
  while (samples > 0 && failure_->empty()) {
    // Silence goes in chunks of at most 65536 samples, and the encoder takes each one before the
    // next, so a long pause does not pile up in output_.
    const int64_t n = std::min<int64_t>(samples, 1 << 16);
    output_.insert(output_.end(), size_t(n), 0);
    output_samples_ += n;
    samples -= n;
    ready_();
  }
}

}  // namespace host
