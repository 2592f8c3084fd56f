// The timer interrupt handler: the output head of the selected device kind,
// the mixer of the four channels, the tick, and the output tail. One run per
// output sample; no multiplication, division or floating point per sample.
// Beside it the render path, which mixes the same samples through the same
// per-sample core straight into the values the device would be sent.
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "platform/interrupts.h"
#include "platform/ports.h"
#include "platform/sound_blaster.h"
#include "platform/timer.h"
#include "player/player_internal.h"

namespace player {

PlayerState State;
MixerChannel Mixer[kChannels];
uint16_t TickIncrement = 0;

namespace {

// The DSP answers at once; a card that never clears its busy bit is given up
// on after this many polls and sent the byte anyway.
constexpr int kDspPollLimit = 4096;

inline bool DspReady() { return (pc::InPort(pc::kDspPort) & pc::kDspBusy) == 0; }

inline void WaitForDsp() {
  if (DspReady()) [[likely]]
    return;
  for (int poll = 1; poll < kDspPollLimit; ++poll)
    if (DspReady()) return;
}

// Where a channel's registers keep the address of the sample's bytes. The
// render path's loop of four channels has registers for only two values a
// channel, so there the address travels inside the position (`at` is the
// address shifted up 16 bits plus position:positionFraction); the handler
// mixes one sample a call and keeps the address apart, so that it loads and
// stores the record's position word as it is.
enum class Addressing { InPosition, Apart };

// A channel's values as one output sample uses them, copied out of its
// MixerChannel and ChannelState so that a run of samples keeps them in
// registers.
template <Addressing kAddressing>
struct ChannelRegisters {
  static constexpr bool kInPosition = kAddressing == Addressing::InPosition;
  // Apart, `at` is the 16.16 word itself and wraps at 32 bits as it does.
  using Word = std::conditional_t<kInPosition, uint64_t, uint32_t>;
  Word at;  // position:positionFraction, above it the address when InPosition
  // InPosition: the address of byte 0 shifted up 16 bits, which `at` holds
  // above the 16.16 word; Apart: the address of byte 0.
  uint64_t base;
  Word step;  // 16.16
  uint32_t end;
  uint32_t length;
  uint32_t fetchEnd;  // the lesser of the two
  const int8_t* row;

  // What `at` holds above position:positionFraction, and what is added to
  // the top of `at` to give the address of the byte at the position.
  Word Origin() const { return kInPosition ? Word(base) : 0; }
  uintptr_t Bytes() const { return kInPosition ? 0 : uintptr_t(base); }

  // position:positionFraction as one 16.16 word.
  uint32_t Fixed() const { return uint32_t(at - Origin()); }
  void SetFixed(uint32_t fixed) { at = Origin() + fixed; }
};

template <Addressing kAddressing>
inline ChannelRegisters<kAddressing> LoadRegisters(const MixerChannel& mixer,
                                                   const uint8_t* record) {
  using Registers = ChannelRegisters<kAddressing>;
  const uint64_t address = reinterpret_cast<uintptr_t>(mixer.sampleBytes);
  const uint64_t base = Registers::kInPosition ? address << 16 : address;
  const typename Registers::Word origin = Registers::kInPosition ? base : 0;
  return {origin + RecordFixedPosition(record),
          base,
          mixer.step,
          mixer.endOffset,
          mixer.sampleLength,
          mixer.fetchEnd,
          mixer.volumeRow};
}

// The two steps of the per-sample arithmetic that every sample takes: the
// step added with carry into the position, and the byte at the position
// looked up in the volume row.
template <typename Registers>
[[gnu::always_inline]] inline void Advance(Registers& r) {
  r.at += r.step;
}
template <typename Registers>
[[gnu::always_inline]] inline int Fetch(const Registers& r) {
  return r.row[*reinterpret_cast<const uint8_t*>(r.Bytes() + (uintptr_t(r.at) >> 16))];
}

// The per-sample arithmetic of one channel, the one core of both the
// interrupt handler and the render path: Advance and Fetch with the tests
// for the loaded bytes and the sample's end. Returns the channel's scaled
// sample, which the caller adds to its sum. `loopStart` gives the record's
// loop start, read only at an end. The render path runs Advance and Fetch
// alone over stretches it knows pass both tests.
template <typename Registers, typename LoopStart>
[[gnu::always_inline]] inline int MixSample(Registers& r, MixerChannel& mixer,
                                            LoopStart loopStart) {
  Advance(r);
  // The position word wraps at 32 bits.
  const uint32_t fixed = r.Fixed();
  r.SetFixed(fixed);
  // Shifted in the width of an address, the position Fetch indexes with.
  const uintptr_t position = uintptr_t(fixed) >> 16;
  // Below both the loaded bytes' count and the sample's end, neither test
  // fires; that is nearly every sample.
  if (position < r.fetchEnd) [[likely]]
    return Fetch(r);
  // A position outside the loaded bytes reads as byte 0.
  int value;
  if (position < r.length)
    value = Fetch(r);
  else
    value = r.row[0];
  if (position >= r.end) [[unlikely]] {
    const uint16_t start = loopStart();
    if (start != kNoLoop) {
      r.SetFixed(uint32_t(start) << 16 | (fixed & 0xFFFF));  // the overshoot is dropped
    } else {
      r.SetFixed(fixed | 0xFFFF0000u);
      SetMixerVolume(mixer, 0);  // heard from the next sample on
      r.row = mixer.volumeRow;
    }
  }
  return value;
}

// One channel's sample in the handler.
inline int MixChannel(MixerChannel& mixer, uint8_t* record) {
  auto r = LoadRegisters<Addressing::Apart>(mixer, record);
  const int value = MixSample(r, mixer, [record] { return RecordLoopStart(record); });
  SetRecordFixedPosition(record, r.Fixed());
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
  State.tickAccumulator = uint16_t(before + TickIncrement);
  if (State.tickAccumulator < before) ProcessTick();
}

}  // namespace

void MixOneSample() { MixAndTick(); }

namespace {

// The value each kind's head or tail sends for a mix.
template <OutputKind kKind>
uint16_t DeviceValue(uint16_t mix) {
  if constexpr (kKind == OutputKind::Speaker) return uint16_t((mix >> 4) + 3);
  if constexpr (kKind == OutputKind::Dac10) return uint16_t(mix & 0x3FF);
  return uint16_t(mix >> 2);
}

template <OutputKind kKind>
void PlayerInterrupt() {
  // Output head: the DACs and the speaker send the previous interrupt's mix;
  // the Sound Blaster only announces a data byte.
  if constexpr (kKind == OutputKind::SoundBlaster) {
    WaitForDsp();
    pc::OutPort(pc::kDspPort, pc::kDspDirectOutput);
  } else if constexpr (kKind == OutputKind::Dac10) {
    const uint16_t value = DeviceValue<kKind>(State.lastMix);
    uint16_t data = State.outputDevice & 0x3FF;
    uint16_t control = uint16_t(data + 2);
    pc::OutPort(data, uint8_t((value & 3) << 6));  // low 2 bits first
    pc::OutPort(control, 8);
    pc::OutPort(data, uint8_t(value >> 2));
    pc::OutPort(control, 2);
  } else {
    pc::OutPort(kKind == OutputKind::Speaker ? pc::kTimer2Port : State.outputDevice,
                uint8_t(DeviceValue<kKind>(State.lastMix)));
  }

  MixAndTick();

  // Output tail: the Sound Blaster sends the value just mixed.
  if constexpr (kKind == OutputKind::SoundBlaster) {
    WaitForDsp();
    pc::OutPort(pc::kDspPort, uint8_t(DeviceValue<kKind>(State.lastMix)));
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

// The render path mixes stretches of samples in which no test of the core
// fires: for each channel it knows in advance how many samples pass before
// its position reaches the sample's end or the end of the loaded bytes, and
// before the next tick. Inside a stretch the four channels are mixed in one
// loop of Advance and Fetch alone; the sample where a test fires goes
// through the whole core.

// The render path's registers.
using RenderRegisters = ChannelRegisters<Addressing::InPosition>;

// The channels that play, their values held for a stretch.
struct PlayingChannels {
  RenderRegisters regs[kChannels];
  uint16_t loopStart[kChannels];
  uint8_t channel[kChannels];
  int count = 0;
  uint64_t steps[kChannels];  // those of the channels a stretch fetches for

  void Load() {
    uint8_t* records = DataBytes(kChannelStateOffset);
    count = 0;
    for (int c = 0; c < kChannels; ++c) {
      if (!Mixer[c].enabled) continue;
      const uint8_t* record = records + kChannelStateBytes * c;
      regs[count] = LoadRegisters<Addressing::InPosition>(Mixer[c], record);
      loopStart[count] = RecordLoopStart(record);
      channel[count++] = uint8_t(c);
    }
  }
  void Store() const {
    uint8_t* records = DataBytes(kChannelStateOffset);
    for (int i = 0; i < count; ++i)
      SetRecordFixedPosition(records + kChannelStateBytes * channel[i], regs[i].Fixed());
  }
};

// What the next samples of a channel are, up to its next test: `samples` of
// them (none: the very next one meets a test) that either fetch bytes
// (`fetches`) or each add the same `constant` (a silent row, or past the
// loaded bytes, where byte 0 is read).
struct Stretch {
  uint32_t samples;
  bool fetches;
  int constant;
};

// How many of the next `most` samples from `fixed` on stay below `limit` (a
// 16.16 position): the k up to `most` with fixed + k * step < limit, which
// also never carries out of 32 bits. Most stretches end at the tick long
// before the sample's end, which a product tells without dividing.
inline uint32_t SamplesBelow(uint32_t fixed, uint32_t step, uint32_t limit, uint32_t most) {
  if (fixed >= limit) return 0;
  if (uint64_t(fixed) + uint64_t(most) * step < limit) return most;
  return (limit - fixed - 1) / step;  // below `most`, and step is not 0
}

// The channel's stretch within the next `most` samples.
inline Stretch NextStretch(const RenderRegisters& r, const int8_t* silentRow, uint32_t most) {
  // A silent channel never ends a stretch: AdvanceSilent moves it on.
  if (r.row == silentRow) return {most, false, 0};
  const uint32_t fetchLimit = r.fetchEnd << 16;
  const uint32_t fixed = r.Fixed(), step = uint32_t(r.step);
  if (fixed < fetchLimit) return {SamplesBelow(fixed, step, fetchLimit, most), true, 0};
  return {SamplesBelow(fixed, step, r.end << 16, most), false, r.row[0]};
}

// A silent channel's position after n samples: runs below the end in
// closed form, and each sample that meets the end through the core.
inline void AdvanceSilent(RenderRegisters& r, MixerChannel& mixer, uint16_t loopStart, uint32_t n) {
  const uint32_t step = uint32_t(r.step);
  if (loopStart == kNoLoop && r.end == 0) {
    // An empty sample: every sample meets the end, which keeps the position
    // at its top, and only the fraction moves.
    if (n > 0) r.SetFixed(0xFFFF0000u | ((r.Fixed() + n * step) & 0xFFFF));
    return;
  }
  const auto start = [loopStart] { return loopStart; };
  while (n > 0) {
    const uint32_t below = SamplesBelow(r.Fixed(), step, r.end << 16, n);
    if (below >= n) {
      r.SetFixed(r.Fixed() + n * step);
      return;
    }
    r.SetFixed(r.Fixed() + below * step);
    MixSample(r, mixer, start);
    n -= below + 1;
  }
}

template <OutputKind kKind, typename Out>
inline Out Output(int sum) {
  return Out(DeviceValue<kKind>(uint16_t(sum)));
}

// K channels that fetch, over n samples, with `base` the mix's offset and
// the constants of the others. Four channels' positions, steps and rows are
// more than the registers hold: the steps are read from `steps` each
// sample (an add from memory costs no more than one from a register), and
// the usual base, the offset alone, is a constant of the loop.
template <int K, OutputKind kKind, typename Out, int kBase = 0>
void MixFetching(Out* out, uint32_t n, RenderRegisters* const* fetching, const uint64_t* steps,
                 int base) {
  if constexpr (kBase != 0) base = kBase;
  RenderRegisters r[K];
  for (int c = 0; c < K; ++c) r[c] = *fetching[c];
  for (uint32_t i = 0; i < n; ++i) {
    int sum = base;
    for (int c = 0; c < K; ++c) {
      r[c].step = steps[c];
      Advance(r[c]);
      sum += Fetch(r[c]);
    }
    out[i] = Output<kKind, Out>(sum);
  }
  for (int c = 0; c < K; ++c) fetching[c]->at = r[c].at;
}

// n samples between two ticks into out, the tick (if one comes) left to the
// caller.
template <OutputKind kKind, typename Out>
void MixBetweenTicks(Out* out, uint32_t n, PlayingChannels& playing, const int8_t* silentRow) {
  while (n > 0) {
    uint32_t span = n;
    Stretch stretches[kChannels];
    for (int i = 0; i < playing.count; ++i) {
      stretches[i] = NextStretch(playing.regs[i], silentRow, span);
      if (stretches[i].samples < span) span = stretches[i].samples;
    }
    if (span == 0) {
      // A test fires on this sample for some channel: the whole core for all.
      int sum = 0x200;
      for (int i = 0; i < playing.count; ++i) {
        const uint16_t loopStart = playing.loopStart[i];
        sum += MixSample(playing.regs[i], Mixer[playing.channel[i]],
                         [loopStart] { return loopStart; });
      }
      *out++ = Output<kKind, Out>(sum);
      --n;
      continue;
    }
    RenderRegisters* fetching[kChannels];
    uint64_t* steps = playing.steps;
    int count = 0, base = 0x200;
    for (int i = 0; i < playing.count; ++i) {
      if (stretches[i].fetches) {
        steps[count] = playing.regs[i].step;
        fetching[count++] = &playing.regs[i];
      } else if (playing.regs[i].row == silentRow) {
        AdvanceSilent(playing.regs[i], Mixer[playing.channel[i]], playing.loopStart[i], span);
      } else {
        // Past the loaded bytes: byte 0 each sample, the position moved on.
        base += stretches[i].constant;
        playing.regs[i].at += span * playing.regs[i].step;
      }
    }
    switch (count) {
      case 0:
        for (uint32_t i = 0; i < span; ++i) out[i] = Output<kKind, Out>(base);
        break;
      case 1:
        MixFetching<1, kKind>(out, span, fetching, steps, base);
        break;
      case 2:
        MixFetching<2, kKind>(out, span, fetching, steps, base);
        break;
      case 3:
        MixFetching<3, kKind>(out, span, fetching, steps, base);
        break;
      default:
        if (base == 0x200)
          MixFetching<4, kKind, Out, 0x200>(out, span, fetching, steps, base);
        else
          MixFetching<4, kKind>(out, span, fetching, steps, base);
        break;
    }
    out += span;
    n -= span;
  }
}

// The VolumeTable's row 0 when every entry is 0 (as BuildVolumeTable makes
// it): a channel on that row adds nothing. Otherwise null.
const int8_t* SilentRow() {
  const int8_t* row = reinterpret_cast<const int8_t*>(DataBytes(kVolumeTableOffset));
  for (int s = 0; s < 256; ++s)
    if (row[s] != 0) return nullptr;
  return row;
}

template <OutputKind kKind, typename Out>
void Render(Out* out, uint64_t count) {
  if (count == 0) return;
  // The DACs and the speaker send the mix of the run before: the first value
  // is the last call's last mix, and the mixes land one place further on.
  if constexpr (kKind != OutputKind::SoundBlaster) *out++ = Output<kKind, Out>(State.lastMix);
  const int8_t* silentRow = SilentRow();
  // All samples but the last, which MixAndTick mixes to leave State.lastMix.
  uint64_t left = count - 1;
  while (left > 0) {
    // The stretch ends with the sample whose tick phase carries, if one
    // comes: the tick then follows that sample's mix, as in the handler.
    uint32_t run = left < (1u << 30) ? uint32_t(left) : (1u << 30);
    bool tick = false;
    if (TickIncrement != 0) {
      uint32_t untilCarry = (0x10000u - State.tickAccumulator + TickIncrement - 1) / TickIncrement;
      if (untilCarry <= run) run = untilCarry, tick = true;
    }
    PlayingChannels playing{};
    playing.Load();
    MixBetweenTicks<kKind>(out, run, playing, silentRow);
    playing.Store();
    State.tickAccumulator = uint16_t(State.tickAccumulator + run * TickIncrement);
    if (tick) ProcessTick();
    out += run;
    left -= run;
  }
  MixAndTick();
  if constexpr (kKind == OutputKind::SoundBlaster) *out = Output<kKind, Out>(State.lastMix);
}

}  // namespace

void RenderDeviceValues(uint16_t* values, uint64_t count) {
  if (!(State.playerFlags & kRunning)) return;
  pc::DisableInterrupts();
  switch (State.outputKind) {
    case OutputKind::SoundBlaster:
      Render<OutputKind::SoundBlaster>(values, count);
      break;
    case OutputKind::Speaker:
      Render<OutputKind::Speaker>(values, count);
      break;
    case OutputKind::Dac8:
      Render<OutputKind::Dac8>(values, count);
      break;
    case OutputKind::Dac10:
      Render<OutputKind::Dac10>(values, count);
      break;
  }
  pc::EnableInterrupts();
}

bool RenderDeviceBytes(uint8_t* bytes, uint64_t count) {
  if (State.outputKind != OutputKind::SoundBlaster && State.outputKind != OutputKind::Dac8)
    return false;
  if (!(State.playerFlags & kRunning)) return true;
  pc::DisableInterrupts();
  if (State.outputKind == OutputKind::SoundBlaster)
    Render<OutputKind::SoundBlaster>(bytes, count);
  else
    Render<OutputKind::Dac8>(bytes, count);
  pc::EnableInterrupts();
  return true;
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
