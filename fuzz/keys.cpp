/*
 * Feeds one input to the key script parser, the snap list parser and, when the input holds a NUL,
 * the host command line parser. A successful parse must leave its frames in order, and a failed
 * one must name the fault.
 */
#include <sstream>
#include <vector>

#include "fuzz/targets.h"
#include "host/keys_script.h"
#include "host/options.h"

namespace fuzz {

void FuzzKeys(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  host::KeysScript script;
  std::string error;
  if (host::ParseKeysScript(text, &script, &error)) {
    // Keys may share a frame but must not go back in time, while snap frames below must strictly
    // ascend.
    for (size_t k = 1; k < script.keys.size(); ++k) {
      Check(script.keys[k - 1].frame <= script.keys[k].frame, "keys in frame order");
    }
    if (!script.keys.empty()) {
      Check(script.keys.back().frame <= script.end_frame, "the script ends after its last key");
    }
  } else {
    Check(!error.empty(), "a bad script is named");
  }
  host::SnapList snaps;
  error.clear();
  if (host::ParseSnapList(text, &snaps, &error)) {
    for (size_t k = 1; k < snaps.frames.size(); ++k) {
      Check(snaps.frames[k - 1] < snaps.frames[k], "snap frames ascend without repeats");
    }
  } else {
    Check(!error.empty(), "a bad snap list is named");
  }

  // Words separated by NUL are a command line.
  if (text.find('\0') == std::string::npos) return;
  // The first word stands in the program name's place, so "a\0b" becomes the arguments quillrow, a
  // and b; a trailing NUL adds an empty last word.
  std::vector<std::string> words{"quillrow"};
  std::string word;
  for (char c : text) {
    if (c == '\0') {
      words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  words.push_back(word);
  std::vector<const char*> argv;
  for (const auto& w : words) argv.push_back(w.c_str());
  host::Options options;
  std::ostringstream out, err;
  const std::optional<int> code =
      host::ParseCommandLine(int(argv.size()), argv.data(), &options, out, err);
  // Only when the parser returns a code is that code checked, and it must be 0 or 2.
  if (code) Check(*code == 0 || *code == 2, "help is 0, a bad command line 2");
}

}  // namespace fuzz
