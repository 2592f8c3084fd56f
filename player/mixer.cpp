// The timer interrupt handler: the output head of the selected device kind,
// the mixer of the four channels, the tick, and the output tail. One run per
// output sample; no multiplication, division or floating point per sample.
#include "platform/interrupts.h"
#include "platform/ports.h"
#include "platform/sound_blaster.h"
#include "platform/timer.h"
#include "player/player_internal.h"

namespace player {

PlayerState State;
MixerChannel Mixer[kChannels];
uint16_t tickIncrement = 0;

namespace {

// The DSP answers at once; a card that never clears its busy bit is given up
// on after this many polls and sent the byte anyway.
constexpr int kDspPollLimit = 4096;

inline void WaitForDsp() {
  for (int poll = 0; poll < kDspPollLimit; ++poll)
    if ((pc::InPort(pc::kDspPort) & pc::kDspBusy) == 0) return;
}

// A channel's values as one output sample uses them, copied out of its
// MixerChannel and ChannelState so that a run of samples keeps them in
// registers.
struct ChannelRegisters {
  uint32_t fixed;  // position:positionFraction as one 16.16 word
  uint32_t step;
  uint32_t end;
  uint32_t length;
  const uint8_t* bytes;
  const int8_t* row;
};

inline ChannelRegisters LoadRegisters(const MixerChannel& mixer, const uint8_t* record) {
  return {RecordFixedPosition(record), mixer.step,        mixer.endOffset,
          mixer.sampleLength,          mixer.sampleBytes, mixer.volumeRow};
}

// The per-sample arithmetic of one channel, the one core of both the
// interrupt handler and RenderDeviceValues: the step added with carry into
// the position, the byte fetched and looked up in the volume row, and the
// end test. Returns the channel's scaled sample, which the caller adds to
// its sum. `loopStart` gives the record's loop start, read only at an end.
template <typename LoopStart>
[[gnu::always_inline]] inline int MixSample(ChannelRegisters& r, MixerChannel& mixer,
                                            LoopStart loopStart) {
  r.fixed += r.step;
  const uint32_t position = r.fixed >> 16;
  // A position outside the loaded bytes reads as byte 0.
  int value;
  if (position < r.length) [[likely]]
    value = r.row[r.bytes[position]];
  else
    value = r.row[0];
  if (position >= r.end) [[unlikely]] {
    const uint16_t start = loopStart();
    if (start != kNoLoop) {
      r.fixed = uint32_t(start) << 16 | (r.fixed & 0xFFFF);  // the overshoot is dropped
    } else {
      r.fixed |= 0xFFFF0000u;
      SetMixerVolume(mixer, 0);  // heard from the next sample on
      r.row = mixer.volumeRow;
    }
  }
  return value;
}

// One channel's sample in the handler.
inline int MixChannel(MixerChannel& mixer, uint8_t* record) {
  ChannelRegisters r = LoadRegisters(mixer, record);
  const int value = MixSample(r, mixer, [record] { return RecordLoopStart(record); });
  SetRecordFixedPosition(record, r.fixed);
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
    pc::OutPort(pc::kDspPort, pc::kDspDirectOutput);
  } else if constexpr (kKind == OutputKind::Speaker) {
    pc::OutPort(pc::kTimer2Port, uint8_t((State.lastMix >> 4) + 3));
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
    pc::OutPort(pc::kDspPort, uint8_t(State.lastMix >> 2));
  }
  pc::OutPort(pc::kPicCommandPort, pc::kEndOfInterrupt);
}

template <OutputKind kKind>
void RunHandler(uint64_t count) {
  for (uint64_t i = 0; i < count; ++i) PlayerInterrupt<kKind>();
}

}  // namespace

void RunPlayerInterrupts(uint64_t count) {
  if (!(State.playerFlags & kRunning)) return;
  if (!(pc::GetInterruptVector(kTimerVector) ==
        pc::FarPtr{State.handlerEntry, State.handlerSegment}))
    return;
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

// One channel over a run of samples between two ticks, added into sums:
// sample by sample the handler's core, with the channel's values held in
// registers. Nothing else changes the channel between ticks, so mixing it
// channel by channel gives the same sums. The first channel of a run sets
// the sums, the others add to them.
template <bool kFirst>
void MixChannelRun(MixerChannel& mixer, uint8_t* record, int32_t* sums, uint32_t count) {
  ChannelRegisters r = LoadRegisters(mixer, record);
  const uint16_t loopStart = RecordLoopStart(record);
  for (uint32_t i = 0; i < count; ++i) {
    const int value = MixSample(r, mixer, [loopStart] { return loopStart; });
    if constexpr (kFirst)
      sums[i] = value;
    else
      sums[i] += value;
  }
  SetRecordFixedPosition(record, r.fixed);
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
