// The sequencer: ticks, rows, the sixteen effects, the per-tick routines and
// the song position. Runs inside the timer interrupt with interrupts off.
#include <cstring>

#include "player/player_internal.h"

namespace player {

namespace {

constexpr uint16_t kMaxPeriod = 1023;
static_assert(kMaxPeriod < kStepEntries, "every period has its StepEntry");

uint16_t StepEntryOffset(uint16_t period) {
  return uint16_t(kStepTableOffset + kStepEntryBytes * period);
}

// Sets a channel's step from the StepTable entry of a period (0..1023).
void SetStepForPeriod(int channel, uint16_t period) {
  if (period > kMaxPeriod) period = kMaxPeriod;
  SetMixerStep(Mixer[channel], StepEntryOffset(period));
}

uint16_t ChannelPeriod(int channel) { return uint16_t(ChannelWord(channel, kPeriodX4) >> 2); }

void SetVolumeAndPost(int channel, uint8_t volume) {
  SetMixerVolume(Mixer[channel], volume);
  SetChannelByte(channel, kVolumeMailbox, volume);
}

void StartSample(int channel, uint8_t sample) {
  MixerChannel& mixer = Mixer[channel];
  uint16_t segment = DataWord(uint16_t(kSampleSegmentsOffset + 2 * sample));
  SetChannelWord(channel, kPosition, 0);
  SetChannelWord(channel, kSampleSegment, segment);
  SetChannelWord(channel, kLoopStart, DataWord(uint16_t(kSampleLoopStartsOffset + 2 * sample)));
  SetVolumeAndPost(channel, DataByte(uint16_t(kSampleVolumesOffset + 2 * sample)));
  SetChannelWord(channel, kPositionFraction, 0xFFFF);
  // The mixer reads only the bytes the loader put into the sample's block.
  uint32_t length = State.sampleLengths[sample];
  if (uint32_t(segment) * 16 + length > pc::kMemoryBytes) length = 0;
  SetMixerBounds(mixer, DataWord(uint16_t(kSampleEndsOffset + 2 * sample)), length);
  mixer.sampleBytes = &pc::Memory[pc::Linear(segment, 0)];
  mixer.enabled = true;
}

void RowEffect(int channel, uint8_t effect, uint8_t parameter) {
  MixerChannel& mixer = Mixer[channel];
  switch (effect) {
    case 0x0:
      if (parameter != 0) SetChannelWord(channel, kTickEffect, Arpeggio);
      break;
    case 0x1:
      if (parameter != 0) SetChannelWord(channel, kTickEffect, SlideUp);
      break;
    case 0x2:
      if (parameter != 0) SetChannelWord(channel, kTickEffect, SlideDown);
      break;
    case 0x3:
      // The slide value starts at the channel's own period and nothing moves
      // that period during the row, so the note does not glide.
      SetChannelWord(channel, kEffectMemory, ChannelWord(channel, kPeriodX4));
      SetChannelWord(channel, kTickEffect, TonePortamento);
      break;
    case 0x4:
      SetChannelWord(channel, kTickEffect, Vibrato);
      SetChannelByte(channel, kEffectMemory, 0);
      break;
    case 0xA: {
      // Whole numbers: sliding up gives at most 64 from any volume.
      int volume = mixer.volume;
      uint8_t up = parameter >> 4, down = parameter & 15;
      if (up != 0)
        volume = volume + up > 64 ? 64 : volume + up;
      else
        volume = volume - down < 0 ? 0 : volume - down;
      SetVolumeAndPost(channel, uint8_t(volume));
      break;
    }
    case 0xB:
      // rowCounter stays: the pattern still ends after 64 counted rows.
      State.rowPointer = uint16_t(State.patternStart + kRowBytes * (parameter & 0x3F));
      break;
    case 0xC:
      SetVolumeAndPost(channel, parameter);
      break;
    case 0xD:
      NextOrderPosition(255);  // the count at the end of the row makes it 0
      break;
    case 0xF:
      TickIncrement = DataWord(uint16_t(kTickRateTableOffset + 2 * (parameter & 15)));
      break;
    default:  // 5, 6, 7, 8, 9, E: nothing
      break;
  }
}

void TickRoutine(int channel, uint8_t tickBefore) {
  MixerChannel& mixer = Mixer[channel];
  uint8_t parameter = mixer.effectParameter;
  switch (ChannelWord(channel, kTickEffect)) {
    case Arpeggio: {
      uint8_t offset = 0;
      switch (ArpeggioSelector[tickBefore < 5 ? tickBefore : 2]) {
        case 0:
          offset = parameter >> 4;
          break;
        case 1:
          offset = parameter & 15;
          break;
        default:
          break;
      }
      unsigned note = ChannelByte(channel, kNoteIndex) + offset;
      if (note >= kNotePointers) note = kNotePointers - 1;
      uint16_t entry = DataWord(uint16_t(kNotePointerTableOffset + 2 * note));
      // The pointer names a StepEntry; one that does not is read as entry 0.
      const uint16_t inTable = uint16_t(entry - kStepTableOffset);
      if (inTable >= kStepEntryBytes * kStepEntries || inTable % kStepEntryBytes != 0)
        entry = kStepTableOffset;
      SetMixerStep(mixer, entry);
      break;
    }
    case SlideUp: {
      int period = ChannelPeriod(channel) - parameter;
      if (period < 0) period = 0;
      SetChannelWord(channel, kPeriodX4, uint16_t(4 * period));
      SetStepForPeriod(channel, uint16_t(period));
      break;
    }
    case SlideDown: {
      int period = ChannelPeriod(channel) + parameter;
      if (period > kMaxPeriod) period = kMaxPeriod;
      SetChannelWord(channel, kPeriodX4, uint16_t(4 * period));
      SetStepForPeriod(channel, uint16_t(period));
      break;
    }
    case TonePortamento: {
      int slide = ChannelWord(channel, kEffectMemory) >> 2;
      int target = ChannelPeriod(channel);
      if (slide != target) {
        if (slide < target)
          slide = slide + parameter > target ? target : slide + parameter;
        else
          slide = slide - parameter < target ? target : slide - parameter;
        SetChannelWord(channel, kEffectMemory, uint16_t(4 * slide));
      }
      SetStepForPeriod(channel, uint16_t(slide));
      break;
    }
    case Vibrato: {
      uint8_t depth = parameter & 15, speed = parameter >> 4;
      uint8_t q = ChannelByte(channel, kEffectMemory) & 31;
      uint16_t offset = uint16_t(uint8_t(4 * depth) * VibratoTable[q]);  // periodX4 units
      SetChannelByte(channel, kEffectMemory, uint8_t((q + speed) & 31));
      uint16_t periodX4 = uint16_t(ChannelWord(channel, kPeriodX4) + offset);
      if (periodX4 > 4 * kMaxPeriod) periodX4 = 4 * kMaxPeriod;
      SetStepForPeriod(channel, uint16_t(periodX4 >> 2));
      break;
    }
    default:  // None
      break;
  }
}

}  // namespace

void ProcessTick() {
  if (State.tickCounter < 5) {
    uint8_t tickBefore = State.tickCounter++;
    for (int channel = 0; channel < kChannels; ++channel) TickRoutine(channel, tickBefore);
    return;
  }
  ProcessRow();
}

void ProcessRow() {
  // The cells are read from this copy: an effect that moves the row pointer
  // acts at once, but the rest of this row is still the row being processed.
  uint8_t row[kRowBytes] = {};
  // A row past the end of the pattern block reads as an empty row.
  if (uint32_t(State.rowPointer) + kRowBytes <= State.patternBlockBytes)
    pc::CopyOut(row, State.patternSegment, State.rowPointer, kRowBytes);
  State.rowPointer = uint16_t(State.rowPointer + kRowBytes);
  State.tickCounter = 0;

  for (int channel = 0; channel < kChannels; ++channel) {
    const PatternCell cell = ReadCell(row + kCellBytes * channel);
    const uint16_t period = cell.period;
    const uint8_t sample = cell.sample, effect = cell.effect, parameter = cell.parameter;
    SetChannelWord(channel, kTickEffect, None);
    Mixer[channel].effectParameter = parameter;
    if (period != 0) {
      uint16_t entry = StepEntryOffset(period);
      SetMixerStep(Mixer[channel], entry);
      SetChannelWord(channel, kPeriodX4, uint16_t(4 * period));
      SetChannelByte(channel, kNoteIndex, DataByte(uint16_t(entry + kStepEntryNote)));
      if (sample != 0) StartSample(channel, sample);
    }
    RowEffect(channel, effect, parameter);
  }

  if (++State.rowCounter >= kPatternRows) NextOrderPosition(0);
}

void NextOrderPosition(uint8_t rowCounterValue) {
  State.rowCounter = rowCounterValue;
  State.orderPosition = uint8_t(State.orderPosition + 1);
  // A song length of 0 keeps play at position 0.
  if (State.orderPosition >= State.songLength) State.orderPosition = 0;
  uint8_t position = State.orderPosition < kOrderEntries ? State.orderPosition : 0;
  State.patternStart = State.rowPointer =
      uint16_t(kPatternBytes * DataByte(uint16_t(kOrderTableOffset + position)));
}

void ResetSong() {
  for (int channel = 0; channel < kChannels; ++channel) {
    MixerChannel& mixer = Mixer[channel];
    mixer.step = 0;
    mixer.enabled = false;
    SetChannelWord(channel, kPositionFraction, 0xFFFF);
    SetMixerVolume(mixer, 0);
    SetChannelByte(channel, kVolumeMailbox, 0);
    SetChannelWord(channel, kTickEffect, None);
    SetChannelWord(channel, kPosition, 0);
  }
  State.tickAccumulator = 0xFFFF;
  TickIncrement = DataWord(uint16_t(kTickRateTableOffset + 2 * kStartTempo));
  State.lastMix = 0x200;
  State.tickCounter = 5;
  State.orderPosition = 255;
  NextOrderPosition(0);
  FillNotePointerTable();
}

}  // namespace player
