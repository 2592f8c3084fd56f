/*
 * Turns the --keys script and the --snap list from text into frame-ordered data, so a bad token
 * stops the run before the machine starts. SplitTokens cuts the text at commas and whitespace.
 * ParseKeysScript walks the tokens with a running clock that "+N" moves on and "@N" sets, gives
 * every other token its BIOS codes through KeyForToken, then orders the keys by frame.
 * ParseSnapList takes frame numbers and "end", then sorts them and drops repeats. Each number in
 * this file goes through ParseFrameNumber, and each parser compares frames against kMostFrames
 * itself.
 */
#include "host/keys_script.h"

#include <algorithm>
#include <cctype>

#include "outputs/output_file.h"
#include "outputs/whole_number.h"
#include "platform/keyboard.h"

namespace host {
namespace {

// Bounds every number before the cap is applied, so that "+N" sums cannot
// overflow.
constexpr uint64_t kMaxFrame = 1'000'000'000'000ull;

std::string PastTheCap(std::string_view what, std::string_view token) {
  return std::string(what) + " runs past frame " + std::to_string(kMostFrames) +
         " (a day of machine time) at \"" + Shown(token) + "\"";
}

// Any run of commas and whitespace is one separator, so "a,,b", leading or trailing separators
// never yield an empty token, and empty text yields no tokens.
std::vector<std::string_view> SplitTokens(std::string_view text) {
  std::vector<std::string_view> tokens;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == ',' || std::isspace(static_cast<unsigned char>(text[i]))))
      ++i;
    size_t start = i;
    while (i < text.size() && text[i] != ',' && !std::isspace(static_cast<unsigned char>(text[i])))
      ++i;
    if (i > start) tokens.push_back(text.substr(start, i - start));
  }
  return tokens;
}

bool ParseFrameNumber(std::string_view digits, uint64_t* value) {
  return ParseWholeNumber(digits, 0, kMaxFrame, value);
}

struct NamedKey {
  const char* name;
  uint8_t character;
  uint8_t scan_code;
};

constexpr NamedKey kNamedKeys[] = {
    {"enter", pc::kEnter, pc::kScanEnter},
    {"esc", pc::kEscape, pc::kScanEscape},
    {"space", ' ', pc::kScanSpace},
    {"tab", pc::kTab, pc::kScanTab},
    {"backspace", pc::kBackspace, pc::kScanBackspace},
    {"comma", ',', pc::kScanComma},  // the one printable key a script cannot write as itself
    {"up", 0, pc::kScanUp},
    {"down", 0, pc::kScanDown},
    {"left", 0, pc::kScanLeft},
    {"right", 0, pc::kScanRight},
    {"home", 0, pc::kScanHome},
    {"end", 0, pc::kScanEnd},
    {"pgup", 0, pc::kScanPageUp},
    {"pgdn", 0, pc::kScanPageDown},
    {"ins", 0, pc::kScanInsert},
    {"del", 0, pc::kScanDelete},
};

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

// A single byte from 33 to 126 is every printable character except space. Space and comma can
// never form a token, because they separate tokens, hence the names "space" and "comma". Names
// match in any case.
bool KeyForToken(std::string_view token, uint8_t* character, uint8_t* scan_code) {
  if (token.size() == 1) {
    unsigned char c = static_cast<unsigned char>(token[0]);
    if (c < 33 || c > 126) return false;
    *character = c;
    *scan_code = 0;
    return true;
  }
  for (const NamedKey& key : kNamedKeys) {
    if (EqualsIgnoringCase(token, key.name)) {
      *character = key.character;
      *scan_code = key.scan_code;
      return true;
    }
  }
  // f1 .. f10: scan codes 59 .. 68.
  if (token.size() >= 2 && (token[0] == 'f' || token[0] == 'F')) {
    uint64_t n = 0;
    // token[1] != '0' refuses "f0" and "f01". "F10" gives n = 10 and scan code kScanF1 + 9, while
    // "f11" parses but fails n <= 10.
    if (ParseFrameNumber(token.substr(1), &n) && token[1] != '0' && n >= 1 && n <= 10) {
      *character = 0;
      *scan_code = static_cast<uint8_t>(pc::kScanF1 + n - 1);
      return true;
    }
  }
  return false;
}

// Builds into a local result, so *script is only assigned when the whole text parsed.
bool ParseKeysScript(std::string_view text, KeysScript* script, std::string* error) {
  KeysScript result;
  uint64_t clock = 0;
  for (std::string_view token : SplitTokens(text)) {
    // A lone "+" or "@" has size 1, so it skips this branch and becomes that printable key.
    if (token.size() > 1 && (token[0] == '+' || token[0] == '@')) {
      uint64_t n = 0;
      if (!ParseFrameNumber(token.substr(1), &n)) {
        *error = "bad frame count in keys script token \"" + Shown(token) + "\"";
        return false;
      }
      // Example "+5 a @2 b +1": a goes at frame 5, the clock is set to 2, b goes at 2, and the
      // clock ends at 3. end_frame is 5 and the sorted keys are b then a.
      clock = token[0] == '+' ? clock + n : n;
      // The check runs after every step, so the error names the token whose "+N" first crossed the
      // cap.
      if (clock > kMostFrames) {
        *error = PastTheCap("keys script", token);
        return false;
      }
      result.end_frame = std::max(result.end_frame, clock);
      continue;
    }
    ScriptedKey key;
    key.frame = clock;
    if (!KeyForToken(token, &key.character, &key.scan_code)) {
      *error = "unknown key \"" + Shown(token) + "\" in keys script";
      return false;
    }
    result.keys.push_back(key);
  }
  // "@N" may step back; keys still go out in frame order, a frame's keys in
  // the order the script gave them.
  std::stable_sort(result.keys.begin(), result.keys.end(),
                   [](const ScriptedKey& a, const ScriptedKey& b) { return a.frame < b.frame; });
  *script = std::move(result);
  return true;
}

// "end" in any case sets at_end. Example "5,END,5,3" gives frames {3, 5} with at_end set, and
// *list is untouched on an error.
bool ParseSnapList(std::string_view text, SnapList* list, std::string* error) {
  SnapList result;
  for (std::string_view token : SplitTokens(text)) {
    if (EqualsIgnoringCase(token, "end")) {
      result.at_end = true;
      continue;
    }
    uint64_t frame = 0;
    if (!ParseFrameNumber(token, &frame)) {
      *error = "bad snap frame \"" + Shown(token) + "\" (frame numbers and \"end\")";
      return false;
    }
    if (frame > kMostFrames) {
      *error = PastTheCap("a snap", token);
      return false;
    }
    result.frames.push_back(frame);
  }
  std::sort(result.frames.begin(), result.frames.end());
  result.frames.erase(std::unique(result.frames.begin(), result.frames.end()), result.frames.end());
  *list = std::move(result);
  return true;
}

}  // namespace host
