// The composer's score parser: statements, phrases of rows, patterns
// built from phrases, the order, and the checks that make the score a module
// the player can use.
#include <algorithm>
#include <cctype>
#include <sstream>

#include "outputs/whole_number.h"
#include "player/module_format.h"
#include "tools/pack/compose_parts.h"

namespace pack::compose {
namespace {

using namespace player;

// The index is the name's place in kNames plus 12 per octave above 1: "D-3" gives 26, "A#1" gives
// 10.
bool ParseNote(const std::string& text, int* note) {
  static const char* kNames = "C-C#D-D#E-F-F#G-G#A-A#B-";
  if (text.size() != 3 || text[2] < '1' || text[2] > '3') return false;
  for (int k = 0; k < 12; ++k) {
    if (text[0] == kNames[2 * k] && text[1] == kNames[2 * k + 1]) {
      *note = (text[2] - '1') * 12 + k;
      return true;
    }
  }
  return false;
}

// Takes 1..`most` decimal digits at `at`, moving past them.
bool TakeNumber(const std::string& text, size_t* at, size_t most, int* value) {
  // Stops at `most` digits or at a non-digit; if none was read, at is left unchanged and the call
  // fails.
  size_t k = *at;
  *value = 0;
  while (k < text.size() && k - *at < most && std::isdigit(uint8_t(text[k]))) {
    *value = *value * 10 + (text[k++] - '0');
  }
  if (k == *at) return false;
  *at = k;
  return true;
}

// A row: "." or a note C-1..B-3, then "/SAMPLE" (1 or 2 digits) and
// "!EFFECT" (three hex digits), each optional.
bool ParseCell(const std::string& token, Cell* cell) {
  *cell = Cell{};
  size_t at = 0;
  if (token.starts_with(".")) {
    at = 1;
  } else if (token.size() >= 3 && ParseNote(token.substr(0, 3), &cell->note)) {
    at = 3;
  } else {
    return false;
  }
  if (at < token.size() && token[at] == '/') {
    ++at;
    // The two-digit limit and kMostSamples bound the sample; whether it is defined is checked once
    // the whole score is read.
    if (!TakeNumber(token, &at, 2, &cell->sample) || cell->sample > kMostSamples) return false;
  }
  if (at < token.size() && token[at] == '!') {
    // The token must end right after three hex digits; "!037" gives effect 0, parameter 0x37.
    if (token.size() != at + 4) return false;
    int value = 0;
    for (size_t k = at + 1; k < token.size(); ++k) {
      const char c = char(std::toupper(uint8_t(token[k])));
      if (!std::isxdigit(uint8_t(c))) return false;
      value = value * 16 + (c <= '9' ? c - '0' : c - 'A' + 10);
    }
    cell->effect = value >> 8;
    cell->parameter = value & 0xFF;
    at = token.size();
  }
  // Leftovers such as ".q" or "E-2/3z" mean the token is not a row.
  return at == token.size();
}

// A pattern item: NAME, then "+T" or "-T" (a transposition of 1 or 2
// digits) and "*K" (1 or 2 digits), each optional.
bool ParseItem(const std::string& item, std::string* name, int* transpose, int* times) {
  size_t at = 0;
  while (at < item.size() && (std::isalnum(uint8_t(item[at])) || item[at] == '_')) ++at;
  // A name needs a letter, digit or "_" and no leading digit: "lead_2+12*3" is lead_2, up 12,
  // three times.
  if (at == 0 || std::isdigit(uint8_t(item[0]))) return false;
  *name = item.substr(0, at);
  *transpose = 0;
  *times = 1;
  if (at < item.size() && (item[at] == '+' || item[at] == '-')) {
    const bool down = item[at++] == '-';
    if (!TakeNumber(item, &at, 2, transpose)) return false;
    if (down) *transpose = -*transpose;
  }
  if (at < item.size() && item[at] == '*') {
    ++at;
    if (!TakeNumber(item, &at, 2, times)) return false;
  }
  return at == item.size();
}

}  // namespace

// Resets *score, then fills its members in place through the references below; after a failure it
// holds whatever was read before the faulty line.
bool ParseScore(const std::string& text, Score* score, std::string* error) {
  *score = Score{};
  std::string& title = score->title;
  std::map<int, SampleData>& samples = score->samples;
  std::vector<std::vector<Cell>>& patterns = score->patterns;
  std::vector<int>& order = score->order;
  std::map<std::string, std::vector<Cell>> phrases;
  std::vector<std::string> pattern_names;

  std::istringstream in(text);
  std::string line;
  int line_number = 0;
  // Faults found while reading lines get a "line N: " prefix; the checks after the last line do
  // not.
  auto fail = [&](const std::string& what) {
    *error = "line " + std::to_string(line_number) + ": " + what;
    return false;
  };
  std::string block;  // "phrase" or "pattern" while inside one
  std::string block_name;
  std::vector<Cell> cells;
  std::vector<std::vector<Cell>> channels;
  while (std::getline(in, line)) {
    ++line_number;
    if (auto hash = line.find('#'); hash != std::string::npos) {
      // "#" starts a comment except in a note name like C#2.
      size_t k = 0;
      // Skips each "#" inside a sharp note name; the first other "#" cuts the line.
      while ((k = line.find('#', k)) != std::string::npos) {
        if (k > 0 && line[k - 1] >= 'A' && line[k - 1] <= 'G' && k + 1 < line.size() &&
            line[k + 1] >= '1' && line[k + 1] <= '3') {
          ++k;
          continue;
        }
        line.erase(k);
        break;
      }
    }
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string t; words >> t;) {
      if (t != "|") w.push_back(t);
    }
    if (w.empty()) continue;
    if (block == "phrase") {
      if (w[0] == "end") {
        if (cells.empty()) return fail("phrase " + block_name + " has no rows");
        // A repeated phrase name replaces the phrase for later uses only.
        phrases[block_name] = cells;
        block.clear();
        continue;
      }
      for (const auto& t : w) {
        Cell cell;
        if (!ParseCell(t, &cell)) return fail("\"" + t + "\" is not a row (like C-2/5!037 or .)");
        cells.push_back(cell);
      }
      continue;
    }
    if (block == "pattern") {
      if (w[0] == "end") {
        size_t length = 0;
        // Non-empty channels must agree in length; a shorter pattern leaves its remaining rows as
        // empty cells.
        for (const auto& channel : channels) {
          if (channel.empty()) continue;
          if (length != 0 && channel.size() != length) {
            return fail("the channels of pattern " + block_name + " differ in length");
          }
          length = channel.size();
        }
        // Every pattern holds 64 x 4 cells, whatever its channels' length.
        std::vector<Cell> rows(64 * 4);
        for (int c = 0; c < 4; ++c) {
          for (size_t r = 0; r < channels[c].size(); ++r) rows[r * 4 + c] = channels[c][r];
        }
        pattern_names.push_back(block_name);
        patterns.push_back(rows);
        block.clear();
        continue;
      }
      if (w[0].size() != 2 || w[0][0] < '0' || w[0][0] > '3' || w[0][1] != ':') {
        return fail("a pattern line starts with its channel, 0: to 3:");
      }
      auto& channel = channels[w[0][0] - '0'];
      for (size_t k = 1; k < w.size(); ++k) {
        std::string name;
        int transpose = 0, times = 1;
        if (!ParseItem(w[k], &name, &transpose, &times)) {
          return fail("\"" + w[k] + "\" is not NAME[+T][*K]");
        }
        auto it = phrases.find(name);
        if (it == phrases.end()) return fail("no phrase named " + name);
        // Expands NAME*K into K copies of the phrase, each note shifted by the transposition and
        // required to stay within 0..35.
        for (int t = 0; t < times; ++t) {
          for (Cell cell : it->second) {
            if (cell.note >= 0) {
              cell.note += transpose;
              if (cell.note < 0 || cell.note > 35) {
                return fail(w[k] + " takes a note outside C-1..B-3");
              }
            }
            channel.push_back(cell);
          }
          // Stops copying once the channel is past 64 rows; the check below reports the overflow.
          if (channel.size() > 64) break;
        }
      }
      if (channel.size() > 64) {
        return fail("channel " + w[0] + " of pattern " + block_name + " has " +
                    std::to_string(channel.size()) + " rows; a pattern has 64");
      }
      continue;
    }
    if (w[0] == "title") {
      const size_t start = line.find("title") + 5;
      // Keeps everything after the word title, inner spaces included; with nothing after it the
      // title is empty.
      title = line.substr(std::min(line.size(), line.find_first_not_of(" \t", start)));
    } else if (w[0] == "sample") {
      if (w.size() < 3) return fail("sample N NAME key=value ...");
      uint64_t number = 0;
      // The number is read by host::ParseWholeNumber with bounds 1 and kMostSamples; a false
      // result fails the line.
      if (!host::ParseWholeNumber(w[1], 1, kMostSamples, &number))
        return fail("sample numbers run 1..31");
      Settings settings;
      for (size_t k = 3; k < w.size(); ++k) {
        const auto eq = w[k].find('=');
        if (eq == std::string::npos) return fail("\"" + w[k] + "\" is not key=value");
        settings.values[w[k].substr(0, eq)] = w[k].substr(eq + 1);
      }
      SampleData sample;
      std::string why;
      // Each sample is synthesized as soon as its statement is read, so a bad setting fails at its
      // own line.
      if (!Synthesize(int(number), w[2], settings, &sample, &why)) return fail(why);
      // A second statement with the same number replaces the first.
      samples[number] = sample;
    } else if (w[0] == "phrase" || w[0] == "pattern") {
      if (w.size() != 2) return fail(w[0] + " NAME");
      block = w[0];
      block_name = w[1];
      cells.clear();
      // Starting a block clears the rows and the four channels collected for it.
      channels.assign(4, {});
      // Only pattern names must be unique; phrase names may repeat.
      if (block == "pattern" && std::find(pattern_names.begin(), pattern_names.end(), block_name) !=
                                    pattern_names.end()) {
        return fail("pattern " + block_name + " is defined twice");
      }
    } else if (w[0] == "order") {
      for (size_t k = 1; k < w.size(); ++k) {
        auto it = std::find(pattern_names.begin(), pattern_names.end(), w[k]);
        if (it == pattern_names.end()) return fail("no pattern named " + w[k]);
        // The index is the pattern's place in definition order, which is also its place in
        // score->patterns.
        order.push_back(int(it - pattern_names.begin()));
      }
    } else {
      return fail("unknown statement \"" + w[0] + "\"");
    }
  }
  if (!block.empty()) return fail(block + " " + block_name + " has no end");
  // Order lines may repeat and add up; their total must be 1..128.
  if (order.empty() || order.size() > 128) {
    *error = "the order must name 1 to 128 positions";
    return false;
  }
  if (patterns.size() > size_t(MostStoredPatterns(kLayout31))) {
    *error =
        "at most " + std::to_string(MostStoredPatterns(kLayout31)) + " patterns fit the player";
    return false;
  }
  // Runs after all lines, so a sample may be defined after a pattern that plays it.
  for (const auto& rows : patterns) {
    for (const Cell& cell : rows) {
      if (cell.sample > 0 && !samples.count(cell.sample)) {
        *error = "sample " + std::to_string(cell.sample) + " is played but never defined";
        return false;
      }
    }
  }
  return true;
}

}  // namespace pack::compose
