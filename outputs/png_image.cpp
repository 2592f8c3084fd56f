/*
 * Turns a PngImage into PNG bytes in memory and reads a PNG file back into one, with libpng's
 * error jumps caught by setjmp inside two helpers. EncodePng checks that the pixel count and
 * palette fit the stated size, builds one row pointer per line and a libpng palette, then
 * WriteStream appends each byte libpng produces to the output string. ReadPng clears the image and
 * hands ReadStream a row vector owned outside the jump. A fault's text comes back through a
 * PngFault.
 */
#include "outputs/png_image.h"

#include <png.h>

#include <csetjmp>

namespace host {
namespace {

// libpng reports through a long jump: the message is kept where the jump
// lands, and no object that needs destroying lives between the two.
struct PngFault {
  // Filled by OnPngError or by ReadStream's own layout check; left empty when a libpng structure
  // could not be created.
  char message[256] = "";
};

// snprintf cuts a longer message to 255 characters and always ends it; the jump then lands in the
// setjmp of WriteStream or ReadStream, which frees libpng's structures and returns false.
void OnPngError(png_structp png, png_const_charp message) {
  auto* fault = static_cast<PngFault*>(png_get_error_ptr(png));
  std::snprintf(fault->message, sizeof fault->message, "%s", message);
  png_longjmp(png, 1);
}
// Warnings are dropped; only errors reach the caller.
void OnPngWarning(png_structp, png_const_charp) {}

// The io pointer is the string given to png_set_write_fn, so the whole PNG grows in memory.
void AppendPngBytes(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))
      ->append(reinterpret_cast<const char*>(data), length);
}
void FlushNothing(png_structp) {}

bool WriteStream(const PngImage& image, int level, const std::vector<png_bytep>& rows,
                 const std::vector<png_color>& palette, std::string* out, PngFault* fault) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, fault, OnPngError, OnPngWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  // setjmp returns nonzero when OnPngError jumps back here; `out` then keeps whatever was appended
  // before the fault.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, out, AppendPngBytes, FlushNothing);
  // A negative level leaves libpng's default.
  if (level >= 0) png_set_compression_level(png, level);
  png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8,
               image.indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (image.indexed) png_set_PLTE(png, info, palette.data(), int(palette.size()));
  png_write_info(png, info);
  png_write_image(png, const_cast<png_bytepp>(rows.data()));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// The file's picture into `image`, `rows` kept by the caller for the jump's sake.
bool ReadStream(std::FILE* file, PngImage* image, std::vector<png_bytep>* rows, int width,
                int height, PngFault* fault) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, fault, OnPngError, OnPngWarning);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  const png_uint_32 file_width = png_get_image_width(png, info);
  const png_uint_32 file_height = png_get_image_height(png, info);
  image->width = int(file_width);
  image->height = int(file_height);
  // A size other than the one asked for: width and height are stored, pixels and palette stay
  // empty, and true is returned. For example, asking for 320 wide with a file 640 wide gives width
  // 640 and no pixels.
  if ((width > 0 && file_width != png_uint_32(width)) ||
      (height > 0 && file_height != png_uint_32(height))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
  }
  if (png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE) {
    image->indexed = true;
    png_colorp palette = nullptr;
    int count = 0;
    if (png_get_PLTE(png, info, &palette, &count) && count > 0) {
      // At most 256 entries are kept, whatever the file claims.
      for (int e = 0; e < count && e < 256; ++e)
        image->palette.push_back({palette[e].red, palette[e].green, palette[e].blue});
    }
    png_set_packing(png);  // 1, 2 or 4 bits an index to one byte
  } else {
    // Together these make any non-palette picture 8-bit RGB: low-depth grey expanded, 16-bit
    // samples cut, alpha dropped, grey copied into three samples.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_gray_to_rgb(png);
  }
  // Lets png_read_image fill every row across an interlaced file's passes.
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const size_t row_bytes = png_get_rowbytes(png, info);
  // After the transforms a row must hold exactly 1 byte (indexed) or 3 bytes (RGB) a pixel; a
  // 100-pixel RGB row needs 300. Any other layout is refused before reading into the buffer.
  if (row_bytes != size_t(file_width) * (image->indexed ? 1u : 3u)) {
    std::snprintf(fault->message, sizeof fault->message, "unexpected pixel layout");
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  image->pixels.resize(row_bytes * file_height);
  rows->resize(file_height);
  // The row pointers point into image->pixels, so libpng writes the picture in place.
  for (png_uint_32 y = 0; y < file_height; ++y) (*rows)[y] = image->pixels.data() + y * row_bytes;
  png_read_image(png, rows->data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

}  // namespace

bool EncodePng(const PngImage& image, int level, std::string* png, std::string* error) {
  const size_t bytes_per_pixel = image.indexed ? 1 : 3;
  // A 4 by 2 RGB picture needs exactly 24 bytes; an indexed one also needs 1 to 256 palette
  // colours.
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != size_t(image.width) * size_t(image.height) * bytes_per_pixel ||
      (image.indexed && (image.palette.empty() || image.palette.size() > 256))) {
    *error = "the picture's size does not match its pixels";
    return false;
  }
  std::vector<png_bytep> rows(size_t(image.height));
  for (int y = 0; y < image.height; ++y)
    rows[size_t(y)] = const_cast<png_bytep>(image.pixels.data() +
                                            size_t(y) * size_t(image.width) * bytes_per_pixel);
  std::vector<png_color> palette;
  for (const auto& c : image.palette) palette.push_back(png_color{c[0], c[1], c[2]});
  png->clear();
  PngFault fault;
  if (!WriteStream(image, level, rows, palette, png, &fault)) {
    *error = fault.message[0] ? fault.message : "out of memory";
    return false;
  }
  return true;
}

bool ReadPng(std::FILE* file, PngImage* image, std::string* error, int width, int height) {
  *image = PngImage{};
  std::vector<png_bytep> rows;
  PngFault fault;
  if (!ReadStream(file, image, &rows, width, height, &fault)) {
    *error = fault.message[0] ? fault.message : "out of memory";
    return false;
  }
  return true;
}

bool IsPngSignature(const uint8_t* bytes, size_t count) {
  // Fewer than 8 bytes never match.
  return count >= 8 && png_sig_cmp(bytes, 0, 8) == 0;
}

}  // namespace host
