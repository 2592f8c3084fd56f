#include "host/snapshot.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <vector>

#include "host/output_file.h"

namespace host {
namespace {

struct PngWrite {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngWrite() { png_destroy_write_struct(&png, &info); }
};

void OnPngError(png_structp png, png_const_charp message) {
  auto* text = static_cast<std::string*>(png_get_error_ptr(png));
  if (text) *text = message;
  png_longjmp(png, 1);
}
void OnPngWarning(png_structp, png_const_charp) {}

// Runs libpng's writer over an open file; its errors come back through longjmp,
// so nothing here may need destructors between setjmp and the end.
bool WritePngStream(std::FILE* file, const pc::ScreenImage& image,
                    const std::vector<png_bytep>& rows, std::string* png_error) {
  PngWrite w;
  w.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, png_error, OnPngError, OnPngWarning);
  if (!w.png) return false;
  w.info = png_create_info_struct(w.png);
  if (!w.info) return false;
  if (setjmp(png_jmpbuf(w.png))) return false;
  png_init_io(w.png, file);
  png_set_IHDR(w.png, w.info, image.width, image.height, 8,
               image.indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[256];
  if (image.indexed) {
    for (int i = 0; i < 256; ++i)
      palette[i] = {image.palette[i][0], image.palette[i][1], image.palette[i][2]};
    png_set_PLTE(w.png, w.info, palette, 256);
  }
  png_write_info(w.png, w.info);
  png_write_image(w.png, const_cast<png_bytepp>(rows.data()));
  png_write_end(w.png, nullptr);
  return true;
}

}  // namespace

bool WritePng(const std::filesystem::path& path, const pc::ScreenImage& image, std::string* error) {
  const size_t bytes_per_pixel = image.indexed ? 1 : 3;
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() < size_t(image.width) * image.height * bytes_per_pixel) {
    *error = "no screen to save for " + Shown(path.string());
    return false;
  }
  std::vector<png_bytep> rows(image.height);
  for (int y = 0; y < image.height; ++y)
    rows[y] =
        const_cast<png_bytep>(image.pixels.data() + size_t(y) * image.width * bytes_per_pixel);

  std::FILE* file = OpenOutput(path, Streams::Refused, error).file;
  if (!file) return false;
  std::string png_error;
  errno = 0;
  bool ok = WritePngStream(file, image, rows, &png_error);
  int error_number = ok ? 0 : errno;
  if (std::fflush(file) != 0 && error_number == 0) error_number = errno;
  if (std::fclose(file) != 0 && error_number == 0) error_number = errno;
  if (ok && error_number == 0) return true;
  // The system's reason where there is one, else the PNG library's.
  *error = "cannot write " + Shown(path.string()) + ": " +
           (error_number != 0   ? std::strerror(error_number)
            : png_error.empty() ? "unknown error"
                                : png_error);
  return false;
}

std::string FrameStem(uint64_t frame) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%06llu", static_cast<unsigned long long>(frame));
  return name;
}

bool SaveScreen(const std::filesystem::path& dir, const std::string& stem, std::string* error) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    *error = "cannot create directory " + Shown(dir.string()) + ": " + ec.message();
    return false;
  }
  const pc::ScreenImage image = pc::CaptureScreen();
  if (!WritePng(dir / (stem + ".png"), image, error)) return false;
  if (image.indexed) return true;

  std::string text = pc::TextScreenUtf8();
  if (!text.empty() && text.back() != '\n') text += '\n';
  const std::filesystem::path text_path = dir / (stem + ".txt");
  std::FILE* file = OpenOutput(text_path, Streams::Refused, error).file;
  if (!file) return false;
  int error_number = 0;
  if (std::fwrite(text.data(), 1, text.size(), file) != text.size() || std::fflush(file) != 0)
    error_number = errno;
  if (std::fclose(file) != 0 && error_number == 0) error_number = errno;
  if (error_number != 0) {
    *error = "cannot write " + Shown(text_path.string()) + ": " + std::strerror(error_number);
    return false;
  }
  return true;
}

}  // namespace host
