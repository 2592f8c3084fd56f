// The page's keyboard as the emulated BIOS sees it. A key event's `key`
// value names the key (a character typed, or a name such as "ArrowUp"); this
// table turns it into the same BIOS codes the window types. Plain C++, so it
// compiles natively and its table is tested with the other unit tests.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/page_constants.h"

namespace host {

// Modifier bits as the page reports them with each key.
enum DomModifier : uint8_t {
  kDomShift = page::kModifierShift,
  kDomCtrl = page::kModifierCtrl,
  kDomAlt = page::kModifierAlt,
  kDomMeta = page::kModifierMeta,
  kDomAltGraph = page::kModifierAltGraph,
};

// The BIOS code for a key event: Enter 13, Esc 27, Backspace 8, Tab 9, the
// extended keys (0 and the scan code), whatever modifiers are held, as in the
// window; and one printable ASCII character as that byte. False for keys the
// program never sees: modifiers alone, keys beyond F10, characters outside
// ASCII, and characters typed with Ctrl, Alt or Meta held (AltGr types text
// on many layouts, so it counts as no chord).
bool BiosCodeForDomKey(std::string_view key, uint8_t modifiers, uint8_t* character,
                       uint8_t* scan_code);

}  // namespace host
