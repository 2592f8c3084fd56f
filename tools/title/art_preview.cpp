// Renders the review screen's pictures to PNG for whoever edits the art:
//   review_art_preview OUT_DIR [SCALE] [PAL]
// writes OUT_DIR/panel.png (screen rows 150..199 as the viewer leaves them,
// with face 1 in the box) and OUT_DIR/faces.png (the 200 x 50 picture), each
// scaled up by SCALE (default 4). Colours come from a "PAL" file when one is
// given, else from a preview palette in the spirit of the default pack.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "outputs/png_image.h"
#include "platform/video.h"
#include "review/art.h"

namespace {

struct Rgb {
  uint8_t r, g, b;
};

std::vector<Rgb> PreviewPalette() {
  std::vector<Rgb> palette(256, Rgb{0, 0, 0});
  auto level = [](int six_bit) { return pc::EightBitLevel(unsigned(six_bit)); };
  auto grey = [&](int index, int six_bit) {
    palette[index] = {level(six_bit), level(six_bit), level(six_bit)};
  };
  grey(7, 42);
  grey(8, 21);
  grey(15, 63);
  palette[4] = {level(42), 0, 0};
  for (int i = 19; i <= 26; ++i)
    palette[i] = {level(20 + 4 * (i - 19)), level(24 + 4 * (i - 19)), level(40 + 3 * (i - 19))};
  for (int i = 151; i <= 159; ++i)
    palette[i] = {level(10 + 6 * (i - 151)), level(8 + 3 * (i - 151)), level(30 + 4 * (i - 151))};
  for (int i = 74; i <= 79; ++i)
    palette[i] = {level(63 - 6 * (i - 74)), level(50 - 6 * (i - 74)), level(10)};
  return palette;
}

// "PAL": records of entry, red, green, blue (six-bit levels).
std::vector<Rgb> LoadPal(const char* path) {
  std::vector<Rgb> palette = PreviewPalette();
  std::ifstream in(path);
  long entry, red, green, blue;
  while (in >> entry >> red >> green >> blue) {
    auto level = [](long six_bit) { return pc::EightBitLevel(unsigned(six_bit & 63)); };
    palette[entry & 255] = {level(red), level(green), level(blue)};
  }
  return palette;
}

bool WritePng(const std::string& path, const std::vector<uint8_t>& pixels, int width, int height,
              int scale, const std::vector<Rgb>& palette) {
  host::PngImage image;
  image.width = width * scale;
  image.height = height * scale;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const Rgb colour = palette[pixels[size_t((y / scale) * width + x / scale)]];
      image.pixels.insert(image.pixels.end(), {colour.r, colour.g, colour.b});
    }
  }
  std::string png, error;
  if (!host::EncodePng(image, -1, &png, &error)) return false;
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
  return std::fclose(file) == 0 && written;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: review_art_preview OUT_DIR [SCALE] [PAL]\n");
    return 2;
  }
  const std::string directory = argv[1];
  const int scale = argc > 2 ? std::max(1, std::atoi(argv[2])) : 4;
  const std::vector<Rgb> palette = argc > 3 ? LoadPal(argv[3]) : PreviewPalette();
  review::BuildReviewPictures();

  // The bottom of the screen as the viewer leaves it: the run from offset
  // 48001, the frame closed, face 1 in its box, the frame closed again.
  std::vector<uint8_t> screen(64000, 0);
  for (int k = 0; k < 15999; ++k) screen[size_t(48001 + k)] = review::RatingPanel[k];
  auto close_frame = [&] {
    screen[150 * pc::kScreenRowBytes] = screen[150 * pc::kScreenRowBytes + 1];
    for (int x = 0; x < pc::kScreenRowBytes; ++x)
      screen[size_t(199 * pc::kScreenRowBytes + x)] = screen[size_t(150 * pc::kScreenRowBytes + x)];
  };
  close_frame();
  for (int row = 1; row <= 49; ++row) {
    for (int x = 0; x < 48; ++x) {
      screen[size_t((150 + row) * pc::kScreenRowBytes + 259 + x)] =
          review::FacePictures[row * review::kFacesWidth + x];
    }
  }
  close_frame();
  std::vector<uint8_t> panel(screen.begin() + 150 * pc::kScreenRowBytes, screen.end());
  std::vector<uint8_t> faces(review::FacePictures,
                             review::FacePictures + sizeof review::FacePictures);
  const bool ok =
      WritePng(directory + "/panel.png", panel, pc::kScreenRowBytes, 50, scale, palette) &&
      WritePng(directory + "/faces.png", faces, review::kFacesWidth, review::kFacesHeight, scale,
               palette);
  if (!ok) std::fprintf(stderr, "review_art_preview: cannot write into %s\n", directory.c_str());
  return ok ? 0 : 1;
}
