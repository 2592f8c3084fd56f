// Fuzz targets: each takes any bytes and must neither crash, hang, leak nor
// break the property it checks. The same bodies run under libFuzzer (the
// fuzz build, scripts/fuzz.sh) and in the replay test of the normal build,
// which feeds them every kept input of fuzz/corpus/ and fuzz/crashes/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// A module file loaded and played on every output device.
void FuzzModule(const uint8_t* data, size_t size);
// The runtime's text rules over bytes in memory, a few bytes at a time and
// through a file: all three read alike.
void FuzzTextReader(const uint8_t* data, size_t size);
// A scrambled review file, decoded by the viewer and by the pack tool alike.
void FuzzReview(const uint8_t* data, size_t size);
// The --keys script and --snap list, and (with NUL-separated words) the host
// command line.
void FuzzKeys(const uint8_t* data, size_t size);
// The pack tool's text sources: a review's UTF-8 source, and "PAL".
void FuzzPackText(const uint8_t* data, size_t size);
// A score compiled by the composer, and the module it makes loaded.
void FuzzScore(const uint8_t* data, size_t size);
// A title picture PNG.
void FuzzPng(const uint8_t* data, size_t size);

struct Target {
  const char* name;  // the folder of its inputs under fuzz/corpus and fuzz/crashes
  void (*run)(const uint8_t* data, size_t size);
};
inline constexpr Target kTargets[] = {
    {"module", FuzzModule}, {"text_reader", FuzzTextReader}, {"review", FuzzReview},
    {"keys", FuzzKeys},     {"pack_text", FuzzPackText},     {"score", FuzzScore},
    {"png", FuzzPng},
};

// A broken property: says which and aborts, which libFuzzer and the replay
// test both report as a failure.
[[noreturn]] void Fail(const std::string& what);
inline void Check(bool ok, const char* what) {
  if (!ok) Fail(what);
}

// A scratch directory of this process for targets that read files (removed
// at exit), and a file written into it.
const std::string& ScratchDirectory();
std::string WriteScratch(const std::string& name, const uint8_t* data, size_t size);

}  // namespace fuzz
