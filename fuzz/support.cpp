#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "fuzz/targets.h"

namespace fuzz {
namespace fs = std::filesystem;

void Fail(const std::string& what) {
  std::fprintf(stderr, "fuzz: broken property: %s\n", what.c_str());
  std::abort();
}

const std::string& ScratchDirectory() {
  static const std::string directory = [] {
    // Memory-backed where the system has it: the targets write a file a run.
    std::error_code error;
    const fs::path base = fs::is_directory("/dev/shm", error) && access("/dev/shm", W_OK) == 0
                              ? fs::path("/dev/shm")
                              : fs::temp_directory_path();
    std::string pattern = (base / "quillrow-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) Fail("no scratch directory");
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(ScratchDirectory(), ignored);
    });
    return pattern;
  }();
  return directory;
}

std::string WriteScratch(const std::string& name, const uint8_t* data, size_t size) {
  const std::string path = ScratchDirectory() + "/" + name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  out.close();
  Check(bool(out), "the scratch file was written");
  return path;
}

}  // namespace fuzz
