// The one reading of a whole number on the command lines, in the keys
// script and in the composer's score: decimal digits only, no sign, blank or
// other base, from `lowest` to `highest`. Anything else, 2^64 and beyond
// included, is refused rather than wrapped or cut.
#pragma once

#include <cstdint>
#include <string_view>

namespace host {

inline bool ParseWholeNumber(std::string_view text, uint64_t lowest, uint64_t highest,
                             uint64_t* value) {
  if (text.empty()) return false;
  uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const uint64_t digit = uint64_t(c - '0');
    if (n > (UINT64_MAX - digit) / 10) return false;  // beyond 2^64 - 1
    n = n * 10 + digit;
  }
  if (n < lowest || n > highest) return false;
  *value = n;
  return true;
}

}  // namespace host
