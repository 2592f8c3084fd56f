// A pack of only a palette and a title picture, written by the tests: the
// program runs on it silently (no music) and needs no review until one is
// opened.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

namespace host {

inline void WriteTinyPack(const std::filesystem::path& dir) {
  std::ofstream pal(dir / "PAL");
  for (int k = 1; k <= 250; ++k)
    pal << k << ' ' << k % 64 << ' ' << (k * 3) % 64 << ' ' << 20 << '\n';
  std::string picture(64000, '\0');
  for (int i = 0; i < 64000; ++i) picture[i] = char(1 + (i / 320 + i % 320) % 200);
  std::ofstream(dir / "intro", std::ios::binary) << picture;
}

}  // namespace host
