// A video's sound track as a timeline: the samples the device played, each
// one timer period after the one before it, placed at their moments on a
// track at the stream's own rate. A run of samples at one rate is resampled
// where that rate is not the stream's; a new rate or a pause of more than a
// frame starts a new run, and the time between runs is silence. The encoder
// takes the track's samples as they become ready (video_writer.cpp).
#pragma once

extern "C" {
#include <libswresample/swresample.h>
}

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace host {

class SoundTimeline {
 public:
  // `start_tick`: the virtual time of the video's first frame, the track's
  // time zero. Failures are kept in *failure (the writer's first failure),
  // and nothing more is done once it holds one. `ready` is called whenever
  // samples() has grown.
  SoundTimeline(uint64_t start_tick, std::string* failure, std::function<void()> ready)
      : start_tick_(start_tick), failure_(failure), ready_(std::move(ready)) {}
  ~SoundTimeline();
  SoundTimeline(const SoundTimeline&) = delete;
  SoundTimeline& operator=(const SoundTimeline&) = delete;

  // The stream's rate, once known: before it no sample is taken.
  void Start(int rate_hz) { rate_hz_ = rate_hz; }
  bool started() const { return rate_hz_ != 0; }

  // One sample the device played at virtual time `tick`, at `rate_hz` (the
  // interrupt rate of `period_ticks`, rounded).
  void Add(int16_t sample, uint32_t rate_hz, uint32_t period_ticks, uint64_t tick);
  // A frame begins at `tick`: while the device is silent (or has been for
  // more than a frame) the track goes on with silence up to it, so that the
  // file interleaves as it grows.
  void FrameAt(uint64_t tick);
  // Hands on what has been gathered.
  void Flush();
  // The end: everything resampled, and silence up to `tick`.
  void FinishAt(uint64_t tick);

  // The track's samples not yet taken by the encoder, which erases those it
  // takes.
  std::vector<int16_t>& samples() { return output_; }

 private:
  bool Check(int code, const char* what);
  void Resample(const int16_t* samples, int count);
  // Ends the resampler's current rate: what it holds goes out.
  void EndResampling();
  void AddSilence(int64_t samples);
  // Silence up to virtual time `tick`, where the track lags behind it.
  void PadTo(uint64_t tick);

  uint64_t start_tick_;
  std::string* failure_;
  std::function<void()> ready_;
  int rate_hz_ = 0;  // the stream's, 0 until known
  SwrContext* resampler_ = nullptr;
  uint32_t input_rate_ = 0;      // the machine's sample rate in force
  uint32_t period_ = 0;          // its timer period; 0 while silent
  uint64_t run_start_tick_ = 0;  // when the current run of samples at that rate begins
  uint64_t run_samples_ = 0;     // and how many it has had
  std::vector<int16_t> input_;   // machine samples not yet resampled
  std::vector<int16_t> output_;  // samples at the stream's rate not yet encoded
  int64_t output_samples_ = 0;   // every sample at the stream's rate so far, encoded or not
};

}  // namespace host
