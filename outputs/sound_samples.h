// What a sound device's values sound like: each value turned into a signed
// 16-bit sample at the timer interrupt's rate, for the loudspeakers and for
// recordings of the devices that have no byte format of their own.
#pragma once

#include <cstdint>

#include "platform/sound.h"

namespace host {

// 1193181 / period, rounded to whole hertz; a period of 0 stands for 65536.
uint32_t InterruptRateHz(uint32_t period_ticks);

// The speaker's output is a pulse, low for `count` ticks of each sample period
// and high for the rest; its level is the average, (period - 2 count) / period.
int16_t SpeakerSample(uint16_t count, uint32_t period_ticks);
// The 10-bit DAC's value around its midpoint 512, at full 16-bit scale.
int16_t Dac10Sample(uint16_t value);
// Any device's value as a signed 16-bit sample, for the loudspeakers.
int16_t PlaybackSample(pc::SoundKind kind, uint16_t value, uint32_t period_ticks);

}  // namespace host
