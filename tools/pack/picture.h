// The title picture: PNG in (indexed or true colour), the raw 320 x 200
// "intro" and its palette out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/pack_format.h"

namespace pack {

struct Picture {
  std::vector<uint8_t> pixels;     // 320 x 200 palette indices, rows from the top
  Palette palette{};               // six-bit levels
  std::vector<std::string> notes;  // what the conversion did worth telling
};

// Reads a 320 x 200 PNG. An indexed picture keeps its indices and palette
// (eight-bit levels brought to six bits); a true-colour one is quantized into
// the entries the viewer leaves free, the viewer's entries getting their
// usual colours. False with `error` set on any fault of the file.
bool ReadPicturePng(const std::string& path, Picture* picture, std::string* error);

// 320 x 200 RGB bytes into the free entries (exactly when there are few
// enough colours, else through libgd's quantizer without dithering, so that
// a plain area stays one entry); the viewer's entries get their usual colours.
void QuantizeRgb(const std::vector<uint8_t>& rgb, Picture* picture);

// An 8-bit indexed PNG with the palette's six-bit levels widened as a VGA
// snap shows them (all 256 entries), in memory or written whole in place.
bool EncodeIndexedPng(const std::vector<uint8_t>& pixels, int width, int height,
                      const Palette& palette, std::string* png, std::string* error);
bool WriteIndexedPng(const std::string& path, const std::vector<uint8_t>& pixels, int width,
                     int height, const Palette& palette, std::string* error);

}  // namespace pack
