// Mono PCM WAV files of what a sound device was sent: one sample per value,
// at the timer interrupt's rate rounded to whole hertz.
//
// The Sound Blaster and the 8-bit DAC give unsigned 8-bit samples, the data
// bytes exactly. The PC speaker's counts and the 10-bit DAC's values give
// 16-bit samples of the sound they make (outputs/sound_samples.h). A file takes
// its sample format and rate from the first value it is sent (a run drives
// one device).
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "outputs/sound_samples.h"
#include "platform/sound.h"

namespace host {

// A WAV file written as samples arrive; Close fills in the header's sizes.
// Every failure to write is kept and reported by Close with its reason.
// Standard output ("-") or a pipe is a stream: its header, written first,
// says the length is unknown, and the samples follow until the end.
class WavWriter {
 public:
  WavWriter() = default;
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;
  ~WavWriter();

  // Creates the file (never waiting for a FIFO's reader, never anything but
  // a regular file or a stream) and writes its header; false, with the
  // reason, when either fails.
  bool Open(const std::filesystem::path& path, uint32_t rate_hz, int bits_per_sample,
            std::string* error);
  // Changes rate and sample size (8 or 16); only before the first sample.
  void SetFormat(uint32_t rate_hz, int bits_per_sample);
  void WriteSample8(uint8_t sample);
  void WriteSample16(int16_t sample);
  // Samples already in the file's format (8-bit, or 16-bit little-endian).
  void WriteBytes(const unsigned char* bytes, size_t n);
  bool Close(std::string* error);

  bool is_open() const { return file_ != nullptr; }
  int bits_per_sample() const { return bits_; }
  uint64_t sample_count() const { return samples_; }
  int error_number() const { return error_number_; }

 private:
  void Failed();  // keeps errno of the first failure
  void Flush();   // hands the samples gathered on to the file
  void WriteHeader();

  std::FILE* file_ = nullptr;
  bool stream_ = false;      // no seeking back to the header
  bool header_due_ = false;  // not written yet
  // Samples one at a time are gathered here and written in blocks: a call
  // into the C library for each would cost more than the sample's making.
  unsigned char pending_[4096];
  size_t pending_bytes_ = 0;
  std::filesystem::path path_;
  uint32_t rate_hz_ = 0;
  int bits_ = 8;
  uint64_t samples_ = 0;
  int error_number_ = 0;
};

// Records a device's values into a WAV file by the rules above.
class SoundRecorder {
 public:
  bool Open(const std::filesystem::path& path, std::string* error);
  // One value the device was sent, with the timer-0 period (ticks between
  // interrupts) in force when it was sent.
  void Add(pc::SoundKind kind, uint16_t value, uint32_t period_ticks);
  // Many values at once, as a renderer hands them over.
  void AddBlock(pc::SoundKind kind, const uint16_t* values, size_t count, uint32_t period_ticks);
  // A device's data bytes at once (the Sound Blaster's or the 8-bit DAC's,
  // whose values are bytes), as a renderer makes them.
  void AddBytes(pc::SoundKind kind, const uint8_t* bytes, size_t count, uint32_t period_ticks);
  // Fixes the file's format before any value arrives (a run that sends none
  // still gets its device's format and rate).
  void ChooseFormat(pc::SoundKind kind, uint32_t period_ticks);
  bool Close(std::string* error);

  bool is_open() const { return writer_.is_open(); }
  uint64_t sample_count() const { return writer_.sample_count(); }
  // errno of the first write that failed (EPIPE: the reader went away); 0
  // while none has.
  int error_number() const { return writer_.error_number(); }

 private:
  bool format_chosen_ = false;
  WavWriter writer_;
  std::vector<unsigned char> block_;
};

}  // namespace host
