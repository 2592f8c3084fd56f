// The module file as this player reads it, in one place for the player and
// the tools that write or inspect modules: the two header layouts and the tag
// test that picks one, sample headers, pattern cells, the player's limits,
// and the constant period and tempo tables.
//
// Module file: a 20-byte title, 31 (or 15) sample headers of 30 bytes, the
// song length, a restart byte, 128 order entries, (in the 31-sample layout)
// a four-byte tag, then the patterns (64 rows of four 4-byte cells), then
// every sample's data in sample order. Words are big-endian; sample lengths
// and loop values are counted in words in the file and in bytes here.
// A sample of volume 0 with data is loaded like any other (only silent), so
// every later sample is read from the right place.
#pragma once

#include <cstdint>

namespace player {

// The first bytes of a file, read whole whatever the layout: for a 15-sample
// module its bytes from 600 on are already pattern data.
inline constexpr uint16_t kModuleHeaderBytes = 1084;
inline constexpr uint16_t kTitleBytes = 20;
inline constexpr uint16_t kTagOffset = 1080;
inline constexpr int kOrderEntries = 128;
inline constexpr int kMostSamples = 31;

struct ModuleLayout {
  uint8_t sampleCount;
  uint16_t songLengthOffset;   // the order table starts two bytes later
  uint16_t patternDataOffset;  // the first pattern; the sample data follows the patterns
  constexpr uint16_t OrderTableOffset() const { return uint16_t(songLengthOffset + 2); }
};
inline constexpr ModuleLayout kLayout31{31, 950, 1084};
inline constexpr ModuleLayout kLayout15{15, 470, 600};
// Each layout: the sample headers right after the title, the song length
// and restart byte after them, then the order table, then (31 samples) the
// tag, then the patterns; the header read whole covers the longer one.
static_assert(kLayout31.songLengthOffset == kTitleBytes + 30 * kLayout31.sampleCount);
static_assert(kLayout15.songLengthOffset == kTitleBytes + 30 * kLayout15.sampleCount);
static_assert(kLayout31.OrderTableOffset() + kOrderEntries == kTagOffset);
static_assert(kTagOffset + 4 == kLayout31.patternDataOffset);
static_assert(kLayout15.OrderTableOffset() + kOrderEntries == kLayout15.patternDataOffset);
static_assert(kLayout31.patternDataOffset == kModuleHeaderBytes);
static_assert(kLayout31.sampleCount == kMostSamples);

// The tag test: the little-endian words at 1080 and 1082 added in 16 bits
// give the sum of "M.K." for a 31-sample module; every other tag (and any tag
// bytes with the same sum) decides by that sum alone.
inline constexpr uint16_t kLongTagSum = 0x5C98;
constexpr bool HasLongTag(const uint8_t* header) {
  return uint16_t((header[kTagOffset] | header[kTagOffset + 1] << 8) +
                  (header[kTagOffset + 2] | header[kTagOffset + 3] << 8)) == kLongTagSum;
}
constexpr const ModuleLayout& LayoutOf(const uint8_t* header) {
  return HasLongTag(header) ? kLayout31 : kLayout15;
}

// Sample headers: sample k (1..31) at 20 + 30 (k - 1).
inline constexpr uint16_t kSampleHeaderBytes = 30;
inline constexpr uint16_t kSampleNameBytes = 22;
inline constexpr uint16_t kSampleLengthField = 22;        // words
inline constexpr uint16_t kSampleVolumeField = 25;        // 0..64
inline constexpr uint16_t kSampleRepeatOffsetField = 26;  // words; 0: the sample does not loop
inline constexpr uint16_t kSampleRepeatLengthField = 28;  // words
inline constexpr uint8_t kLoudestVolume = 64;
constexpr uint16_t SampleHeaderOffset(int sample) {
  return uint16_t(kTitleBytes + kSampleHeaderBytes * (sample - 1));
}
// The fields lie in the header in this order, and the last header ends where
// the song length starts.
static_assert(kSampleLengthField >= kSampleNameBytes &&
              kSampleVolumeField < kSampleRepeatOffsetField);
static_assert(kSampleRepeatLengthField + 2 == kSampleHeaderBytes);
static_assert(SampleHeaderOffset(kMostSamples + 1) == kLayout31.songLengthOffset);

constexpr uint16_t BigEndianWord(const uint8_t* bytes) {
  return uint16_t(bytes[0] << 8 | bytes[1]);
}
constexpr void PutBigEndianWord(uint8_t* bytes, uint16_t value) {
  bytes[0] = uint8_t(value >> 8);
  bytes[1] = uint8_t(value);
}

// A sample header's numbers in bytes, as twice the file's words (17 bits).
struct SampleHeader {
  uint32_t lengthBytes;
  uint8_t volume;
  uint32_t repeatOffsetBytes;
  uint32_t repeatLengthBytes;
};
constexpr SampleHeader ReadSampleHeader(const uint8_t* header, int sample) {
  const uint8_t* at = header + SampleHeaderOffset(sample);
  return {2u * BigEndianWord(at + kSampleLengthField), at[kSampleVolumeField],
          2u * BigEndianWord(at + kSampleRepeatOffsetField),
          2u * BigEndianWord(at + kSampleRepeatLengthField)};
}

// Patterns: 64 rows of one 4-byte cell per channel.
inline constexpr int kPatternRows = 64;
inline constexpr int kModuleChannels = 4;
inline constexpr uint16_t kCellBytes = 4;
inline constexpr uint16_t kRowBytes = kCellBytes * kModuleChannels;
inline constexpr uint16_t kPatternBytes = kRowBytes * kPatternRows;

// A cell: the sample number's bit 4 and the period's bits 8-9 in byte 0, the
// period's low byte in byte 1, the sample's low bits and the effect in byte 2,
// the parameter in byte 3.
struct PatternCell {
  uint16_t period = 0;  // 0..1023, 0: no note
  uint8_t sample = 0;   // 0..31, 0: none
  uint8_t effect = 0;   // 0..15
  uint8_t parameter = 0;
};
constexpr PatternCell ReadCell(const uint8_t* cell) {
  return {uint16_t((cell[0] & 3) << 8 | cell[1]), uint8_t((cell[0] & 0x10) | (cell[2] >> 4)),
          uint8_t(cell[2] & 15), cell[3]};
}
constexpr void WriteCell(uint8_t* cell, const PatternCell& value) {
  cell[0] = uint8_t((value.sample & 0x10) | ((value.period >> 8) & 3));
  cell[1] = uint8_t(value.period);
  cell[2] = uint8_t((value.sample & 15) << 4 | (value.effect & 15));
  cell[3] = value.parameter;
}

// The order table's two pattern counts, both the highest pattern number plus
// 1: over all 128 entries (the patterns stored in the file, which place the
// sample data) and over the played positions (the patterns loaded).
struct ModuleShape {
  const ModuleLayout* layout;
  uint8_t songLength;  // as the file has it; play never goes past the table
  uint16_t storedPatterns;
  uint16_t playedPatterns;
  uint32_t sampleDataStart;  // file offset of sample 1's data
};
constexpr ModuleShape ShapeOf(const uint8_t* header) {
  const ModuleLayout& layout = LayoutOf(header);
  const uint8_t length = header[layout.songLengthOffset];
  const uint8_t* orders = header + layout.OrderTableOffset();
  unsigned stored = 0, played = 0;
  for (int position = 0; position < kOrderEntries; ++position) {
    if (orders[position] > stored) stored = orders[position];
    if (position < length && orders[position] > played) played = orders[position];
  }
  return {&layout, length, uint16_t(stored + 1), uint16_t(played + 1),
          uint32_t(layout.patternDataOffset) + (stored + 1) * uint32_t(kPatternBytes)};
}

// The player's limits. The pattern block and a sample block are one 16-bit
// sized block each, and the file offset of the first sample read is 16 bits
// wide with 0xFFFF meaning "read on": at most 63 patterns loaded, sample data
// starting at or below 65534, and 65535 bytes kept of a longer sample.
inline constexpr uint16_t kMostLoadedPatterns = 63;
inline constexpr uint32_t kLastSampleDataStart = 65534;
inline constexpr uint32_t kLongestSample = 65535;
// Patterns a file can store before its sample data starts too late: 62 in
// the 31-sample layout, 63 in the 15-sample one.
constexpr int MostStoredPatterns(const ModuleLayout& layout) {
  return int((kLastSampleDataStart - layout.patternDataOffset) / kPatternBytes);
}

enum class ModuleFit { Fits, TooManyPatterns, SampleDataTooFar };
constexpr ModuleFit FitOf(const ModuleShape& shape) {
  if (shape.playedPatterns > kMostLoadedPatterns) return ModuleFit::TooManyPatterns;
  if (shape.sampleDataStart > kLastSampleDataStart) return ModuleFit::SampleDataTooFar;
  return ModuleFit::Fits;
}

// Note periods C-1 to B-3: a note's index here is its note index; four zeros
// follow, the periods of the arpeggio's notes past B-3.
inline constexpr int kNotes = 36;
inline constexpr int kPeriodTableEntries = 40;
inline constexpr uint16_t PeriodTable[kPeriodTableEntries] = {
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,  //
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,  //
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113,  //
    0,   0,   0,   0};

// 16 times a tick rate in ticks per second, by tempo entry (effect F's
// parameter AND 15); entry 6 until a module chooses another, six ticks a row.
inline constexpr int kTempoEntries = 16;
inline constexpr uint16_t TempoTable[kTempoEntries] = {3000, 2400, 1800, 1500, 1128, 1008, 798, 600,
                                                       336,  222,  150,  96,   66,   42,   30,  18};
inline constexpr int kStartTempo = 6;
inline constexpr int kTicksPerRow = 6;
// TickRateTable entry `tempo` at `rate`: what the mixer adds to its 16-bit
// tick accumulator each output sample, a tick on every carry. `rate` is at
// least 188, so the largest entry fits.
constexpr uint16_t TickRateEntry(int tempo, uint16_t rate) {
  return uint16_t(uint32_t(TempoTable[tempo]) * 4096 / rate);
}

}  // namespace player
