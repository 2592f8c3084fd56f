// The composer's three parts and what passes between them: the score
// parser reads a score into samples, patterns and the order; the synthesizer
// makes each sample's bytes from its settings; the module writer lays the
// result out as a module file.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/pack/compose.h"

namespace pack::compose {

struct Cell {
  int note = -1;  // note index, -1 none
  int sample = 0;
  int effect = 0;
  int parameter = 0;
};

struct SampleData {
  std::vector<int8_t> bytes;
  int loop_start = 0, loop_length = 0;  // bytes; length 0 = no loop
  int volume = 0;
  std::string name;
};

// A sample's key=value settings; the synthesizer takes the ones it knows
// and the first fault it meets stays in `error`.
class Settings {
 public:
  std::map<std::string, std::string> values;
  std::string error;
  // The value of `key`, or `fallback` when the score does not set it.
  double Number(const std::string& key, double fallback);
  // A whole number from `lowest` to `highest`; anything else is a fault.
  int Whole(const std::string& key, int fallback, int lowest, int highest);
  std::string Text(const std::string& key, const std::string& fallback);
  // Keeps the first fault: the one the score's writer meets first.
  void Fail(const std::string& why);
  // A key no one asked for, or "".
  std::string Unused() const;

 private:
  std::vector<std::string> used_;
};

// Makes sample `number` from its settings; false with the reason otherwise.
bool Synthesize(int number, const std::string& name, Settings& s, SampleData* sample,
                std::string* error);

// A score as read: samples by number, patterns of 64 rows x 4 channels (row
// r, channel c at 4 r + c) in the order they were defined, and the song's
// positions as pattern indices.
struct Score {
  std::string title;
  std::map<int, SampleData> samples;
  std::vector<std::vector<Cell>> patterns;
  std::vector<int> order;
};

// Reads and checks a score; on a fault, false with "line N: ..." or the
// reason in `error`.
bool ParseScore(const std::string& text, Score* score, std::string* error);

// The module file of a checked score.
void WriteModule(const Score& score, ComposedModule* module);

}  // namespace pack::compose
