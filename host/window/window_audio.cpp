#include "host/window/window_audio.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ostream>
#include <string>

namespace host {
namespace {

constexpr size_t kRingCapacity = 1 << 16;
// The device's buffer: about 42 ms at the program's 12175 Hz, so the sound
// thread wakes 24 times a second. The picture is held back by what is
// buffered, so a larger buffer costs no offset between picture and sound,
// only a later response to keys.
constexpr int kDeviceBufferSamples = 512;

}  // namespace

std::string HowOften(uint64_t times) {
  if (times == 1) return "once";
  if (times == 2) return "twice";
  return std::to_string(times) + " times";
}

WindowAudio::WindowAudio(std::ostream& err) : err_(err), ring_(kRingCapacity, 0) {}

WindowAudio::~WindowAudio() {
  CloseDevice();
  if (underruns_ > 0) err_ << "quillrow: the sound ran dry " << HowOften(underruns_) << "\n";
  if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool WindowAudio::OpenDevice(uint32_t rate_hz) {
  if (!subsystem_) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      err_ << "quillrow: no sound device (" << SDL_GetError() << "); running silent\n";
      return false;
    }
    subsystem_ = true;
  }
  SDL_AudioSpec want{};
  want.freq = int(rate_hz);
  want.format = AUDIO_S16SYS;
  want.channels = 1;  // the machine's sound is mono
  want.samples = kDeviceBufferSamples;
  want.callback = &WindowAudio::Callback;
  want.userdata = this;
  // No changes allowed: SDL converts to whatever the device plays.
  device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have_, 0);
  if (device_ == 0) {
    err_ << "quillrow: no sound device (" << SDL_GetError() << "); running silent\n";
    return false;
  }
  rate_hz_ = rate_hz;
  ring_.Clear();
  // The ring must still hold some sound right after the device has taken a
  // whole buffer: it primes to the target less the half buffer that the
  // device holds on average.
  ring_.SetPrime(size_t(
      std::max<long>(std::lround(rate_hz * kLatencySeconds) - have_.samples / 2, have_.samples)));
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void WindowAudio::CloseDevice() {
  if (device_ == 0) return;
  SDL_CloseAudioDevice(device_);  // waits for the callback to finish
  device_ = 0;
  underruns_ += ring_.underruns();
  ring_ = SampleRing(kRingCapacity, 0);
}

void WindowAudio::Push(int16_t sample, uint32_t rate_hz) {
  if (rate_hz != rate_hz_ || device_ == 0) {
    if (failed_) return;
    CloseDevice();
    if (!OpenDevice(rate_hz)) {
      failed_ = true;
      return;
    }
  }
  SDL_LockAudioDevice(device_);
  ring_.Push(&sample, 1);
  SDL_UnlockAudioDevice(device_);
  ++pushed_;
}

void WindowAudio::Stop() {
  if (device_ == 0) return;
  SDL_LockAudioDevice(device_);
  ring_.Clear();
  SDL_UnlockAudioDevice(device_);
}

double WindowAudio::device_seconds() const {
  return have_.freq > 0 ? double(have_.samples) / have_.freq : 0.0;
}

bool WindowAudio::Buffered(double* seconds) {
  if (device_ == 0) return false;
  SDL_LockAudioDevice(device_);
  const size_t size = ring_.size();
  const bool priming = ring_.priming();
  SDL_UnlockAudioDevice(device_);
  *seconds = double(size) / rate_hz_ + device_seconds();
  return !priming;
}

uint64_t WindowAudio::underruns() {
  if (device_ == 0) return underruns_;
  SDL_LockAudioDevice(device_);
  const uint64_t n = underruns_ + ring_.underruns();
  SDL_UnlockAudioDevice(device_);
  return n;
}

uint64_t WindowAudio::played() {
  if (device_ == 0) return played_;
  SDL_LockAudioDevice(device_);
  const uint64_t n = played_;
  SDL_UnlockAudioDevice(device_);
  return n;
}

void WindowAudio::Callback(void* self, Uint8* stream, int len) {
  auto* audio = static_cast<WindowAudio*>(self);
  auto* out = reinterpret_cast<int16_t*>(stream);
  const size_t want = size_t(len) / sizeof(int16_t);
  const size_t got = audio->ring_.Pop(out, want);
  audio->played_ += got;
  if (got < want) std::memset(out + got, 0, (want - got) * sizeof(int16_t));
  if (audio->muted_) std::memset(stream, 0, size_t(len));
}

}  // namespace host
