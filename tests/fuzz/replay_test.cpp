// Every input kept under fuzz/corpus/NAME and fuzz/crashes/NAME runs through
// target NAME on every test run, as a test of its own named after the target
// and the file: the seeds still pass, and a crash or hang once found stays
// mended. A broken property aborts, and the test's name says which input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "fuzz/targets.h"

namespace {
namespace fs = std::filesystem;

struct KeptInput {
  const fuzz::Target* target;
  const char* kind;  // "corpus" or "crashes"
  fs::path file;
  std::string name;  // the test's name
};

// How a case shows in gtest's messages: fuzz/KIND/TARGET/FILE.
void PrintTo(const KeptInput& input, std::ostream* out) {
  *out << "fuzz/" << input.kind << "/" << input.target->name << "/"
       << input.file.filename().string();
}

fs::path InputFolder(const fuzz::Target& target, const char* kind) {
  return fs::path(QUILLROW_FUZZ_DIR) / kind / target.name;
}

// The kept inputs of one target, in name order. A folder that cannot be
// listed yields none, and the seed check below reports the target.
std::vector<fs::path> KeptFiles(const fuzz::Target& target, const char* kind) {
  std::vector<fs::path> files;
  std::error_code error;
  for (fs::directory_iterator it(InputFolder(target, kind), error), end; !error && it != end;
       it.increment(error)) {
    std::error_code ignored;
    if (it->is_regular_file(ignored)) files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// TARGET_FILE for a seed, TARGET_crashes_FILE for a kept crash, with every
// character gtest does not take in a name made an underscore (and a number
// added where that makes two names one).
std::string CaseName(const fuzz::Target& target, const char* kind, const fs::path& file,
                     const std::vector<KeptInput>& before) {
  std::string name = target.name;
  if (std::string(kind) != "corpus") name.append("_").append(kind);
  name.append("_").append(file.filename().string());
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  const std::string base = name;
  for (int n = 2; std::any_of(before.begin(), before.end(),
                              [&](const KeptInput& other) { return other.name == name; });
       ++n)
    name = std::string(base).append("_").append(std::to_string(n));
  return name;
}

std::vector<KeptInput> AllKeptInputs() {
  std::vector<KeptInput> inputs;
  for (const fuzz::Target& target : fuzz::kTargets)
    for (const char* kind : {"corpus", "crashes"})
      for (fs::path& file : KeptFiles(target, kind))
        inputs.push_back({&target, kind, file, CaseName(target, kind, file, inputs)});
  return inputs;
}

class Replay : public ::testing::TestWithParam<KeptInput> {};

TEST_P(Replay, KeptInputPasses) {
  const KeptInput& input = GetParam();
  std::ifstream in(input.file, std::ios::binary);
  ASSERT_TRUE(in) << input.file;
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  input.target->run(bytes.data(), bytes.size());
}

INSTANTIATE_TEST_SUITE_P(Fuzz, Replay, ::testing::ValuesIn(AllKeptInputs()),
                         [](const auto& info) { return info.param.name; });

TEST(ReplaySeeds, EveryTargetHasSeeds) {
  for (const fuzz::Target& target : fuzz::kTargets)
    EXPECT_FALSE(KeptFiles(target, "corpus").empty()) << "no seeds for " << target.name;
}

}  // namespace
