// Keys typed at given frames, from the --keys script, and the --snap frame
// list. Both are parsed before anything runs, so a typo stops the run at once.
//
// Script tokens, separated by spaces or commas: "+N" moves the script's clock
// N frames on, "@N" sets it to frame N, and any other token is a key typed at
// the script's current frame: one printable character is that byte exactly,
// or a key name (enter, esc, space, tab, backspace, comma, up, down, left,
// right, home, end, pgup, pgdn, ins, del, f1 ... f10).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// The last frame a keys script, a snap or --max-frames may name: a day of
// machine time (70.086 frames a second), so that a typo never keeps a run
// going for weeks.
inline constexpr uint64_t kMostFrames = 6'055'430;

// A key as the BIOS hands it over: an extended key has character 0.
struct ScriptedKey {
  uint64_t frame = 0;
  uint8_t character = 0;
  uint8_t scan_code = 0;
  friend bool operator==(const ScriptedKey&, const ScriptedKey&) = default;
};

struct KeysScript {
  std::vector<ScriptedKey> keys;  // by frame; keys of one frame in script order
  // The script's clock where it ended: a trailing "+N" lets the program run
  // on that many frames after the last key before a wait for a key ends it.
  uint64_t end_frame = 0;
};

// False with a message naming the offending token when the script is bad.
bool ParseKeysScript(std::string_view text, KeysScript* script, std::string* error);

// The BIOS code for a key name or a single printable character; false when
// the token names no key.
bool KeyForToken(std::string_view token, uint8_t* character, uint8_t* scan_code);

struct SnapList {
  std::vector<uint64_t> frames;  // ascending, no repeats
  bool at_end = false;           // the word "end": the screen the program leaves
};

// Frame numbers and the word "end", separated by spaces or commas.
bool ParseSnapList(std::string_view text, SnapList* list, std::string* error);

}  // namespace host
