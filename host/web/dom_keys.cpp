#include "host/web/dom_keys.h"

#include <iterator>

#include "platform/keyboard.h"

namespace host {
namespace {

struct NamedKey {
  std::string_view name;
  uint8_t character, scan_code;
};

// Keys that type no text. The keypad without Num Lock already reports the
// cursor block's names, as a PC keyboard would.
constexpr NamedKey kNamedKeys[] = {
    {"Enter", pc::kEnter, pc::kScanEnter},
    {"Escape", pc::kEscape, pc::kScanEscape},
    {"Backspace", pc::kBackspace, pc::kScanBackspace},
    {"Tab", pc::kTab, pc::kScanTab},
    {"ArrowUp", 0, pc::kScanUp},
    {"ArrowDown", 0, pc::kScanDown},
    {"ArrowLeft", 0, pc::kScanLeft},
    {"ArrowRight", 0, pc::kScanRight},
    {"Home", 0, pc::kScanHome},
    {"End", 0, pc::kScanEnd},
    {"PageUp", 0, pc::kScanPageUp},
    {"PageDown", 0, pc::kScanPageDown},
    {"Insert", 0, pc::kScanInsert},
    {"Delete", 0, pc::kScanDelete},
    {"F1", 0, pc::kScanF1},
    {"F2", 0, pc::kScanF1 + 1},
    {"F3", 0, pc::kScanF1 + 2},
    {"F4", 0, pc::kScanF1 + 3},
    {"F5", 0, pc::kScanF1 + 4},
    {"F6", 0, pc::kScanF1 + 5},
    {"F7", 0, pc::kScanF1 + 6},
    {"F8", 0, pc::kScanF1 + 7},
    {"F9", 0, pc::kScanF1 + 8},
    {"F10", 0, pc::kScanF1 + 9},
};

}  // namespace

bool BiosCodeForDomKey(std::string_view key, uint8_t modifiers, uint8_t* character,
                       uint8_t* scan_code) {
  for (const NamedKey& named : kNamedKeys) {
    if (named.name != key) continue;
    *character = named.character;
    *scan_code = named.scan_code;
    return true;
  }
  // Ctrl, Alt or Meta with a character is a chord, not text.
  const bool chord = !(modifiers & kDomAltGraph) && (modifiers & (kDomCtrl | kDomAlt | kDomMeta));
  if (chord || key.size() != 1) return false;
  const unsigned char c = static_cast<unsigned char>(key[0]);
  if (c < 32 || c > 126) return false;
  *character = c;
  *scan_code = 0;
  return true;
}

}  // namespace host
