#include "tools/pack/picture.h"

#include <gd.h>
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <map>

#include "tools/pack/pack_tool.h"

namespace pack {
namespace {

struct PngError {
  char message[256] = "";
};

void OnPngError(png_structp png, png_const_charp message) {
  auto* error = static_cast<PngError*>(png_get_error_ptr(png));
  std::snprintf(error->message, sizeof error->message, "%s", message);
  png_longjmp(png, 1);
}
void OnPngWarning(png_structp, png_const_charp) {}

// What libpng hands over, kept in the caller's frame so that an error's
// long jump skips no object that needs destroying.
struct RawPng {
  uint32_t width = 0, height = 0;
  bool indexed = false;
  int palette_size = 0;
  png_color palette[256] = {};
  std::vector<uint8_t> bytes;  // one byte an index, or three (RGB) a pixel
  std::vector<png_bytep> rows;
};

bool ReadRawPng(std::FILE* file, RawPng* raw, PngError* error) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, error, OnPngError, OnPngWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  raw->width = png_get_image_width(png, info);
  raw->height = png_get_image_height(png, info);
  // A title picture is 320 x 200: of any other size only the size is read,
  // for the message, and no pixel memory is spent on it.
  if (raw->width != uint32_t(kWidth) || raw->height != uint32_t(kHeight)) {
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
  }
  const int colour_type = png_get_color_type(png, info);
  if (colour_type == PNG_COLOR_TYPE_PALETTE) {
    raw->indexed = true;
    png_colorp palette = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &palette, &count) && count > 0) {
      raw->palette_size = count > 256 ? 256 : count;
      std::memcpy(raw->palette, palette, sizeof(png_color) * raw->palette_size);
    }
    png_set_packing(png);  // 1, 2 or 4 bits an index to one byte
  } else {
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_gray_to_rgb(png);
  }
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const size_t row_bytes = png_get_rowbytes(png, info);
  if (row_bytes != raw->width * (raw->indexed ? 1u : 3u)) {
    std::snprintf(error->message, sizeof error->message, "unexpected pixel layout");
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  raw->bytes.resize(row_bytes * raw->height);
  raw->rows.resize(raw->height);
  for (uint32_t y = 0; y < raw->height; ++y) raw->rows[y] = raw->bytes.data() + y * row_bytes;
  png_read_image(png, raw->rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

// True colour into the free entries: exactly when the picture has few
// enough colours, else through the graphics library's quantizer.
}  // namespace

void QuantizeRgb(const std::vector<uint8_t>& rgb, Picture* picture) {
  picture->pixels.assign(kPictureBytes, 0);
  const std::vector<int> free = FreeEntries();
  for (int e = 0; e < 256; ++e) picture->palette[e] = ViewerColour(e);
  std::vector<Rgb6> colours(kPictureBytes);
  std::map<uint32_t, int> distinct;
  for (int i = 0; i < kPictureBytes; ++i) {
    const uint8_t* p = &rgb[size_t(i) * 3];
    colours[i] = Rgb6{Level8To6(p[0]), Level8To6(p[1]), Level8To6(p[2])};
    distinct[(colours[i].r << 12) | (colours[i].g << 6) | colours[i].b] = 0;
  }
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
  gdImagePtr image = gdImageCreateTrueColor(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const Rgb6& c = colours[y * kWidth + x];
      gdImageSetPixel(image, x, y, gdTrueColor(Level6To8(c.r), Level6To8(c.g), Level6To8(c.b)));
    }
  }
  gdImageTrueColorToPalette(image, 0, int(free.size()));
  const int total = gdImageColorsTotal(image);
  for (int i = 0; i < total && i < int(free.size()); ++i) {
    picture->palette[free[i]] =
        Rgb6{Level8To6(uint8_t(gdImageRed(image, i))), Level8To6(uint8_t(gdImageGreen(image, i))),
             Level8To6(uint8_t(gdImageBlue(image, i)))};
  }
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const int index = gdImageGetPixel(image, x, y);
      picture->pixels[y * kWidth + x] = uint8_t(free[index < int(free.size()) ? index : 0]);
    }
  }
  gdImageDestroy(image);
  picture->notes.push_back(std::to_string(distinct.size()) + " colours quantized to " +
                           std::to_string(total));
}

namespace {

void AppendPngBytes(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))
      ->append(reinterpret_cast<const char*>(data), length);
}
void FlushNothing(png_structp) {}

bool WriteRawPng(std::string* out, const std::vector<png_bytep>& rows, int width, int height,
                 const png_color* palette, PngError* error) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, error, OnPngError, OnPngWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, AppendPngBytes, FlushNothing);
  png_set_compression_level(png, 9);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, palette, 256);
  png_write_info(png, info);
  png_write_image(png, const_cast<png_bytepp>(rows.data()));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool ReadPicturePng(const std::string& path, Picture* picture, std::string* error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    *error = "cannot be opened";
    return false;
  }
  uint8_t signature[8] = {};
  const bool is_png = std::fread(signature, 1, 8, file) == 8 && png_sig_cmp(signature, 0, 8) == 0;
  if (!is_png) {
    std::fclose(file);
    *error = "is not a PNG picture";
    return false;
  }
  std::rewind(file);
  RawPng raw;
  PngError png_error;
  const bool read = ReadRawPng(file, &raw, &png_error);
  std::fclose(file);
  if (!read) {
    *error = std::string("is a damaged PNG (") + png_error.message + ")";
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
    picture->pixels.assign(raw.bytes.begin(), raw.bytes.end());
    for (int e = 0; e < raw.palette_size; ++e) {
      picture->palette[e] = Rgb6{Level8To6(raw.palette[e].red), Level8To6(raw.palette[e].green),
                                 Level8To6(raw.palette[e].blue)};
    }
    for (int e = raw.palette_size; e < 256; ++e) picture->palette[e] = ViewerColour(e);
    picture->notes.push_back("indexed picture, " + std::to_string(raw.palette_size) +
                             " palette entries taken as they are");
  } else {
    QuantizeRgb(raw.bytes, picture);
  }
  return true;
}

bool EncodeIndexedPng(const std::vector<uint8_t>& pixels, int width, int height,
                      const Palette& palette, std::string* png, std::string* error) {
  if (pixels.size() != size_t(width) * size_t(height)) {
    *error = "picture size does not match its pixels";
    return false;
  }
  png_color colours[256];
  for (int e = 0; e < 256; ++e) {
    colours[e] =
        png_color{Level6To8(palette[e].r), Level6To8(palette[e].g), Level6To8(palette[e].b)};
  }
  std::vector<png_bytep> rows(height);
  for (int y = 0; y < height; ++y)
    rows[y] = const_cast<png_bytep>(pixels.data() + size_t(y) * width);
  png->clear();
  PngError png_error;
  if (!WriteRawPng(png, rows, width, height, colours, &png_error)) {
    *error = std::string("cannot encode the picture: ") + png_error.message;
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
