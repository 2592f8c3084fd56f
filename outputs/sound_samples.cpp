/*
 * Converts each sound device's values to signed 16-bit samples, using the timer period for the
 * rate and the speaker's pulse width.
 */
#include "outputs/sound_samples.h"

#include <algorithm>

#include "platform/machine.h"

namespace host {

uint32_t InterruptRateHz(uint32_t period_ticks) {
  if (period_ticks == 0) period_ticks = 65536;
  // Half the period is added to round: 98 gives (1193181 + 49) / 98 = 12175 Hz.
  return (pc::kTimerInputHz + period_ticks / 2) / period_ticks;
}

int16_t SpeakerSample(uint16_t count, uint32_t period_ticks) {
  if (period_ticks == 0) period_ticks = 65536;
  const int64_t period = period_ticks;
  // Clamped so count 0 gives 32767, count at the period -32767, half the period 0.
  const int64_t low = std::min<int64_t>(count, period);
  const int64_t level = (period - 2 * low) * 32767 / period;
  return static_cast<int16_t>(level);
}

int16_t Dac10Sample(uint16_t value) {
  const int v = std::min<int>(value, 1023);
  // 1023 gives 32704, 0 gives -32768.
  return static_cast<int16_t>((v - 512) * 64);
}

int16_t PlaybackSample(pc::SoundKind kind, uint16_t value, uint32_t period_ticks) {
  switch (kind) {
    case pc::SoundKind::SoundBlaster:
    case pc::SoundKind::Dac8:
      // Unsigned around 128: 0 gives -32768, 255 gives 32512.
      return static_cast<int16_t>(((value & 0xFF) - 128) * 256);
    case pc::SoundKind::Speaker:
      return SpeakerSample(value, period_ticks);
    case pc::SoundKind::Dac10:
      return Dac10Sample(value);
  }
  return 0;
}

}  // namespace host
