// What a pack is made of: the picture's size and the palette entries the
// review viewer repaints. The file names the program opens are in
// program/pack_files.h, the review limits the viewer's own in
// review/review_limits.h.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "program/pack_files.h"
#include "review/review_limits.h"

namespace pack {

inline constexpr int kWidth = 320;
inline constexpr int kHeight = 200;
inline constexpr int kPictureBytes = kWidth * kHeight;
inline constexpr int kPaletteRecords = 250;  // entries 1..250
// The largest module a build copies into a pack.
inline constexpr uintmax_t kModuleBytesLimit = 4u << 20;
// "REV1".."REV9", "REVA" for entries 1..10.
inline std::string ReviewFileName(int entry) { return program::kReviewFileNames[entry - 1]; }

struct Rgb6 {  // six-bit DAC levels
  uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb6&, const Rgb6&) = default;
};
using Palette = std::array<Rgb6, 256>;

// Entries the review viewer draws with or fades: a title picture may use
// them only where it still looks right after a review.
bool IsViewerEntry(int entry);
// What the viewer's entries hold in a pack we build from a true-colour
// picture: text gradient, rating gradient, frame wave, label and arrow
// shades, and the greys of the faces.
Rgb6 ViewerColour(int entry);
// Entries a picture may use freely, in ascending order.
std::vector<int> FreeEntries();

// Six-bit level to eight bits as the snaps show it, and back.
inline uint8_t Level6To8(uint8_t level) { return uint8_t((level * 255 + 31) / 63); }
inline uint8_t Level8To6(uint8_t value) { return uint8_t((value * 63 + 127) / 255); }

}  // namespace pack
