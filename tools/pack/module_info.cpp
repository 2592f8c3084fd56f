#include "tools/pack/module_info.h"

#include <algorithm>

namespace pack {
namespace {

// Tick rates, sixteen times ticks per second, and what the mixer adds a
// sample for each at 12000 samples per second.
constexpr uint16_t kTempoTable[16] = {3000, 2400, 1800, 1500, 1128, 1008, 798, 600,
                                      336,  222,  150,  96,   66,   42,   30,  18};
constexpr double kInterruptHz = 1193181.0 / 98;

uint16_t Word(const std::vector<uint8_t>& f, size_t at) {
  return uint16_t((f[at] << 8) | f[at + 1]);
}

}  // namespace

ModuleInfo InspectModule(const std::vector<uint8_t>& file) {
  ModuleInfo info;
  info.file_bytes = uint32_t(file.size());
  if (file.size() < 600) {
    info.error =
        "only " + std::to_string(file.size()) + " bytes; a module header alone is 600 or 1084";
    return info;
  }
  const bool long_format =
      file.size() >= 1084 &&
      uint16_t((file[1080] | file[1081] << 8) + (file[1082] | file[1083] << 8)) == 0x5C98;
  info.sample_slots = long_format ? 31 : 15;
  const size_t length_at = long_format ? 950 : 470;
  const size_t patterns_at = long_format ? 1084 : 600;
  info.song_length = file[length_at];
  int highest_all = 0, highest_played = 0;
  for (int k = 0; k < 128; ++k) {
    const int p = file[length_at + 2 + k];
    highest_all = std::max(highest_all, p);
    if (k < info.song_length) highest_played = std::max(highest_played, p);
  }
  info.stored_patterns = highest_all + 1;
  info.played_patterns = highest_played + 1;
  uint32_t sample_bytes = 0;
  int volumes[32] = {};
  for (int n = 1; n <= info.sample_slots; ++n) {
    const size_t at = 20 + 30 * (n - 1);
    const uint32_t length = 2u * Word(file, at + 22);
    const int volume = file[at + 25];
    volumes[n] = volume;
    if (volume > 64) {
      info.warnings.push_back("sample " + std::to_string(n) + " has volume " +
                              std::to_string(volume) + ", above 64");
    }
    if (volume == 0 && length > 0) {
      info.warnings.push_back("sample " + std::to_string(n) +
                              " has data but volume 0: the player does not read it, and the "
                              "samples after it load from the wrong place");
    }
    if (volume > 0 && length > 0) ++info.samples_with_data;
    const uint32_t repeat = 2u * Word(file, at + 26), repeat_length = 2u * Word(file, at + 28);
    if (repeat > 0 && repeat + repeat_length > length) {
      info.warnings.push_back("sample " + std::to_string(n) + "'s loop ends past its data");
    }
    sample_bytes += length;
  }
  info.expected_bytes = uint32_t(patterns_at + 1024u * info.stored_patterns + sample_bytes);
  if (info.song_length == 0 || info.song_length > 128) {
    info.error =
        "song length " + std::to_string(info.song_length) + " (a song has 1 to 128 positions)";
    return info;
  }
  if (info.stored_patterns > 62 + (long_format ? 0 : 1)) {
    info.error = std::to_string(info.stored_patterns) + " patterns stored; the player reaches " +
                 (long_format ? "62" : "63");
    return info;
  }
  if (file.size() < patterns_at + 1024u * info.played_patterns) {
    info.error = "the file ends inside its patterns";
    return info;
  }
  if (file.size() < info.expected_bytes) {
    info.warnings.push_back("the file is " + std::to_string(info.expected_bytes - file.size()) +
                            " bytes shorter than its header says; the last samples play silence");
  }

  // Follow the song from position 0 until play returns to position 0.
  int tempo = 6;
  double seconds = 0;
  int rows = 0;
  int position = 0;
  do {
    const size_t pattern_at = patterns_at + 1024u * file[length_at + 2 + position];
    int row = 0, counted = 0;
    bool next_position = false;
    while (!next_position) {
      // Rows past the pattern's end come from the next stored pattern.
      const size_t row_at = pattern_at + 16u * row;
      ++row;
      ++rows;
      for (int c = 0; c < 4 && row_at + 16 <= file.size(); ++c) {
        const uint8_t* cell = &file[row_at + 4 * c];
        const int effect = cell[2] & 15, parameter = cell[3];
        const int period = ((cell[0] & 3) << 8) | cell[1];
        const int sample = (cell[0] & 0x10) | (cell[2] >> 4);
        if (c == 2) {  // what the drive lamp sees
          int posted = 0;
          if (period != 0 && sample != 0) posted = volumes[sample];
          if (effect == 0xC) posted = parameter;
          if (posted >= 48) ++info.lamp_posts;
        }
        if (effect == 0xB) row = parameter & 0x3F;
        if (effect == 0xD) next_position = true;
        if (effect == 0xF) tempo = parameter & 15;
      }
      // A row lasts six ticks at the tempo in force once it has been read.
      seconds += 6.0 * 65536.0 / (kTempoTable[tempo] * 4096 / 12000) / kInterruptHz;
      if (++counted >= 64) next_position = true;
      if (rows > 128 * 64 * 2) break;  // cannot happen; a guard all the same
    }
    position = position + 1 >= info.song_length ? 0 : position + 1;
  } while (position != 0);
  info.rows_per_loop = rows;
  info.seconds_per_loop = seconds;
  info.ok = true;
  return info;
}

}  // namespace pack
