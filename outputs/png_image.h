// PNG pictures through libpng, in one place for the snaps, the pack tool and
// the art preview: libpng's error jumps stay in here, and a fault comes back
// as text.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace host {

struct PngImage {
  int width = 0, height = 0;
  bool indexed = false;         // one byte a pixel, an index into `palette`; else RGB
  std::vector<uint8_t> pixels;  // rows from the top, 1 or 3 bytes a pixel
  std::vector<std::array<uint8_t, 3>> palette;  // an indexed picture's, as many as it has
};

// The picture as PNG bytes, 8 bits a sample, compressed at zlib's `level`
// (-1: libpng's default). False with `error` set when libpng refuses it.
bool EncodePng(const PngImage& image, int level, std::string* png, std::string* error);

// Reads the PNG picture of an open file: an indexed one keeps its indices
// (one byte each, whatever their depth in the file) and its palette; any
// other becomes 8-bit RGB (16-bit samples cut, alpha dropped, grey widened).
// With `width` and `height` given, a picture of another size has only its
// size read, and no pixel memory is spent on it. False with `error` set (the
// library's words) for a damaged file.
bool ReadPng(std::FILE* file, PngImage* image, std::string* error, int width = 0, int height = 0);

// The eight bytes every PNG file starts with.
bool IsPngSignature(const uint8_t* bytes, size_t count);

}  // namespace host
