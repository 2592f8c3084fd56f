/*
 * Turns the title picture's PNG into 320 x 200 palette indices and a six-bit palette, and turns
 * indices and palette back into an indexed PNG. ReadPicturePng checks the file's signature,
 * decoding and size. It then keeps an indexed picture's own palette, or hands true-colour bytes to
 * QuantizeRgb, which fills only the entries FreeEntries lists. Each conversion appends a line to
 * the picture's notes. EncodeIndexedPng widens all 256 entries back to eight bits, and
 * WriteIndexedPng writes that encoding whole.
 */
#include "tools/pack/picture.h"

#include <gd.h>

#include <cstdio>
#include <cstring>
#include <map>

#include "outputs/png_image.h"
#include "tools/pack/pack_tool.h"

namespace pack {

// True colour into the free entries: exactly when the picture has few
// enough colours, else through the graphics library's quantizer.
void QuantizeRgb(const std::vector<uint8_t>& rgb, Picture* picture) {
  picture->pixels.assign(kPictureBytes, 0);
  const std::vector<int> free = FreeEntries();
  // Every entry starts with the viewer's colour, so entries outside the free list, and free ones
  // the picture leaves unused, still hold it.
  for (int e = 0; e < 256; ++e) picture->palette[e] = ViewerColour(e);
  std::vector<Rgb6> colours(kPictureBytes);
  // Keys pack the three six-bit levels as r << 12 | g << 6 | b, so (1, 2, 3) becomes 4227; the map
  // keeps each colour once, in key order, and its value later holds the entry chosen.
  std::map<uint32_t, int> distinct;
  for (int i = 0; i < kPictureBytes; ++i) {
    const uint8_t* p = &rgb[size_t(i) * 3];
    colours[i] = Rgb6{Level8To6(p[0]), Level8To6(p[1]), Level8To6(p[2])};
    distinct[(colours[i].r << 12) | (colours[i].g << 6) | colours[i].b] = 0;
  }
  // Exact path: with no more colours than free entries, each distinct colour takes the next free
  // entry in key order, and the pixels are looked up by the same key.
  if (distinct.size() <= free.size()) {
    size_t k = 0;
    for (auto& [key, entry] : distinct) {
      entry = free[k++];
      picture->palette[entry] =
          Rgb6{uint8_t(key >> 12), uint8_t((key >> 6) & 63), uint8_t(key & 63)};
    }
    for (int i = 0; i < kPictureBytes; ++i) {
      picture->pixels[i] =
          uint8_t(distinct[(colours[i].r << 12) | (colours[i].g << 6) | colours[i].b]);
    }
    picture->notes.push_back(std::to_string(distinct.size()) + " colours placed exactly");
    return;
  }
  // Too many colours: the six-bit levels are widened back to eight bits for the library, which
  // builds a palette of at most as many colours as there are free entries, without dithering.
  gdImagePtr image = gdImageCreateTrueColor(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const Rgb6& c = colours[y * kWidth + x];
      gdImageSetPixel(image, x, y, gdTrueColor(Level6To8(c.r), Level6To8(c.g), Level6To8(c.b)));
    }
  }
  gdImageTrueColorToPalette(image, 0, int(free.size()));
  const int total = gdImageColorsTotal(image);
  // The library's colour i lands in the i-th free entry; bounding by both counts keeps a short
  // free list from being overrun.
  for (int i = 0; i < total && i < int(free.size()); ++i) {
    picture->palette[free[i]] =
        Rgb6{Level8To6(uint8_t(gdImageRed(image, i))), Level8To6(uint8_t(gdImageGreen(image, i))),
             Level8To6(uint8_t(gdImageBlue(image, i)))};
  }
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const int index = gdImageGetPixel(image, x, y);
      // An index beyond the free list falls back to the first free entry.
      picture->pixels[y * kWidth + x] = uint8_t(free[index < int(free.size()) ? index : 0]);
    }
  }
  gdImageDestroy(image);
  picture->notes.push_back(std::to_string(distinct.size()) + " colours quantized to " +
                           std::to_string(total));
}

bool ReadPicturePng(const std::string& path, Picture* picture, std::string* error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    *error = "cannot be opened";
    return false;
  }
  uint8_t signature[8] = {};
  const bool is_png = std::fread(signature, 1, 8, file) == 8 && host::IsPngSignature(signature, 8);
  if (!is_png) {
    std::fclose(file);
    *error = "is not a PNG picture";
    return false;
  }
  // The signature check consumed eight bytes, so the PNG reader must start again from the
  // beginning.
  std::rewind(file);
  host::PngImage raw;
  std::string png_error;
  const bool read = host::ReadPng(file, &raw, &png_error, kWidth, kHeight);
  std::fclose(file);
  if (!read) {
    *error = "is a damaged PNG (" + png_error + ")";
    return false;
  }
  if (raw.width != kWidth || raw.height != kHeight) {
    *error = "is " + std::to_string(raw.width) + " x " + std::to_string(raw.height) +
             " pixels; the title picture must be 320 x 200";
    return false;
  }
  picture->pixels.assign(kPictureBytes, 0);
  picture->palette = Palette{};
  if (raw.indexed) {
    picture->pixels.assign(raw.pixels.begin(), raw.pixels.end());
    const int palette_size = int(raw.palette.size());
    for (int e = 0; e < palette_size; ++e) {
      picture->palette[e] = Rgb6{Level8To6(raw.palette[e][0]), Level8To6(raw.palette[e][1]),
                                 Level8To6(raw.palette[e][2])};
    }
    for (int e = palette_size; e < 256; ++e) picture->palette[e] = ViewerColour(e);
    picture->notes.push_back("indexed picture, " + std::to_string(palette_size) +
                             " palette entries taken as they are");
  } else {
    QuantizeRgb(raw.pixels, picture);
  }
  return true;
}

bool EncodeIndexedPng(const std::vector<uint8_t>& pixels, int width, int height,
                      const Palette& palette, std::string* png, std::string* error) {
  if (pixels.size() != size_t(width) * size_t(height)) {
    *error = "picture size does not match its pixels";
    return false;
  }
  host::PngImage image;
  image.width = width;
  image.height = height;
  image.indexed = true;
  image.pixels = pixels;
  for (int e = 0; e < 256; ++e)
    image.palette.push_back(
        {Level6To8(palette[e].r), Level6To8(palette[e].g), Level6To8(palette[e].b)});
  std::string png_error;
  if (!host::EncodePng(image, 9, png, &png_error)) {
    *error = "cannot encode the picture: " + png_error;
    return false;
  }
  return true;
}

bool WriteIndexedPng(const std::string& path, const std::vector<uint8_t>& pixels, int width,
                     int height, const Palette& palette, std::string* error) {
  std::string png;
  return EncodeIndexedPng(pixels, width, height, palette, &png, error) &&
         WriteWholeFile(path, png, error);
}

}  // namespace pack
