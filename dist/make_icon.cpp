// quillrow-icon TITLE.png OUT.png: the desktop icon, the upper left square of
// the title picture (the name and the sunset) with each pixel doubled.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/pack/picture.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: quillrow-icon TITLE.png OUT.png\n");
    return 2;
  }
  constexpr int kSide = 128, kZoom = 2, kWidth = 320;
  pack::Picture title;
  std::string error;
  if (!pack::ReadPicturePng(argv[1], &title, &error)) {
    std::fprintf(stderr, "quillrow-icon: \"%s\": %s\n", argv[1], error.c_str());
    return 1;
  }
  std::vector<uint8_t> icon(kSide * kZoom * kSide * kZoom);
  for (int y = 0; y < kSide * kZoom; ++y)
    for (int x = 0; x < kSide * kZoom; ++x)
      icon[y * kSide * kZoom + x] = title.pixels[(y / kZoom) * kWidth + x / kZoom];
  if (!pack::WriteIndexedPng(argv[2], icon, kSide * kZoom, kSide * kZoom, title.palette, &error)) {
    std::fprintf(stderr, "quillrow-icon: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
