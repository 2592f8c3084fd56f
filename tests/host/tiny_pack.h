// A pack of only a palette and a title picture, written by the tests: the
// program runs on it silently (no music) and needs no review until one is
// opened.
#pragma once

#include <unistd.h>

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

// A fresh directory of the test's own, removed when it goes. Named with the
// process id: test processes of several build trees may run side by side.
class ScratchDirectory {
 public:
  explicit ScratchDirectory(const std::string& name)
      : path_(std::filesystem::temp_directory_path() /
              ("quillrow-host-" + name + "-" + std::to_string(getpid()))) {
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  const std::filesystem::path& path() const { return path_; }
  operator const std::filesystem::path&() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace host
