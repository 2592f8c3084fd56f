// The player's lookup tables. Pitch, volume and tempo are all looked up while
// the music plays; the real arithmetic happens here, once, before it starts.
#include <cmath>

#include "platform/machine.h"
#include "player/player_internal.h"

namespace player {

// floor(255 x sin(pi x i / 32)): only the upper half wave, so the vibrato
// only ever lowers the pitch.
const uint8_t VibratoTable[32] = {0,   24,  49,  74,  97,  120, 141, 161, 180, 197, 212,
                                  224, 235, 244, 250, 253, 255, 253, 250, 244, 235, 224,
                                  212, 197, 180, 161, 141, 120, 97,  74,  49,  24};

// Which nibble of the arpeggio parameter each tick between rows adds, by
// tickCounter before the tick is counted: 0 high, 1 low, 2 none.
const uint8_t ArpeggioSelector[5] = {0, 1, 2, 0, 1};

namespace {
// Below 188 samples per second the largest tick increment no longer fits 16
// bits; such a rate is taken as 188, the slowest the tables can hold.
constexpr uint16_t kLowestRate = 188;
uint16_t UsableRate(uint16_t rate) { return rate < kLowestRate ? kLowestRate : rate; }

int32_t RoundHalfAway(double value) {
  if (value >= 2147483647.0) return 2147483647;
  if (value <= -2147483648.0) return -2147483647 - 1;
  return int32_t(std::lround(value));
}
}  // namespace

uint16_t TimerDivisorFor(uint16_t rate) {
  return uint16_t(pc::kTimerInputHz / UsableRate(rate) - 1);
}

void ComputeRateTables(uint16_t rate) {
  rate = UsableRate(rate);
  for (int k = 0; k < kTempoEntries; ++k)
    SetDataWord(uint16_t(kTickRateTableOffset + 2 * k), TickRateEntry(k, rate));
  State.timerDivisor = TimerDivisorFor(rate);
}

void FillNotePointerTable() {
  for (int k = 0; k < kNotePointers; ++k)
    SetDataWord(uint16_t(kNotePointerTableOffset + 2 * k),
                uint16_t(kStepTableOffset + kStepEntryBytes * PeriodTable[k]));
}

void BuildStepTable(uint16_t tableOffset, uint16_t rate, uint16_t baseRate) {
  // The table builders write into PlayerData; before the player is set up
  // there is none, and segment 0 holds the interrupt vectors.
  if (State.dataSegment == 0) return;
  // The table stays inside PlayerData whatever offset it is given.
  if (uint32_t(tableOffset) + kStepEntryBytes * kStepEntries > kPlayerDataBytes) return;
  const double k_scale = (32768.0 / UsableRate(rate)) * baseRate;
  SetDataWord(tableOffset, 0);
  SetDataWord(uint16_t(tableOffset + 2), 0);
  int k = 36;
  // The note search starts at the first zero after the periods.
  uint16_t threshold = PeriodTable[kNotes];
  for (int p = 1; p < kStepEntries; ++p) {
    // t is a note number on a semitone scale: about 1 at period 856.
    double t = std::log(p * 0.00117013328855) * (-17.3167052225) + 1.0;
    double v = std::exp(t / 12.0 * 0.6931471806) * k_scale;
    int32_t s = RoundHalfAway(v);
    if (p > threshold) {
      if (k > 0) --k;
      threshold = PeriodTable[k];
    }
    uint16_t entry = uint16_t(tableOffset + kStepEntryBytes * p);
    SetDataWord(uint16_t(entry + kStepEntryFraction), uint16_t(s & 0xFFFF));
    SetDataByte(uint16_t(entry + kStepEntryInteger), uint8_t((s >> 16) & 0xFF));
    SetDataByte(uint16_t(entry + kStepEntryNote), uint8_t(k));
  }
}

void BuildVolumeTable() {
  if (State.dataSegment == 0) return;
  uint8_t* table = DataBytes(kVolumeTableOffset);
  // v x x / 64 rounded to the nearest whole number, halves away from zero,
  // for the bytes 0..127 (x = s) and 128..255 (x = s - 256) apart: each half
  // is then one shift of a dividend that is not negative, without branches.
  for (int v = 0; v < kVolumeRows; ++v) {
    uint8_t* row = table + 256 * v;
    for (int s = 0; s < 128; ++s) {
      const int w = int(unsigned(v * s + 32) >> 6);
      row[s] = uint8_t(w > 127 ? 127 : w);
    }
    for (int s = 128; s < 256; ++s) {
      const int w = -int(unsigned(32 - v * (s - 256)) >> 6);
      row[s] = uint8_t(w < -128 ? -128 : w);
    }
  }
}

}  // namespace player
