#include "outputs/wav_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "outputs/output_file.h"

namespace host {
namespace {

constexpr uint32_t kHeaderBytes = 44;
// A recording with no sound at all still needs a rate: the program's own
// music rate (divisor 98).
constexpr uint32_t kSilentRateHz = 12175;

void PutLe32(unsigned char* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}
void PutLe16(unsigned char* at, uint16_t value) {
  at[0] = static_cast<unsigned char>(value);
  at[1] = static_cast<unsigned char>(value >> 8);
}

// The canonical 44-byte header of a mono PCM file.
// A stream's length is not known when its header goes out: both sizes are
// then the largest there is, which readers take as "until the data ends".
void MakeHeader(unsigned char* header, uint32_t rate_hz, int bits, uint32_t data_bytes,
                bool unknown_length = false) {
  const uint16_t block_align = static_cast<uint16_t>(bits / 8);
  // RIFF chunks are padded to an even size; the pad byte follows the data.
  const uint32_t padded = data_bytes + (data_bytes & 1);
  std::memcpy(header, "RIFF", 4);
  PutLe32(header + 4, unknown_length ? 0xFFFFFFFFu : 36 + padded);
  std::memcpy(header + 8, "WAVEfmt ", 8);
  PutLe32(header + 16, 16);
  PutLe16(header + 20, 1);  // PCM
  PutLe16(header + 22, 1);  // mono
  PutLe32(header + 24, rate_hz);
  PutLe32(header + 28, rate_hz * block_align);
  PutLe16(header + 32, block_align);
  PutLe16(header + 34, static_cast<uint16_t>(bits));
  std::memcpy(header + 36, "data", 4);
  PutLe32(header + 40, unknown_length ? 0xFFFFFFFFu : data_bytes);
}

std::string ErrorText(const std::filesystem::path& path, const char* what, int error_number) {
  return std::string(what) + " " + Shown(path.string()) + ": " + std::strerror(error_number);
}

}  // namespace

WavWriter::~WavWriter() {
  std::string ignored;
  Close(&ignored);
}

bool WavWriter::Open(const std::filesystem::path& path, uint32_t rate_hz, int bits_per_sample,
                     std::string* error) {
  std::string ignored;
  Close(&ignored);
  const OutputFile output = OpenOutput(path, Streams::Allowed, error);
  if (!output.file) return false;
  file_ = output.file;
  stream_ = output.stream;
  path_ = path;
  samples_ = 0;
  error_number_ = 0;
  SetFormat(rate_hz, bits_per_sample);
  // The sizes are filled in at Close; the header goes out now so that the
  // samples follow it, and so that a file that cannot take it is known at once.
  // A stream's waits for its first samples, which fix the format it states.
  header_due_ = true;
  if (!stream_) WriteHeader();
  if (error_number_ != 0) {
    Close(error);
    return false;
  }
  return true;
}

void WavWriter::Failed() {
  if (error_number_ == 0) error_number_ = errno != 0 ? errno : EIO;
}

void WavWriter::SetFormat(uint32_t rate_hz, int bits_per_sample) {
  if (samples_ != 0) return;
  rate_hz_ = rate_hz;
  bits_ = bits_per_sample == 16 ? 16 : 8;
}

void WavWriter::WriteHeader() {
  header_due_ = false;
  unsigned char header[kHeaderBytes];
  MakeHeader(header, rate_hz_, bits_, 0, stream_);
  if (std::fwrite(header, 1, kHeaderBytes, file_) != kHeaderBytes || std::fflush(file_) != 0)
    Failed();
}

void WavWriter::Flush() {
  if (header_due_) WriteHeader();
  if (pending_bytes_ != 0 && std::fwrite(pending_, 1, pending_bytes_, file_) != pending_bytes_)
    Failed();
  pending_bytes_ = 0;
}

void WavWriter::WriteSample8(uint8_t sample) {
  if (!file_) return;
  if (bits_ == 16) return WriteSample16(static_cast<int16_t>((sample - 128) * 256));
  if (pending_bytes_ == sizeof pending_) Flush();
  pending_[pending_bytes_++] = sample;
  ++samples_;
}

void WavWriter::WriteSample16(int16_t sample) {
  if (!file_) return;
  if (bits_ == 8) return WriteSample8(static_cast<uint8_t>((sample >> 8) + 128));
  const uint16_t bits = static_cast<uint16_t>(sample);
  if (pending_bytes_ + 2 > sizeof pending_) Flush();
  pending_[pending_bytes_++] = static_cast<unsigned char>(bits);
  pending_[pending_bytes_++] = static_cast<unsigned char>(bits >> 8);
  ++samples_;
}

void WavWriter::WriteBytes(const unsigned char* bytes, size_t n) {
  if (!file_ || n == 0) return;
  Flush();
  if (std::fwrite(bytes, 1, n, file_) != n) Failed();
  samples_ += n / static_cast<size_t>(bits_ / 8);
}

bool WavWriter::Close(std::string* error) {
  if (!file_) return true;
  Flush();
  // The data chunk's size field is 32 bits: a longer recording keeps its
  // samples but its header says only what fits.
  const uint64_t bytes64 = samples_ * static_cast<uint64_t>(bits_ / 8);
  const uint32_t data_bytes =
      static_cast<uint32_t>(std::min<uint64_t>(bytes64, 0xFFFFFFFFull - 64));
  // A stream keeps the header it began with: there is no going back to it.
  if (!stream_) {
    if ((data_bytes & 1) && std::fputc(0, file_) == EOF) Failed();
    unsigned char header[kHeaderBytes];
    MakeHeader(header, rate_hz_, bits_, data_bytes);
    if (std::fseek(file_, 0, SEEK_SET) != 0 ||
        std::fwrite(header, 1, kHeaderBytes, file_) != kHeaderBytes)
      Failed();
  }
  if (std::fclose(file_) != 0) Failed();
  file_ = nullptr;
  if (error_number_ != 0) {
    *error = ErrorText(path_, "cannot write", error_number_);
    return false;
  }
  return true;
}

bool SoundRecorder::Open(const std::filesystem::path& path, std::string* error) {
  format_chosen_ = false;
  return writer_.Open(path, kSilentRateHz, 8, error);
}

namespace {
bool ByteSamples(pc::SoundKind kind) {
  return kind == pc::SoundKind::SoundBlaster || kind == pc::SoundKind::Dac8;
}
}  // namespace

void SoundRecorder::ChooseFormat(pc::SoundKind kind, uint32_t period_ticks) {
  if (format_chosen_) return;
  format_chosen_ = true;
  writer_.SetFormat(InterruptRateHz(period_ticks), ByteSamples(kind) ? 8 : 16);
}

void SoundRecorder::Add(pc::SoundKind kind, uint16_t value, uint32_t period_ticks) {
  if (!writer_.is_open()) return;
  ChooseFormat(kind, period_ticks);
  if (ByteSamples(kind))
    writer_.WriteSample8(static_cast<uint8_t>(value));
  else
    writer_.WriteSample16(PlaybackSample(kind, value, period_ticks));
}

void SoundRecorder::AddBlock(pc::SoundKind kind, const uint16_t* values, size_t count,
                             uint32_t period_ticks) {
  if (!writer_.is_open() || count == 0) return;
  ChooseFormat(kind, period_ticks);
  if (writer_.bits_per_sample() == 8) {
    block_.resize(count);
    for (size_t i = 0; i < count; ++i) block_[i] = static_cast<unsigned char>(values[i]);
  } else {
    block_.resize(2 * count);
    for (size_t i = 0; i < count; ++i) {
      const auto sample = static_cast<uint16_t>(PlaybackSample(kind, values[i], period_ticks));
      block_[2 * i] = static_cast<unsigned char>(sample);
      block_[2 * i + 1] = static_cast<unsigned char>(sample >> 8);
    }
  }
  writer_.WriteBytes(block_.data(), block_.size());
}

void SoundRecorder::AddBytes(pc::SoundKind kind, const uint8_t* bytes, size_t count,
                             uint32_t period_ticks) {
  if (!writer_.is_open() || count == 0) return;
  ChooseFormat(kind, period_ticks);
  if (writer_.bits_per_sample() == 8) {
    writer_.WriteBytes(bytes, count);
    return;
  }
  for (size_t i = 0; i < count; ++i) Add(kind, bytes[i], period_ticks);
}

bool SoundRecorder::Close(std::string* error) { return writer_.Close(error); }

}  // namespace host
