// The composer's synthesizer: drums from filtered noise and swept sines,
// tones as sums of band-limited partials, all from a fixed generator so the
// same score always gives the same bytes.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>

#include "player/module_format.h"
#include "tools/pack/compose_parts.h"

namespace pack::compose {
namespace {

using player::kLoudestVolume;

// Radians per cycle, turning cut-offs and frequencies in cycles per byte into phase steps.
constexpr double kPi = 3.14159265358979323846;
constexpr size_t kMostChordNotes = 8;
constexpr size_t kMostPartials = 1024;
constexpr int kLowestNote = 48;  // a chord's notes lie within four octaves either way
// The largest sample, in bytes, checked against the looped length, which is built from separately
// clamped parts and so can exceed it.
constexpr int kLongestSample = 65534;

// A fixed generator: the same score always gives the same module.
struct Noise {
  uint32_t state;
  // The seed is mixed so that small neighbouring seeds, such as sample numbers 1, 2 and 3, start
  // from well-separated states.
  explicit Noise(uint32_t seed) : state(seed * 2654435761u + 12345u) {}
  // One shift-and-xor step on the 32-bit state, then the state is mapped onto [-1, 1): state 0
  // gives -1 and 2147483648 gives 0.
  double Next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return double(state) / 2147483648.0 - 1.0;
  }
};

// Second-order filter sections, cut-offs in cycles per byte.
struct Biquad {
  // The default coefficients pass input unchanged; x1, x2, y1, y2 hold the last two inputs and
  // outputs between calls.
  double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
  static Biquad Make(double cutoff, bool high) {
    Biquad f;
    // Clamping keeps the angle strictly between 0 and pi, so sin(w) stays positive and the filter
    // stays stable even for a cutoff of 0 or 0.5.
    const double w = 2 * kPi * std::clamp(cutoff, 0.001, 0.49);
    // The damping uses a quality of 0.7071, which gives a flat pass band with no peak at the
    // cut-off.
    const double alpha = std::sin(w) / (2 * 0.7071), c = std::cos(w), a0 = 1 + alpha;
    if (high) {
      f.b0 = (1 + c) / 2 / a0, f.b1 = -(1 + c) / a0, f.b2 = (1 + c) / 2 / a0;
    } else {
      f.b0 = (1 - c) / 2 / a0, f.b1 = (1 - c) / a0, f.b2 = (1 - c) / 2 / a0;
    }
    // The feedback terms are shared by both kinds; only the feed-forward terms differ between
    // low-pass and high-pass.
    f.a1 = -2 * c / a0, f.a2 = (1 - alpha) / a0;
    return f;
  }
  double Run(double x) {
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    // The history shifts only after the output is computed, so each call needs the previous two
    // inputs and outputs.
    x2 = x1, x1 = x, y2 = y1, y1 = y;
    return y;
  }
};

// Just intervals for chord voices, so a looped chord repeats exactly.
double Interval(int semitones) {
  // Intervals off this list fall back to equal temperament, where 7 semitones gives 1.4983 instead
  // of 1.5.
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
      return std::pow(2.0, semitones / 12.0);
  }
}

// Rounds up to the next even whole number, with negatives treated as 0: 0 gives 0, 3.2 gives 4 and
// 5 gives 6.
int EvenUp(double v) { return (int(std::ceil(std::max(v, 0.0))) + 1) / 2 * 2; }

// Returns an empty vector after calling Fail on any bad setting. Otherwise it fills the loop start
// and length in bytes, which stay 0 for a one-shot sound.
std::vector<double> SynthesizeTone(Settings& s, int* loop_start, int* loop_length) {
  const double period = std::clamp(s.Number("period", 64), 2.0, 65534.0);
  const std::string wave = s.Text("wave", "saw");
  const int loop = EvenUp(std::clamp(s.Number("loop", 0), 0.0, 65534.0));
  const int hold = EvenUp(std::clamp(s.Number("hold", 0), 0.0, 65534.0));
  const double attack = std::max(1.0, s.Number("attack", 16));
  const double decay = std::max(1.0, s.Number("decay", 2000));
  const double sustain = s.Number("sustain", 0.7);
  const double cutoff = std::clamp(s.Number("cutoff", 0.3), 0.0, 0.5);
  // Both brightness ends default to the cutoff, so without them the tone's colour stays fixed.
  const double bright0 = std::max(1e-4, s.Number("bright0", cutoff));
  const double bright1 = std::max(1e-4, s.Number("bright1", cutoff));
  const double detune = s.Number("detune", 0);
  const bool random_phase = s.Text("phase", "zero") == "random";
  // Every limit is checked before any partial is made: a chord of many
  // notes or a low one with a high cutoff would otherwise take gigabytes.
  std::vector<int> chord;
  const std::string chord_text = s.Text("chord", "0");
  {
    std::stringstream list(chord_text);
    for (std::string item; std::getline(list, item, ',');) {
      int note = 0;
      // Each comma-separated item must parse whole as an integer: "4x" or "" fails, and so does a
      // trailing comma.
      const auto [end, fault] = std::from_chars(item.data(), item.data() + item.size(), note);
      if (fault != std::errc() || end != item.data() + item.size() || note < -kLowestNote ||
          note > kLowestNote) {
        s.Fail("chord=" + chord_text + ": notes are whole numbers from -48 to 48");
        return {};
      }
      if (chord.size() == kMostChordNotes) {
        s.Fail("a chord has at most 8 notes");
        return {};
      }
      chord.push_back(note);
    }
  }
  if (loop > 0 && hold == 0) {
    // A repeat offset of 0 means "no loop" to the player.
    s.Fail("a looped sample needs hold above 0");
    return {};
  }
  // A looped tone runs hold, then one pass of the loop, then 8 spare bytes: hold 1000 and loop 64
  // give 1072.
  const int length =
      loop > 0 ? hold + loop + 8 : EvenUp(std::clamp(s.Number("length", 4000), 2.0, 65534.0));
  if (length > kLongestSample) {
    s.Fail(std::to_string(length) + " bytes; a sample holds 2..65534");
    return {};
  }
  *loop_start = loop > 0 ? hold : 0;
  *loop_length = loop;

  struct Partial {
    double frequency, amplitude, phase;
  };
  std::vector<Partial> partials;
  // A fixed seed, so random phases are the same on every run.
  Noise phases(7);
  for (int voice : chord) {
    for (int layer = -1; layer <= 1; ++layer) {
      // Without detune, only the centre layer (0) is made; otherwise layers -1 and +1 shift the
      // cycle count by plus or minus detune.
      if (layer != 0 && detune == 0) continue;
      double f = Interval(voice) / period;
      if (loop > 0) {  // whole cycles in the loop, so that it joins seamlessly
        // For example, period 64 and loop 200 give 3.125 cycles, rounded to 3, so f becomes 0.015.
        f = std::round(f * loop + layer * detune) / loop;
      }
      // Skips a frequency that rounding or a negative detune has made zero, negative or not a
      // number.
      if (!(f > 0)) continue;
      const double layer_gain = layer == 0 ? 1.0 : 0.7;
      // Harmonics stop at the cutoff, which is at most 0.5, so no partial passes the highest
      // frequency a byte stream can hold.
      for (int k = 1; k * f <= cutoff; ++k) {
        double a = 0;
        if (wave == "saw") a = 1.0 / k;
        if (wave == "square") a = k % 2 ? 1.0 / k : 0;
        // Odd harmonics alternate in sign: k=1 gives 1, k=3 gives -1/9, k=5 gives 1/25.
        if (wave == "triangle") a = k % 2 ? ((k / 2) % 2 ? -1.0 : 1.0) / (k * k) : 0;
        if (wave == "sine") a = k == 1 ? 1 : 0;
        // An unknown wave name gives every partial a zero amplitude, so the tone comes out silent.
        if (a == 0) continue;
        // A bound on the work: a sample of sines, not a symphony.
        if (partials.size() == kMostPartials) {
          s.Fail("more than 1024 partials; lower the cutoff");
          return {};
        }
        partials.push_back({k * f, a * layer_gain, random_phase ? phases.Next() * kPi : 0});
      }
    }
  }
  std::vector<double> out(length, 0.0);
  for (int x = 0; x < length; ++x) {
    double env, bright;
    if (loop > 0) {
      // Over the hold, the brightness moves quadratically from bright0 to bright1, and the
      // envelope ramps from 1 to sustain. Both are constant from hold on, so every pass of the
      // loop is the same.
      const double w = hold > 0 ? std::min(1.0, double(x) / hold) : 1.0;
      bright = bright1 + (bright0 - bright1) * (1 - w) * (1 - w);
      env = x < attack ? x / attack : 1.0;
      env *= x >= hold ? sustain : 1 + (sustain - 1) * std::min(1.0, double(x) / std::max(1, hold));
    } else {
      // Brightness and envelope decay together with the same time constant.
      bright = bright1 + (bright0 - bright1) * std::exp(-x / decay);
      env = (x < attack ? x / attack : 1.0) * std::exp(-std::max(0.0, x - attack) / decay);
      // The last 64 bytes fade linearly to avoid a click: at length-1 the factor is 1/64.
      if (x > length - 64) env *= (length - x) / 64.0;
    }
    double v = 0;
    for (const Partial& p : partials) {
      const double r = p.frequency / bright;
      // Each partial is damped by 1/(1+(f/bright)^4): half strength at the brightness, a sixteenth
      // at twice it.
      v += p.amplitude / (1 + r * r * r * r) * std::sin(2 * kPi * p.frequency * x + p.phase);
    }
    out[x] = v * env;
  }
  return out;
}

// The seed is the sample number, so each drum has its own noise but the same on every build.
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
      // A phase accumulator whose frequency sweeps from f0 down to f1 with time constant sweep.
      phase += f1 + (f0 - f1) * std::exp(-x / sweep);
      double v = std::sin(2 * kPi * phase) * std::exp(-x / decay);
      // A burst of softened noise that dies within a few dozen bytes gives the attack.
      v += click * soft.Run(noise.Next()) * std::exp(-x / 20.0);
      // tanh saturates the sum, keeping it within -1..1 and thickening the body.
      out[x] = std::tanh(1.6 * v);
    }
  } else {
    const double tone = s.Number("tone", 0);
    const double tone_decay = std::max(1.0, s.Number("tonedecay", decay / 2));
    const double amount = s.Number("noise", 1.0);
    // As the names stand, "high" sets both low-pass sections and "low" sets the high-pass one.
    Biquad low = Biquad::Make(s.Number("high", 0.3), false);
    Biquad low2 = Biquad::Make(s.Number("high", 0.3), false);
    Biquad high = Biquad::Make(s.Number("low", 0.01), true);
    for (int x = 0; x < length; ++x) {
      // Two low-pass sections in series cut harder above their cut-off than one.
      double v = amount * high.Run(low2.Run(low.Run(noise.Next()))) * std::exp(-x / decay);
      if (tone > 0) v += std::sin(2 * kPi * tone * x) * std::exp(-x / tone_decay);
      out[x] = v;
    }
  }
  // The last 48 bytes fade to near zero; the max keeps the start in range for lengths under 48.
  for (int x = std::max(0, length - 48); x < length; ++x) out[x] *= (length - x) / 48.0;
  return out;
}

}  // namespace

// A key that is present is marked used even when its value is rejected, so a bad value is reported
// once, as not a number.
double Settings::Number(const std::string& key, double fallback) {
  auto it = values.find(key);
  if (it == values.end()) return fallback;
  used_.push_back(key);
  try {
    size_t end = 0;
    const double v = std::stod(it->second, &end);
    // The whole text must parse and be finite: "12abc", "inf" and "nan" are rejected, and stod's
    // exceptions land in the catch.
    if (end == it->second.size() && std::isfinite(v)) return v;
  } catch (...) {
  }
  Fail(key + "=" + it->second + " is not a number");
  return fallback;
}

// For example, 32.5 or 70 for a range of 0 to 64 fails and gives the fallback; 64 gives 64.
int Settings::Whole(const std::string& key, int fallback, int lowest, int highest) {
  const double v = Number(key, fallback);
  // Checked as a double: only a whole number in range is converted.
  if (v >= lowest && v <= highest && v == std::floor(v)) return int(v);
  Fail(key + "=" + values[key] + " must be a whole number from " + std::to_string(lowest) + " to " +
       std::to_string(highest));
  return fallback;
}

// Only the first failure is kept, so the message names the earliest problem.
void Settings::Fail(const std::string& why) {
  if (error.empty()) error = why;
}

std::string Settings::Text(const std::string& key, const std::string& fallback) {
  auto it = values.find(key);
  if (it == values.end()) return fallback;
  used_.push_back(key);
  return it->second;
}

// Returns the first key, in map order, that no Number or Text call has read, or an empty name when
// all were read.
std::string Settings::Unused() const {
  for (auto& [k, v] : values) {
    if (std::find(used_.begin(), used_.end(), k) == used_.end()) return k;
  }
  return "";
}

bool Synthesize(int number, const std::string& name, Settings& s, SampleData* sample,
                std::string* error) {
  const std::string kind = s.Text("kind", "tone");
  std::vector<double> wave;
  // Cleared first, because only a tone sets a loop.
  sample->loop_start = sample->loop_length = 0;
  if (kind == "tone") {
    wave = SynthesizeTone(s, &sample->loop_start, &sample->loop_length);
  } else if (kind == "kick" || kind == "snare" || kind == "hat") {
    wave = SynthesizeDrum(s, kind, uint32_t(number));
  } else {
    *error = "sample " + std::to_string(number) + ": unknown kind \"" + kind + "\"";
    return false;
  }
  // Peak and volume are read before the checks below, so they count as used and their faults are
  // reported with the rest.
  const double peak = std::clamp(s.Number("peak", 118), 1.0, 127.0);
  sample->volume = s.Whole("volume", kLoudestVolume, 0, kLoudestVolume);
  // Settings errors take precedence over an unread, probably misspelt, key.
  if (!s.error.empty() || !s.Unused().empty()) {
    *error = "sample " + std::to_string(number) + ": " +
             (s.error.empty() ? "unknown setting \"" + s.Unused() + "\"" : s.error);
    return false;
  }
  if (wave.size() > 65534 || wave.empty()) {
    *error = "sample " + std::to_string(number) + ": " + std::to_string(wave.size()) +
             " bytes; a sample holds 2..65534";
    return false;
  }
  // The tiny floor avoids dividing by zero when the wave is silent.
  double largest = 1e-9;
  for (double v : wave) largest = std::max(largest, std::fabs(v));
  sample->bytes.resize(wave.size());
  for (size_t i = 0; i < wave.size(); ++i) {
    // Scales so the loudest byte reaches peak: with peak 118, a value at half the largest becomes
    // 59. The clamp keeps every byte within -127..127.
    sample->bytes[i] = int8_t(std::clamp(std::lround(wave[i] / largest * peak), -127L, 127L));
  }
  sample->name = name;
  return true;
}

}  // namespace pack::compose
