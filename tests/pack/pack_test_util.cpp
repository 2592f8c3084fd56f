#include "tests/pack/pack_test_util.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>

#include "tools/pack/pack_tool.h"

namespace packtest {
namespace fs = std::filesystem;

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  path_ = fs::temp_directory_path() /
          ("quillrow-pack-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  fs::remove_all(path_);
  fs::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code code;
  fs::remove_all(path_, code);
}

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file())
      files[fs::relative(entry.path(), dir).string()] = ReadBytes(entry.path());
  }
  return files;
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

fs::path PackSource() { return QUILLROW_PACK_SOURCE; }

const fs::path& DefaultPack() {
  static TempDir dir;  // removed when the run ends
  static const bool built = [] {
    const pack::Report report = pack::BuildPack(PackSource(), dir.path());
    EXPECT_EQ(report.errors, 0) << testing::PrintToString(report.lines);
    return report.errors == 0;
  }();
  (void)built;
  return dir.path();
}

void CopyDefaultPack(const fs::path& to) {
  for (const auto& entry : fs::directory_iterator(DefaultPack())) {
    fs::copy_file(entry.path(), to / entry.path().filename(), fs::copy_options::overwrite_existing);
  }
}

}  // namespace packtest
