#include <signal.h>
#include <unistd.h>

#include <cerrno>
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
  // Never destroyed: the exit handler that removes it runs after static
  // destructors would.
  static const std::string* const directory = [] {
    // Memory-backed where the system has it: the targets write a file a run.
    std::error_code error;
    const fs::path base = fs::is_directory("/dev/shm", error) && access("/dev/shm", W_OK) == 0
                              ? fs::path("/dev/shm")
                              : fs::temp_directory_path();
    // A run that crashed or was stopped leaves its directory behind: those of
    // processes gone are removed here.
    const std::string prefix = "quillrow-fuzz-";
    for (fs::directory_iterator it(base, error), end; !error && it != end; it.increment(error)) {
      const std::string name = it->path().filename().string();
      if (!name.starts_with(prefix)) continue;
      const long pid = std::atol(name.c_str() + prefix.size());
      if (pid > 0 && kill(pid_t(pid), 0) != 0 && errno == ESRCH) {
        std::error_code ignored;
        fs::remove_all(it->path(), ignored);
      }
    }
    const fs::path mine = base / (prefix + std::to_string(getpid()));
    fs::remove_all(mine, error);
    if (!fs::create_directory(mine, error)) Fail("no scratch directory");
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(ScratchDirectory(), ignored);
    });
    return new std::string(mine.string());
  }();
  return *directory;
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
