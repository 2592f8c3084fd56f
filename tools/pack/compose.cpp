/*
 * Compiles a plain-text score into the bytes of a four-channel, 31-sample module, synthesizing
 * each sample's waveform from its key=value settings. ComposeModule reads the score line by line.
 * Sample statements go through Synthesize, which picks SynthesizeTone or SynthesizeDrum and scales
 * the result to signed bytes. Phrase blocks are parsed row by row with ParseCell, and pattern
 * blocks splice phrases named by ParseItem into four channels of up to 64 rows. After the last
 * line it checks the order, the pattern count and the samples played, then writes the header,
 * sample headers, order table, tag, pattern cells and sample data in that sequence.
 */
#include "tools/pack/compose.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>

#include "player/module_format.h"

namespace pack {
namespace {

using namespace player;
constexpr double kPi = 3.14159265358979323846;

// One row of one channel as parsed; effect and parameter are the first hex digit and the low byte
// of the three-digit effect.
struct Cell {
  int note = -1;  // note index, -1 none
  int sample = 0;
  int effect = 0;
  int parameter = 0;
};

// A synthesized sample before layout: signed bytes scaled to peak, loop bounds in bytes (halved
// into words when written) and the 0..64 volume.
struct SampleData {
  std::vector<int8_t> bytes;
  int loop_start = 0, loop_length = 0;  // bytes; length 0 = no loop
  int volume = 0;
  std::string name;
};

// A fixed generator: the same score always gives the same module.
struct Noise {
  uint32_t state;
  // The seed is spread by a multiply and add; seed 0 gives state 12345, which matters because a
  // zero state would stay zero under the shifts.
  explicit Noise(uint32_t seed) : state(seed * 2654435761u + 12345u) {}
  // Three shift-xor steps advance the state; dividing by 2^31 and subtracting 1 maps 0..2^32-1
  // onto [-1, 1).
  double Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return double(state) / 2147483648.0 - 1.0;
  }
};

// Second-order filter sections, cut-offs in cycles per byte.
struct Biquad {
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  // Builds a low- or high-pass section with Q 0.7071, every coefficient divided by a0; the cutoff
  // is clamped to 0.001..0.49 so w stays below pi.
  static Biquad Make(double cutoff, bool high) {
    Biquad f;
    const double w = 2 * kPi * std::clamp(cutoff, 0.001, 0.49);
    const double alpha = std::sin(w) / (2 * 0.7071), c = std::cos(w), a0 = 1 + alpha;
    if (high) {
      f.b0 = (1 + c) / 2 / a0, f.b1 = -(1 + c) / a0, f.b2 = (1 + c) / 2 / a0;
    } else {
      f.b0 = (1 - c) / 2 / a0, f.b1 = (1 - c) / a0, f.b2 = (1 - c) / 2 / a0;
    }
    f.a1 = -2 * c / a0, f.a2 = (1 - alpha) / a0;
    return f;
  }
  // Keeps the last two inputs and outputs, so one section filters one stream only and must be fed
  // its bytes in order.
  double Run(double x) {
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1, x1 = x, y2 = y1, y1 = y;
    return y;
  }
};

// The key=value settings of one sample statement; Number and Text mark a key used only when the
// score sets it, and Unused then names the first key, in map order, that nothing asked for.
class Settings {
 public:
  std::map<std::string, std::string> values;
  std::string error;
  double Number(const std::string& key, double fallback) {
    auto it = values.find(key);
    if (it == values.end()) return fallback;
    // The key counts as used before parsing, so a bad value is reported as not a number rather
    // than as an unknown setting.
    used_.push_back(key);
    try {
      size_t end = 0;
      const double v = std::stod(it->second, &end);
      // Only a value that stod consumes completely and that is finite is accepted: "3x" or "inf"
      // sets error and yields the fallback.
      if (end == it->second.size() && std::isfinite(v)) return v;
    } catch (...) {
    }
    error = key + "=" + it->second + " is not a number";
    return fallback;
  }
  std::string Text(const std::string& key, const std::string& fallback) {
    auto it = values.find(key);
    if (it == values.end()) return fallback;
    used_.push_back(key);
    return it->second;
  }
  std::string Unused() const {
    for (auto& [k, v] : values) {
      if (std::find(used_.begin(), used_.end(), k) == used_.end()) return k;
    }
    return "";
  }

 private:
  std::vector<std::string> used_;
};

// Just intervals for chord voices, so a looped chord repeats exactly.
double Interval(int semitones) {
  switch (semitones) {
    case 0:
      return 1.0;
    case 3:
      return 6.0 / 5;
    case 4:
      return 5.0 / 4;
    case 5:
      return 4.0 / 3;
    case 7:
      return 3.0 / 2;
    case 8:
      return 8.0 / 5;
    case 9:
      return 5.0 / 3;
    case 10:
      return 9.0 / 5;
    case 12:
      return 2.0;
    case 15:
      return 12.0 / 5;
    case 16:
      return 5.0 / 2;
    case 19:
      return 3.0;
    default:
      // Any other interval falls back to equal temperament, 2^(semitones/12); 2 semitones gives
      // about 1.1225.
      return std::pow(2.0, semitones / 12.0);
  }
}

// Rounds up to an even whole number, negatives to 0: 7 and 7.2 give 8, 8 stays 8; lengths and loop
// points are kept even because the module stores them in two-byte words.
int EvenUp(double v) { return (int(std::ceil(std::max(v, 0.0))) + 1) / 2 * 2; }

// Additive synthesis: collects sine partials for each chord voice and its detuned layers, then
// sums them per byte under an amplitude envelope and a moving soft roll-off. Writes the loop
// bounds it chose through loop_start and loop_length; faults go into s.error for Synthesize to
// report.
std::vector<double> SynthesizeTone(Settings& s, int* loop_start, int* loop_length) {
  // period is in bytes per cycle, so a voice at interval 1 has 1/period cycles per byte; period 64
  // gives 0.015625.
  const double period = std::clamp(s.Number("period", 64), 2.0, 65534.0);
  const std::string wave = s.Text("wave", "saw");
  const int loop = EvenUp(std::clamp(s.Number("loop", 0), 0.0, 65534.0));
  const int hold = EvenUp(std::clamp(s.Number("hold", 0), 0.0, 65534.0));
  const double attack = std::max(1.0, s.Number("attack", 16));
  const double decay = std::max(1.0, s.Number("decay", 2000));
  const double sustain = s.Number("sustain", 0.7);
  const double cutoff = std::clamp(s.Number("cutoff", 0.3), 0.0, 0.5);
  // bright0 and bright1 default to cutoff, a fixed roll-off unless either is set; the 1e-4 floor
  // keeps the division by bright finite.
  const double bright0 = std::max(1e-4, s.Number("bright0", cutoff));
  const double bright1 = std::max(1e-4, s.Number("bright1", cutoff));
  const double detune = s.Number("detune", 0);
  const bool random_phase = s.Text("phase", "zero") == "random";
  std::vector<int> chord;
  {
    // Each comma-separated item is read by atoi and clamped to -48..48; "0,4,7" gives three
    // voices, and a non-number reads as 0.
    std::stringstream list(s.Text("chord", "0"));
    std::string item;
    while (std::getline(list, item, ','))
      chord.push_back(std::clamp(std::atoi(item.c_str()), -48, 48));
  }
  if (chord.size() > 8) s.error = "a chord has at most 8 notes";
  if (loop > 0 && hold == 0) {
    // A repeat offset of 0 means "no loop" to the player.
    s.error = "a looped sample needs hold above 0";
  }
  // A looped sample is hold bytes of lead-in, the loop and 8 more bytes; this total can pass
  // 65534, since hold and loop may each reach 65534, and Synthesize rejects it then.
  const int length =
      loop > 0 ? hold + loop + 8 : EvenUp(std::clamp(s.Number("length", 4000), 2.0, 65534.0));
  *loop_start = loop > 0 ? hold : 0;
  *loop_length = loop;

  struct Partial {
    double frequency, amplitude, phase;
  };
  std::vector<Partial> partials;
  // A fixed seed, so random phases come out the same on every run.
  Noise phases(7);
  for (int voice : chord) {
    // Layers -1 and +1 are detuned copies made only when detune is set; layer 0 is the voice
    // itself.
    for (int layer = -1; layer <= 1; ++layer) {
      if (layer != 0 && detune == 0) continue;
      double f = Interval(voice) / period;
      if (loop > 0) {  // whole cycles in the loop, so that it joins seamlessly
        // Rounds the voice to whole cycles per loop, then moves the layers by detune cycles.
        // Example: period 64, loop 256, detune 1 give 4 cycles for the voice and 3 and 5 for the
        // layers.
        f = std::round(f * loop + layer * detune) / loop;
      }
      // A frequency rounded to zero or below is dropped; at zero the harmonic loop below would
      // never end.
      if (!(f > 0)) continue;
      const double layer_gain = layer == 0 ? 1.0 : 0.7;
      // Harmonics k f up to cutoff: period 64 and cutoff 0.3 give k = 1..19. Saw takes every k at
      // 1/k, square the odd ones, triangle the odd ones at 1/k^2 with signs +, -, + for k = 1, 3,
      // 5, sine k = 1 only.
      for (int k = 1; k * f <= cutoff; ++k) {
        double a = 0;
        if (wave == "saw") a = 1.0 / k;
        if (wave == "square") a = k % 2 ? 1.0 / k : 0;
        if (wave == "triangle") a = k % 2 ? ((k / 2) % 2 ? -1.0 : 1.0) / (k * k) : 0;
        if (wave == "sine") a = k == 1 ? 1 : 0;
        if (a == 0) continue;
        // Random phases lie in [-pi, pi).
        partials.push_back({k * f, a * layer_gain, random_phase ? phases.Next() * kPi : 0});
      }
    }
  }
  if (partials.size() > 1024) {  // a bound on the work: a sample of sines, not a symphony
    s.error = "more than 1024 partials; lower the cutoff";
    // With the list emptied the loop below stays cheap; the sample is refused anyway because
    // s.error is set.
    partials.clear();
  }
  std::vector<double> out(length, 0.0);
  for (int x = 0; x < length; ++x) {
    double env, bright;
    // Looped: brightness moves from bright0 at byte 0 to bright1 at hold along (1 - x/hold)^2, and
    // the level ramps from 1 to sustain over hold and then stays, so the loop region has a steady
    // envelope and the repeat joins.
    if (loop > 0) {
      const double w = hold > 0 ? std::min(1.0, double(x) / hold) : 1.0;
      bright = bright1 + (bright0 - bright1) * (1 - w) * (1 - w);
      env = x < attack ? x / attack : 1.0;
      env *= x >= hold ? sustain : 1 + (sustain - 1) * std::min(1.0, double(x) / std::max(1, hold));
    } else {
      // One-shot: brightness and level decay exponentially with time constant decay after the
      // linear attack, and the last 64 bytes fade linearly so the sample ends near silence.
      bright = bright1 + (bright0 - bright1) * std::exp(-x / decay);
      env = (x < attack ? x / attack : 1.0) * std::exp(-std::max(0.0, x - attack) / decay);
      if (x > length - 64) env *= (length - x) / 64.0;
    }
    double v = 0;
    for (const Partial& p : partials) {
      // Each partial is scaled by 1/(1 + r^4), r = frequency / bright: a partial at the brightness
      // is halved, one at twice it is cut to 1/17.
      const double r = p.frequency / bright;
      v += p.amplitude / (1 + r * r * r * r) * std::sin(2 * kPi * p.frequency * x + p.phase);
    }
    out[x] = v * env;
  }
  return out;
}

// Makes a kick from a falling sine with a filtered click, or a snare or hat from filtered noise
// plus an optional sine. The seed is the sample number, so each drum's noise differs but repeats
// from run to run. All drums fade over their last 48 bytes.
std::vector<double> SynthesizeDrum(Settings& s, const std::string& kind, uint32_t seed) {
  const int length = EvenUp(std::clamp(s.Number("length", 2000), 2.0, 65534.0));
  const double decay = std::max(1.0, s.Number("decay", 400));
  std::vector<double> out(length, 0.0);
  Noise noise(seed);
  if (kind == "kick") {
    const double f0 = s.Number("f0", 0.02), f1 = s.Number("f1", 0.006);
    const double sweep = std::max(1.0, s.Number("sweep", 150));
    const double click = s.Number("click", 0.3);
    Biquad soft = Biquad::Make(0.12, false);
    double phase = 0;
    for (int x = 0; x < length; ++x) {
      // The phase grows by a frequency gliding from f0 to f1 with time constant sweep;
      // accumulating it keeps the sine continuous while the pitch falls.
      phase += f1 + (f0 - f1) * std::exp(-x / sweep);
      double v = std::sin(2 * kPi * phase) * std::exp(-x / decay);
      // The click is noise through a low-pass at 0.12 cycles per byte, dying over a few tens of
      // bytes; tanh(1.6 v) keeps the sum softly within -1..1.
      v += click * soft.Run(noise.Next()) * std::exp(-x / 20.0);
      out[x] = std::tanh(1.6 * v);
    }
  } else {
    const double tone = s.Number("tone", 0);
    const double tone_decay = std::max(1.0, s.Number("tonedecay", decay / 2));
    const double amount = s.Number("noise", 1.0);
    // Noise passes two low-pass sections set by the key "high" and one high-pass set by "low";
    // "high" is read once for each section.
    Biquad low = Biquad::Make(s.Number("high", 0.3), false);
    Biquad low2 = Biquad::Make(s.Number("high", 0.3), false);
    Biquad high = Biquad::Make(s.Number("low", 0.01), true);
    for (int x = 0; x < length; ++x) {
      double v = amount * high.Run(low2.Run(low.Run(noise.Next()))) * std::exp(-x / decay);
      // The optional tone is a sine at tone cycles per byte dying with tonedecay, by default half
      // of decay.
      if (tone > 0) v += std::sin(2 * kPi * tone * x) * std::exp(-x / tone_decay);
      out[x] = v;
    }
  }
  // When length is under 48 the fade covers the whole sample, since x starts at max(0, length -
  // 48).
  for (int x = std::max(0, length - 48); x < length; ++x) out[x] *= (length - x) / 48.0;
  return out;
}

// Picks the synthesizer by kind, then reads peak and volume, so every known key has been asked for
// before Unused is checked. Any setting fault, unknown key, volume outside 0..kLoudestVolume or
// bad length fails with the sample number in the message.
bool Synthesize(int number, const std::string& name, Settings& s, SampleData* sample,
                std::string* error) {
  const std::string kind = s.Text("kind", "tone");
  std::vector<double> wave;
  // Drums leave these at 0, so only a tone can loop.
  sample->loop_start = sample->loop_length = 0;
  if (kind == "tone") {
    wave = SynthesizeTone(s, &sample->loop_start, &sample->loop_length);
  } else if (kind == "kick" || kind == "snare" || kind == "hat") {
    wave = SynthesizeDrum(s, kind, uint32_t(number));
  } else {
    *error = "sample " + std::to_string(number) + ": unknown kind \"" + kind + "\"";
    return false;
  }
  const double peak = std::clamp(s.Number("peak", 118), 1.0, 127.0);
  // int() drops any fraction: volume=63.9 gives 63.
  sample->volume = int(s.Number("volume", 64));
  // A setting fault in s.error is reported ahead of an unknown key.
  if (!s.error.empty() || !s.Unused().empty()) {
    *error = "sample " + std::to_string(number) + ": " +
             (s.error.empty() ? "unknown setting \"" + s.Unused() + "\"" : s.error);
    return false;
  }
  if (sample->volume < 0 || sample->volume > kLoudestVolume) {
    *error = "sample " + std::to_string(number) + ": volume must be 0..64";
    return false;
  }
  // Catches looped samples whose hold + loop + 8 passes 65534.
  if (wave.size() > 65534 || wave.empty()) {
    *error = "sample " + std::to_string(number) + ": " + std::to_string(wave.size()) +
             " bytes; a sample holds 2..65534";
    return false;
  }
  // Normalizes to the largest magnitude so the loudest byte reaches peak; the 1e-9 floor avoids
  // dividing by zero on a silent wave. Example: peak 118 and a value at half the largest give 59.
  double largest = 1e-9;
  for (double v : wave) largest = std::max(largest, std::fabs(v));
  sample->bytes.resize(wave.size());
  for (size_t i = 0; i < wave.size(); ++i) {
    // lround and then a clamp to -127..127, so -128 never appears.
    sample->bytes[i] = int8_t(std::clamp(std::lround(wave[i] / largest * peak), -127L, 127L));
  }
  sample->name = name;
  return true;
}

// kNames holds the twelve names in pairs, "C-" through "B-"; the index is (octave - 1) * 12 +
// position, so "C#2" gives 13 and "B-3" gives 35.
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
  // Reads at most `most` digits: "123" with most 2 takes 12 and leaves at on the 3; with no digit
  // at stays put and value is 0.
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
    // Two digits at most and no more than kMostSamples; "/0" passes and leaves the row naming no
    // sample.
    if (!TakeNumber(token, &at, 2, &cell->sample) || cell->sample > kMostSamples) return false;
  }
  if (at < token.size() && token[at] == '!') {
    // The effect must be "!" and exactly three hex digits ending the token: "!A02" gives effect
    // 10, parameter 2.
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
  // Anything left over, as in ".x" or "C-2/5x", rejects the token.
  return at == token.size();
}

// A pattern item: NAME, then "+T" or "-T" (a transposition of 1 or 2
// digits) and "*K" (1 or 2 digits), each optional.
bool ParseItem(const std::string& item, std::string* name, int* transpose, int* times) {
  // The name runs over letters, digits and "_" with no leading digit, so "bass-4*2" gives bass,
  // transpose -4, times 2; "*0" is accepted and adds no rows.
  size_t at = 0;
  while (at < item.size() && (std::isalnum(uint8_t(item[at])) || item[at] == '_')) ++at;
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

// Note -1 (a row without a note) and any index outside the table give period 0.
uint16_t NotePeriod(int note) { return note >= 0 && note < kNotes ? PeriodTable[note] : 0; }

// Reads and checks the whole score before writing, so every failure returns with error set and
// module untouched.
bool ComposeModule(const std::string& score, ComposedModule* module, std::string* error) {
  std::string title;
  std::map<int, SampleData> samples;
  std::map<std::string, std::vector<Cell>> phrases;
  std::vector<std::string> pattern_names;
  std::vector<std::vector<Cell>> patterns;  // 64 rows x 4 channels
  std::vector<int> order;

  std::istringstream in(score);
  std::string line;
  int line_number = 0;
  // Faults inside the line loop are prefixed with the current line number; the checks after the
  // loop set error without one.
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
    // A "#" is kept only between a letter A..G and a digit 1..3, as in "C#2"; the first other "#"
    // cuts off the rest of the line.
    if (auto hash = line.find('#'); hash != std::string::npos) {
      // "#" starts a comment except in a note name like C#2.
      size_t k = 0;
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
      // Bar marks "|" are dropped wherever they stand, so they may separate rows freely.
      if (t != "|") w.push_back(t);
    }
    if (w.empty()) continue;
    // Inside a phrase every token of every line up to "end" is one row, in order.
    if (block == "phrase") {
      if (w[0] == "end") {
        if (cells.empty()) return fail("phrase " + block_name + " has no rows");
        // A later phrase with the same name replaces this one for patterns that follow; patterns
        // already built keep the rows they copied.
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
        // Empty channels are skipped and all others must share one length; rows past that length,
        // up to 64, stay empty cells.
        size_t length = 0;
        for (const auto& channel : channels) {
          if (channel.empty()) continue;
          if (length != 0 && channel.size() != length) {
            return fail("the channels of pattern " + block_name + " differ in length");
          }
          length = channel.size();
        }
        std::vector<Cell> rows(64 * 4);
        for (int c = 0; c < 4; ++c) {
          // Row r of channel c goes to index r * 4 + c.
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
      // Several lines for one channel append to it, so a channel can be written across lines.
      auto& channel = channels[w[0][0] - '0'];
      for (size_t k = 1; k < w.size(); ++k) {
        std::string name;
        int transpose = 0, times = 1;
        if (!ParseItem(w[k], &name, &transpose, &times)) {
          return fail("\"" + w[k] + "\" is not NAME[+T][*K]");
        }
        auto it = phrases.find(name);
        if (it == phrases.end()) return fail("no phrase named " + name);
        // Each repetition copies the phrase, transposing only cells with a note; a C-1 row under
        // "-1" becomes -1 and fails.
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
          // Stops expanding a large *K once the channel has passed 64 rows; the check below then
          // reports it.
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
      // The title is the raw rest of the line after the word, inner spaces kept; "title" alone
      // gives an empty title.
      const size_t start = line.find("title") + 5;
      title = line.substr(std::min(line.size(), line.find_first_not_of(" \t", start)));
    } else if (w[0] == "sample") {
      if (w.size() < 3) return fail("sample N NAME key=value ...");
      // atoi reads the leading digits, so a non-number gives 0 and fails the range check.
      const int number = std::atoi(w[1].c_str());
      if (number < 1 || number > kMostSamples) return fail("sample numbers run 1..31");
      Settings settings;
      for (size_t k = 3; k < w.size(); ++k) {
        const auto eq = w[k].find('=');
        if (eq == std::string::npos) return fail("\"" + w[k] + "\" is not key=value");
        // A key given twice keeps its last value.
        settings.values[w[k].substr(0, eq)] = w[k].substr(eq + 1);
      }
      SampleData sample;
      std::string why;
      if (!Synthesize(number, w[2], settings, &sample, &why)) return fail(why);
      // Redefining a sample number replaces the earlier sample.
      samples[number] = sample;
    } else if (w[0] == "phrase" || w[0] == "pattern") {
      if (w.size() != 2) return fail(w[0] + " NAME");
      block = w[0];
      block_name = w[1];
      cells.clear();
      // Opening a block resets the rows and the four channels it collects.
      channels.assign(4, {});
      if (block == "pattern" && std::find(pattern_names.begin(), pattern_names.end(), block_name) !=
                                    pattern_names.end()) {
        return fail("pattern " + block_name + " is defined twice");
      }
    } else if (w[0] == "order") {
      // Order lines append, and may name only patterns already ended; each index is the pattern's
      // place in definition order.
      for (size_t k = 1; k < w.size(); ++k) {
        auto it = std::find(pattern_names.begin(), pattern_names.end(), w[k]);
        if (it == pattern_names.end()) return fail("no pattern named " + w[k]);
        order.push_back(int(it - pattern_names.begin()));
      }
    } else {
      return fail("unknown statement \"" + w[0] + "\"");
    }
  }
  if (!block.empty()) return fail(block + " " + block_name + " has no end");
  if (order.empty() || order.size() > 128) {
    *error = "the order must name 1 to 128 positions";
    return false;
  }
  // MostStoredPatterns(kLayout31) bounds how many patterns the module may hold.
  if (patterns.size() > size_t(MostStoredPatterns(kLayout31))) {
    *error =
        "at most " + std::to_string(MostStoredPatterns(kLayout31)) + " patterns fit the player";
    return false;
  }
  // Runs after the last line, so a sample may be defined after the patterns that play it.
  for (const auto& rows : patterns) {
    for (const Cell& cell : rows) {
      if (cell.sample > 0 && !samples.count(cell.sample)) {
        *error = "sample " + std::to_string(cell.sample) + " is played but never defined";
        return false;
      }
    }
  }

  std::vector<uint8_t>& out = module->bytes;
  // The header is zeroed first, so undefined samples keep all-zero headers and short titles and
  // names are zero-padded.
  out.assign(kModuleHeaderBytes, 0);
  for (size_t k = 0; k < kTitleBytes && k < title.size(); ++k) out[k] = uint8_t(title[k]);
  module->notes.clear();
  for (int n = 1; n <= kMostSamples; ++n) {
    uint8_t* at = &out[SampleHeaderOffset(n)];
    auto it = samples.find(n);
    if (it == samples.end()) continue;
    const SampleData& s = it->second;
    for (size_t k = 0; k < kSampleNameBytes && k < s.name.size(); ++k) at[k] = uint8_t(s.name[k]);
    // Rounds the byte count up to whole words: 4001 bytes becomes 4002, stored as 2001.
    const int length = int(s.bytes.size() + 1) / 2 * 2;
    PutBigEndianWord(at + kSampleLengthField, uint16_t(length / 2));
    at[kSampleVolumeField] = uint8_t(s.volume);
    // Repeat offset and length are stored in words, a one-shot as offset 0 and length 1; hold 200
    // with loop 256 gives 100 and 128.
    PutBigEndianWord(at + kSampleRepeatOffsetField,
                     uint16_t(s.loop_length > 0 ? s.loop_start / 2 : 0));
    PutBigEndianWord(at + kSampleRepeatLengthField,
                     uint16_t(s.loop_length > 0 ? s.loop_length / 2 : 1));
    // One summary line per defined sample, the loop given in bytes as START+LENGTH or "one shot".
    char note[160];
    std::snprintf(
        note, sizeof note, "sample %2d %-10s %5d bytes, volume %2d, %s", n, s.name.c_str(), length,
        s.volume,
        s.loop_length > 0
            ? ("loop " + std::to_string(s.loop_start) + "+" + std::to_string(s.loop_length)).c_str()
            : "one shot");
    module->notes.push_back(note);
  }
  // The song length is the number of order positions, checked above to be 1..128 so it fits one
  // byte.
  out[kLayout31.songLengthOffset] = uint8_t(order.size());
  out[kLayout31.songLengthOffset + 1] = 127;  // the restart byte, which the player ignores
  for (size_t k = 0; k < order.size(); ++k)
    out[kLayout31.OrderTableOffset() + k] = uint8_t(order[k]);
  std::copy_n("M.K.", 4, &out[kTagOffset]);
  // Pattern cells follow the header in definition order, the index the order table uses, each
  // packed by WriteCell with its note turned into a period.
  for (const auto& rows : patterns) {
    for (const Cell& cell : rows) {
      uint8_t bytes[kCellBytes];
      WriteCell(bytes, {NotePeriod(cell.note), uint8_t(cell.sample), uint8_t(cell.effect),
                        uint8_t(cell.parameter)});
      out.insert(out.end(), bytes, bytes + kCellBytes);
    }
  }
  // Sample data comes last in sample-number order, as the headers are, with a zero pad byte after
  // an odd count so each matches its word length.
  for (int n = 1; n <= kMostSamples; ++n) {
    auto it = samples.find(n);
    if (it == samples.end()) continue;
    for (int8_t b : it->second.bytes) out.push_back(uint8_t(b));
    if (it->second.bytes.size() % 2) out.push_back(0);
  }
  // Counts of patterns defined, order positions and samples defined.
  module->patterns = int(patterns.size());
  module->positions = int(order.size());
  module->samples = int(samples.size());
  return true;
}

}  // namespace pack
