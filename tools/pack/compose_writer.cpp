// The composer's module writer, and the composer as the pack tool calls it.
#include <algorithm>
#include <cstdio>

#include "player/module_format.h"
#include "tools/pack/compose_parts.h"

namespace pack {

using namespace player;

// A note outside the period table gives period 0.
uint16_t NotePeriod(int note) { return note >= 0 && note < kNotes ? PeriodTable[note] : 0; }

namespace compose {

void WriteModule(const Score& score, ComposedModule* module) {
  const std::string& title = score.title;
  const std::map<int, SampleData>& samples = score.samples;
  const std::vector<std::vector<Cell>>& patterns = score.patterns;
  const std::vector<int>& order = score.order;
  std::vector<uint8_t>& out = module->bytes;
  // The header starts zero-filled, so the title's tail and absent samples' fields stay zero.
  out.assign(kModuleHeaderBytes, 0);
  for (size_t k = 0; k < kTitleBytes && k < title.size(); ++k) out[k] = uint8_t(title[k]);
  module->notes.clear();
  for (int n = 1; n <= kMostSamples; ++n) {
    uint8_t* at = &out[SampleHeaderOffset(n)];
    auto it = samples.find(n);
    if (it == samples.end()) continue;
    const SampleData& s = it->second;
    for (size_t k = 0; k < kSampleNameBytes && k < s.name.size(); ++k) at[k] = uint8_t(s.name[k]);
    // Rounded up to an even length and stored in words: 1001 bytes give 1002, written as 501.
    const int length = int(s.bytes.size() + 1) / 2 * 2;
    PutBigEndianWord(at + kSampleLengthField, uint16_t(length / 2));
    at[kSampleVolumeField] = uint8_t(s.volume);
    // Repeat fields are in words; a one-shot sample gets offset 0 and a one-word repeat length.
    PutBigEndianWord(at + kSampleRepeatOffsetField,
                     uint16_t(s.loop_length > 0 ? s.loop_start / 2 : 0));
    PutBigEndianWord(at + kSampleRepeatLengthField,
                     uint16_t(s.loop_length > 0 ? s.loop_length / 2 : 1));
    // The report line is cut to 159 characters by snprintf if the name is long.
    char note[160];
    std::snprintf(
        note, sizeof note, "sample %2d %-10s %5d bytes, volume %2d, %s", n, s.name.c_str(), length,
        s.volume,
        s.loop_length > 0
            ? ("loop " + std::to_string(s.loop_start) + "+" + std::to_string(s.loop_length)).c_str()
            : "one shot");
    module->notes.push_back(note);
  }
  // The song length is one byte, so the order list's size must fit in it.
  out[kLayout31.songLengthOffset] = uint8_t(order.size());
  out[kLayout31.songLengthOffset + 1] = 127;  // the restart byte, which the player ignores
  for (size_t k = 0; k < order.size(); ++k)
    out[kLayout31.OrderTableOffset() + k] = uint8_t(order[k]);
  // Copies only the four tag characters, not the terminating zero.
  std::copy_n("M.K.", 4, &out[kTagOffset]);
  // Patterns follow the header in vector order, each cell packed into kCellBytes.
  for (const auto& rows : patterns) {
    for (const Cell& cell : rows) {
      uint8_t bytes[kCellBytes];
      WriteCell(bytes, {NotePeriod(cell.note), uint8_t(cell.sample), uint8_t(cell.effect),
                        uint8_t(cell.parameter)});
      out.insert(out.end(), bytes, bytes + kCellBytes);
    }
  }
  // Sample bytes follow in the same number order as the headers. An odd-sized sample gets a zero
  // pad byte, matching the even length written above.
  for (int n = 1; n <= kMostSamples; ++n) {
    auto it = samples.find(n);
    if (it == samples.end()) continue;
    for (int8_t b : it->second.bytes) out.push_back(uint8_t(b));
    if (it->second.bytes.size() % 2) out.push_back(0);
  }
  module->patterns = int(patterns.size());
  module->positions = int(order.size());
  module->samples = int(samples.size());
}

}  // namespace compose

// The module is written only after the score parses; on failure it is left untouched.
bool ComposeModule(const std::string& score, ComposedModule* module, std::string* error) {
  compose::Score parsed;
  if (!compose::ParseScore(score, &parsed, error)) return false;
  compose::WriteModule(parsed, module);
  return true;
}

}  // namespace pack
