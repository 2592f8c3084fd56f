/*
 * Saves the machine's screen as files. WritePng checks that the captured image holds enough bytes,
 * copies exactly the picture's bytes (and, when indexed, the palette) into a PngImage, encodes it
 * and writes it through OpenOutput. SaveScreen creates the directory, captures the screen, and for
 * a non-indexed capture also writes the text screen beside the PNG. Every failure returns false
 * with its message in *error.
 */
#include "host/snapshot.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <vector>

#include "host/page_constants.h"
#include "outputs/output_file.h"
#include "outputs/png_image.h"

namespace host {

bool WritePng(const std::filesystem::path& path, const pc::ScreenImage& image, std::string* error) {
  // One byte per pixel when indexed, three for RGB: a 320x200 indexed capture needs at least 64000
  // bytes, and any bytes past that are not copied.
  const size_t bytes_per_pixel = image.indexed ? 1 : 3;
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() < size_t(image.width) * image.height * bytes_per_pixel) {
    *error = "no screen to save for " + Shown(path.string());
    return false;
  }
  PngImage png_image;
  png_image.width = image.width;
  png_image.height = image.height;
  png_image.indexed = image.indexed;
  png_image.pixels.assign(
      image.pixels.begin(),
      image.pixels.begin() + size_t(image.width) * image.height * bytes_per_pixel);
  if (image.indexed)
    for (const auto& c : image.palette) png_image.palette.push_back({c[0], c[1], c[2]});
  std::string png, png_error;
  if (!EncodePng(png_image, -1, &png, &png_error)) {
    *error = "cannot write " + Shown(path.string()) + ": " + png_error;
    return false;
  }
  std::FILE* file = OpenOutput(path, Streams::Refused, error).file;
  if (!file) return false;
  int error_number = 0;
  // Only the first failing step's errno is kept; fclose still runs after a failed write or flush,
  // so the file is always closed.
  errno = 0;
  if (std::fwrite(png.data(), 1, png.size(), file) != png.size()) error_number = errno;
  if (std::fflush(file) != 0 && error_number == 0) error_number = errno;
  if (std::fclose(file) != 0 && error_number == 0) error_number = errno;
  if (error_number == 0) return true;
  *error = "cannot write " + Shown(path.string()) + ": " + std::strerror(error_number);
  return false;
}

std::string FrameStem(uint64_t frame) {
  char name[32];
  // The frame number is zero-padded to at least six digits, so the names of frames below a million
  // sort in order.
  std::snprintf(name, sizeof name, "%s%06llu", page::kSnapshotStem,
                static_cast<unsigned long long>(frame));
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
  // An indexed capture is the graphics mode, which has no text to save.
  if (image.indexed) return true;

  std::string text = pc::TextScreenUtf8();
  // The text ends with a newline; an empty text stays empty and is still written as an empty file.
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
