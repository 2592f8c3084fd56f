// What a module file holds as this player reads it, and how long its song
// plays before it loops.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pack {

struct ModuleInfo {
  bool ok = false;
  std::string error;
  int sample_slots = 0;         // 31 ("M.K." and every tag that sums like it) or 15
  int song_length = 0;          // order positions played
  int stored_patterns = 0;      // highest pattern number in the whole order table + 1
  int played_patterns = 0;      // highest pattern number in the played positions + 1
  int samples_with_data = 0;    // samples of length above 0 (silent ones are loaded too)
  uint32_t expected_bytes = 0;  // the file's size as the header describes it
  uint32_t file_bytes = 0;
  int rows_per_loop = 0;        // rows played from position 0 until the song wraps
  double seconds_per_loop = 0;  // at the interrupt's real rate (1193181 / 98 per second)
  int lamp_posts = 0;           // third-channel posts of volume 48 or more a loop
  std::vector<std::string> warnings;
};

// Reads the header and patterns and follows the song once through: rows of
// six ticks, effect B jumping within the pattern, D to the next position,
// F choosing a tempo entry.
ModuleInfo InspectModule(const std::vector<uint8_t>& file);

}  // namespace pack
