// The timer interrupt handler: the output head of the selected device kind,
// the mixer of the four channels, the tick, and the output tail. One run per
// output sample; no multiplication, division or floating point per sample.
#include "platform/interrupts.h"
#include "platform/ports.h"
#include "player/player_data.h"

namespace player {

PlayerState State;
MixerChannel Mixer[kChannels];
uint16_t tickIncrement = 0;

namespace {

constexpr uint16_t kDspPort = 0x22C;
constexpr uint8_t kDspDirectOutput = 0x10;
constexpr uint16_t kPicCommandPort = 0x20;
constexpr uint8_t kEndOfInterrupt = 0x20;
constexpr uint16_t kSpeakerCountPort = 0x42;
// The DSP answers at once; a card that never clears its busy bit is given up
// on after this many polls and sent the byte anyway.
constexpr int kDspPollLimit = 4096;

inline void WaitForDsp() {
  for (int poll = 0; poll < kDspPollLimit; ++poll)
    if ((pc::InPort(kDspPort) & 0x80) == 0) return;
}

// One channel's advance, fetch and end test; returns its scaled sample.
inline int MixChannel(MixerChannel& mixer, uint8_t* record) {
  uint32_t fixed = RecordFixedPosition(record);
  fixed += mixer.step;
  uint32_t position = fixed >> 16;
  // A position outside the loaded bytes reads as 0.
  uint8_t byte = 0;
  if (position < mixer.sampleLength) [[likely]]
    byte = mixer.sampleBytes[position];
  int value = mixer.volumeRow[byte];
  if (position >= mixer.endOffset) [[unlikely]] {
    uint16_t loopStart = RecordLoopStart(record);
    if (loopStart != kNoLoop) {
      fixed = uint32_t(loopStart) << 16 | (fixed & 0xFFFF);  // the overshoot is dropped
    } else {
      fixed |= 0xFFFF0000u;
      SetMixerVolume(mixer, 0);  // heard from the next sample on
    }
  }
  SetRecordFixedPosition(record, fixed);
  return value;
}

}  // namespace

namespace {

inline void MixAndTick() {
  uint8_t* records = DataBytes(kChannelStateOffset);
  int sum = 0x200;
  for (int channel = 0; channel < kChannels; ++channel) {
    MixerChannel& mixer = Mixer[channel];
    if (mixer.enabled) sum += MixChannel(mixer, records + kChannelStateBytes * channel);
  }
  State.lastMix = uint16_t(sum);
  uint16_t before = State.tickAccumulator;
  State.tickAccumulator = uint16_t(before + tickIncrement);
  if (State.tickAccumulator < before) ProcessTick();
}

}  // namespace

void MixOneSample() { MixAndTick(); }

namespace {

template <OutputKind kKind>
void PlayerInterrupt() {
  // Output head: the DACs and the speaker send the previous interrupt's mix;
  // the Sound Blaster only announces a data byte.
  if constexpr (kKind == OutputKind::SoundBlaster) {
    WaitForDsp();
    pc::OutPort(kDspPort, kDspDirectOutput);
  } else if constexpr (kKind == OutputKind::Speaker) {
    pc::OutPort(kSpeakerCountPort, uint8_t((State.lastMix >> 4) + 3));
  } else if constexpr (kKind == OutputKind::Dac8) {
    pc::OutPort(State.outputDevice, uint8_t(State.lastMix >> 2));
  } else {
    uint16_t data = State.outputDevice & 0x3FF;
    uint16_t control = uint16_t(data + 2);
    pc::OutPort(data, uint8_t((State.lastMix & 3) << 6));  // low 2 bits first
    pc::OutPort(control, 8);
    pc::OutPort(data, uint8_t(State.lastMix >> 2));
    pc::OutPort(control, 2);
  }

  MixAndTick();

  // Output tail: the Sound Blaster sends the value just mixed.
  if constexpr (kKind == OutputKind::SoundBlaster) {
    WaitForDsp();
    pc::OutPort(kDspPort, uint8_t(State.lastMix >> 2));
  }
  pc::OutPort(kPicCommandPort, kEndOfInterrupt);
}

template <OutputKind kKind>
void RunHandler(uint64_t count) {
  for (uint64_t i = 0; i < count; ++i) PlayerInterrupt<kKind>();
}

}  // namespace

void RunPlayerInterrupts(uint64_t count) {
  if (!(State.playerFlags & kRunning)) return;
  if (!(pc::GetInterruptVector(8) == pc::FarPtr{State.handlerEntry, State.handlerSegment})) return;
  // The handler runs with interrupts off, as when the timer calls it.
  pc::DisableInterrupts();
  switch (State.outputKind) {
    case OutputKind::SoundBlaster:
      RunHandler<OutputKind::SoundBlaster>(count);
      break;
    case OutputKind::Speaker:
      RunHandler<OutputKind::Speaker>(count);
      break;
    case OutputKind::Dac8:
      RunHandler<OutputKind::Dac8>(count);
      break;
    case OutputKind::Dac10:
      RunHandler<OutputKind::Dac10>(count);
      break;
  }
  pc::EnableInterrupts();
}

namespace {

constexpr uint32_t kRenderBlock = 1024;

// One channel's advance, fetch and end test over a run of samples between two
// ticks, added into sums: sample by sample what MixChannel does, with the
// channel's values held in registers. Nothing else changes the channel
// between ticks, so mixing it channel by channel gives the same sums. The
// first channel of a run sets the sums, the others add to them.
template <bool kFirst>
void MixChannelRun(MixerChannel& mixer, uint8_t* record, int32_t* sums, uint32_t count) {
  const uint32_t step = mixer.step;
  uint32_t fixed = RecordFixedPosition(record);
  const uint16_t loopStart = RecordLoopStart(record);
  const uint8_t* bytes = mixer.sampleBytes;
  const uint32_t length = mixer.sampleLength;
  const uint32_t end = mixer.endOffset;
  const int8_t* row = mixer.volumeRow;
  for (uint32_t i = 0; i < count; ++i) {
    fixed += step;
    uint32_t position = fixed >> 16;
    uint8_t byte = 0;
    if (position < length) [[likely]]
      byte = bytes[position];
    if constexpr (kFirst)
      sums[i] = row[byte];
    else
      sums[i] += row[byte];
    if (position >= end) [[unlikely]] {
      if (loopStart != kNoLoop) {
        fixed = uint32_t(loopStart) << 16 | (fixed & 0xFFFF);
      } else {
        fixed |= 0xFFFF0000u;
        SetMixerVolume(mixer, 0);
        row = mixer.volumeRow;
      }
    }
  }
  SetRecordFixedPosition(record, fixed);
}

// The value each kind's head or tail sends: from the mix of this run (Sound
// Blaster) or of the run before (the others).
template <OutputKind kKind>
uint16_t DeviceValue(uint16_t mix) {
  if constexpr (kKind == OutputKind::Speaker) return uint16_t((mix >> 4) + 3);
  if constexpr (kKind == OutputKind::Dac10) return uint16_t(mix & 0x3FF);
  return uint16_t(mix >> 2);
}

template <OutputKind kKind>
void RenderValues(uint16_t* values, uint64_t count) {
  int32_t sums[kRenderBlock];
  uint8_t* records = DataBytes(kChannelStateOffset);
  while (count > 0) {
    // The run ends with the sample whose tick phase carries, if one comes:
    // the tick then follows that sample's mix, as in the handler.
    uint32_t run = count < kRenderBlock ? uint32_t(count) : kRenderBlock;
    bool tick = false;
    if (tickIncrement != 0) {
      uint32_t untilCarry = (0x10000u - State.tickAccumulator + tickIncrement - 1) / tickIncrement;
      if (untilCarry <= run) run = untilCarry, tick = true;
    }
    bool first = true;
    for (int channel = 0; channel < kChannels; ++channel) {
      if (!Mixer[channel].enabled) continue;
      uint8_t* record = records + kChannelStateBytes * channel;
      if (first)
        MixChannelRun<true>(Mixer[channel], record, sums, run);
      else
        MixChannelRun<false>(Mixer[channel], record, sums, run);
      first = false;
    }
    if (first) std::memset(sums, 0, run * sizeof sums[0]);
    uint16_t previous = State.lastMix;
    for (uint32_t i = 0; i < run; ++i) {
      uint16_t mix = uint16_t(0x200 + sums[i]);
      values[i] = DeviceValue<kKind>(kKind == OutputKind::SoundBlaster ? mix : previous);
      previous = mix;
    }
    State.lastMix = previous;
    State.tickAccumulator = uint16_t(State.tickAccumulator + run * tickIncrement);
    if (tick) ProcessTick();
    values += run;
    count -= run;
  }
}

}  // namespace

void RenderDeviceValues(uint16_t* values, uint64_t count) {
  if (!(State.playerFlags & kRunning)) return;
  pc::DisableInterrupts();
  switch (State.outputKind) {
    case OutputKind::SoundBlaster:
      RenderValues<OutputKind::SoundBlaster>(values, count);
      break;
    case OutputKind::Speaker:
      RenderValues<OutputKind::Speaker>(values, count);
      break;
    case OutputKind::Dac8:
      RenderValues<OutputKind::Dac8>(values, count);
      break;
    case OutputKind::Dac10:
      RenderValues<OutputKind::Dac10>(values, count);
      break;
  }
  pc::EnableInterrupts();
}

pc::NativeRoutine HandlerFor(OutputKind kind) {
  switch (kind) {
    case OutputKind::SoundBlaster:
      return PlayerInterrupt<OutputKind::SoundBlaster>;
    case OutputKind::Speaker:
      return PlayerInterrupt<OutputKind::Speaker>;
    case OutputKind::Dac8:
      return PlayerInterrupt<OutputKind::Dac8>;
    case OutputKind::Dac10:
      break;
  }
  return PlayerInterrupt<OutputKind::Dac10>;
}

}  // namespace player
