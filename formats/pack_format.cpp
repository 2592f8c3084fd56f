/*
 * Divides the 256-entry palette between the review viewer and the pictures. IsViewerEntry claims
 * nine fixed entries plus the rating gradient, rating text, page text, arrow and frame-wave
 * entries named in program/layout.h. ViewerColour gives 6-bit RGB values for the viewer's colours.
 * FreeEntries keeps, in ascending order, each entry from 1 to kPaletteRecords that the viewer does
 * not claim.
 */
#include "formats/pack_format.h"

#include <algorithm>

#include "program/layout.h"

namespace pack {

bool IsViewerEntry(int entry) {
  switch (entry) {
    case 0:   // face outlines
    case 4:   // face grid
    case 7:   // face background
    case 8:   // face shading
    case 15:  // face highlights
    case 19:  // panel label shades
    case 22:
    case 24:
    case 26:
      return true;
    default:
      break;
  }
  using namespace program;
  for (int gradient : kRatingGradientEntries)
    if (entry == gradient) return true;
  return entry == kRatingTextEntry ||                                      // black after a review
         (entry >= kPageTextFirstEntry && entry <= kPageTextLastEntry) ||  // faded
         (entry >= kArrowFirstEntry && entry <= kArrowLastEntry) ||
         (entry >= kFrameWaveFirstEntry && entry <= kFrameWaveLastEntry);
}

Rgb6 ViewerColour(int entry) {
  // A rounded blend num/den of the way from a to b; for entry 57 the red is (60·4 + 36·4 + 4) / 8
  // = 48.
  auto mix = [](Rgb6 a, Rgb6 b, int num, int den) {
    auto one = [&](uint8_t x, uint8_t y) {
      return uint8_t((x * (den - num) + y * num + den / 2) / den);
    };
    return Rgb6{one(a.r, b.r), one(a.g, b.g), one(a.b, b.b)};
  };
  switch (entry) {
    case 0:
      return {0, 0, 0};
    case 4:
      return {24, 26, 34};
    case 7:
      return {44, 44, 46};
    case 8:
      return {22, 22, 24};
    case 15:
      return {63, 63, 63};
    case 17:
      return {63, 63, 63};
    case 19:
      return {44, 62, 63};
    case 22:
      return {30, 50, 60};
    case 24:
      return {20, 38, 54};
    case 26:
      return {12, 26, 46};
    case 65:
      return {63, 63, 46};
    case 69:
      return {63, 58, 20};
    case 73:
      return {63, 44, 8};
    default:
      break;
  }
  if (entry >= 53 && entry <= 62) {  // warm white at the top of a page to cool blue at its foot
    // The step is capped at 8, so entries 61 and 62 both get the end colour.
    return mix(Rgb6{60, 58, 44}, Rgb6{36, 50, 60}, std::min(entry - 53, 8), 8);
  }
  if (entry >= 74 && entry <= 79) {  // bright centre line, darker edges
    static const Rgb6 arrows[6] = {{63, 63, 44}, {63, 58, 30}, {63, 50, 18},
                                   {62, 36, 8},  {50, 26, 6},  {38, 18, 4}};
    return arrows[entry - 74];
  }
  // Steps 0 to 8 run from dark blue at 151 to pale blue at 159.
  if (entry >= 151 && entry <= 159) {
    return mix(Rgb6{10, 6, 30}, Rgb6{50, 60, 63}, entry - 151, 8);
  }
  // Any other entry is black.
  return {};
}

std::vector<int> FreeEntries() {
  std::vector<int> free;
  // Entry 0 is claimed by the viewer and is not tested here, so it never appears in the list.
  for (int e = 1; e <= kPaletteRecords; ++e) {
    if (!IsViewerEntry(e)) free.push_back(e);
  }
  return free;
}

}  // namespace pack
