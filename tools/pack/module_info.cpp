/*
 * Reads a module file the way the player reads it and reports what it holds and how long its song
 * plays. InspectModule copies the header into a zero-padded buffer, lets ShapeOf choose the layout
 * and counts, and totals the sample headers into the size the file should have. A song length out
 * of range, more stored patterns than the player reaches, or a file that ends inside its played
 * patterns returns early with ok false. Otherwise it walks the order table from position 0 until
 * it wraps, applying effects B, D and F, and counts rows, seconds and third-channel lamp posts.
 */
#include "tools/pack/module_info.h"

#include <algorithm>

#include "player/module_format.h"

namespace pack {
namespace {

using namespace player;

// The interrupt's real rate at 12000 samples per second (divisor 98).
constexpr uint16_t kRate = 12000;
// About 12175.3 interrupts a second; each row's time is divided by it.
constexpr double kInterruptHz = 1193181.0 / 98;

}  // namespace

ModuleInfo InspectModule(const std::vector<uint8_t>& file) {
  ModuleInfo info;
  info.file_bytes = uint32_t(file.size());
  // The threshold is the 15-slot layout's pattern offset; a longer file that is still shorter than
  // kModuleHeaderBytes passes here and is zero-padded below.
  if (file.size() < kLayout15.patternDataOffset) {
    info.error = "only " + std::to_string(file.size()) + " bytes; a module header alone is " +
                 std::to_string(kLayout15.patternDataOffset) + " or " +
                 std::to_string(kModuleHeaderBytes);
    return info;
  }
  // The header as the player reads it: bytes past the end of a short file are 0.
  uint8_t header[kModuleHeaderBytes] = {};
  std::copy_n(file.begin(), std::min<size_t>(file.size(), kModuleHeaderBytes), header);
  const ModuleShape shape = ShapeOf(header);
  const ModuleLayout& layout = *shape.layout;
  info.sample_slots = layout.sampleCount;
  info.song_length = shape.songLength;
  info.stored_patterns = shape.storedPatterns;
  info.played_patterns = shape.playedPatterns;
  uint32_t sample_bytes = 0;
  // Indexed by sample number; entry 0 and unused slots stay 0.
  int volumes[kMostSamples + 1] = {};
  for (int n = 1; n <= info.sample_slots; ++n) {
    const SampleHeader sample = ReadSampleHeader(header, n);
    volumes[n] = sample.volume;
    if (sample.volume > kLoudestVolume) {
      info.warnings.push_back("sample " + std::to_string(n) + " has volume " +
                              std::to_string(sample.volume) + ", above " +
                              std::to_string(kLoudestVolume));
    }
    if (sample.lengthBytes > 0) ++info.samples_with_data;
    // Only a loop with a nonzero offset is checked: length 1000, offset 800 and repeat 300 end at
    // 1100, so it warns.
    if (sample.repeatOffsetBytes > 0 &&
        sample.repeatOffsetBytes + sample.repeatLengthBytes > sample.lengthBytes) {
      info.warnings.push_back("sample " + std::to_string(n) + "'s loop ends past its data");
    }
    sample_bytes += sample.lengthBytes;
  }
  info.expected_bytes = shape.sampleDataStart + sample_bytes;
  if (info.song_length == 0 || info.song_length > kOrderEntries) {
    info.error = "song length " + std::to_string(info.song_length) + " (a song has 1 to " +
                 std::to_string(kOrderEntries) + " positions)";
    return info;
  }
  if (FitOf(shape) != ModuleFit::Fits) {
    info.error = std::to_string(info.stored_patterns) + " patterns stored; the player reaches " +
                 std::to_string(MostStoredPatterns(layout));
    return info;
  }
  const size_t patterns_at = layout.patternDataOffset;
  // Only the patterns the played positions use must be whole.
  if (file.size() < patterns_at + size_t(kPatternBytes) * info.played_patterns) {
    info.error = "the file ends inside its patterns";
    return info;
  }
  if (file.size() < info.expected_bytes) {
    info.warnings.push_back("the file is " + std::to_string(info.expected_bytes - file.size()) +
                            " bytes shorter than its header says; the last samples play silence");
  }

  // Follow the song from position 0 until play returns to position 0.
  int tempo = kStartTempo;
  double seconds = 0;
  int rows = 0;
  int position = 0;
  do {
    const size_t pattern_at =
        patterns_at + size_t(kPatternBytes) * header[layout.OrderTableOffset() + position];
    // row is the next row to read and B can move it; counted is the rows played at this position,
    // so a position lasts at most kPatternRows rows however B jumps.
    int row = 0, counted = 0;
    bool next_position = false;
    while (!next_position) {
      // Rows past the pattern's end come from the next stored pattern.
      const size_t row_at = pattern_at + size_t(kRowBytes) * row;
      ++row;
      ++rows;
      // A row past the file's end reads no cells but is still counted and timed.
      for (int c = 0; c < kModuleChannels && row_at + kRowBytes <= file.size(); ++c) {
        const PatternCell cell = ReadCell(&file[row_at + kCellBytes * c]);
        const int effect = cell.effect, parameter = cell.parameter;
        const int period = cell.period, sample = cell.sample;
        if (c == 2) {  // what the drive lamp sees
          int posted = 0;
          if (period != 0 && sample != 0) posted = volumes[sample];
          // C's parameter replaces the header volume: a sample of volume 50 counts, the same note
          // with C 20 does not.
          if (effect == 0xC) posted = parameter;
          if (posted >= 48) ++info.lamp_posts;
        }
        // Effects apply in channel order: B sets the next row (0..63 from this pattern's start), D
        // ends the position after this row, F keeps the low four bits, so F 23 gives tempo 3.
        if (effect == 0xB) row = parameter & 0x3F;
        if (effect == 0xD) next_position = true;
        if (effect == 0xF) tempo = parameter & 15;
      }
      // A row lasts six ticks at the tempo in force once it has been read.
      seconds += kTicksPerRow * 65536.0 / TickRateEntry(tempo, kRate) / kInterruptHz;
      if (++counted >= kPatternRows) next_position = true;
      if (rows > kOrderEntries * kPatternRows * 2) break;  // cannot happen; a guard all the same
    }
    // After the last position play wraps to 0, which ends the walk, so each position is played
    // once.
    position = position + 1 >= info.song_length ? 0 : position + 1;
  } while (position != 0);
  info.rows_per_loop = rows;
  info.seconds_per_loop = seconds;
  info.ok = true;
  return info;
}

}  // namespace pack
