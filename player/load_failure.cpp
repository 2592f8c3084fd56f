/*
 * Turns a failed player call and its status number into words. InitPlayer's status 1 always means
 * no memory. For LoadModule's status 2, the module header is read again from disk and put through
 * the same ShapeOf and FitOf tests the loader uses, to tell which limit was hit. If no limit was
 * hit, the text reports how many bytes the load needed.
 */
#include "player/load_failure.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/files.h"
#include "player/module_format.h"

namespace player {

namespace {

// The module's header as the loader saw it: bytes past a short file's end
// read as 0. False when the file cannot be read now.
bool ReadHeader(const std::filesystem::path& module, uint8_t (&header)[kModuleHeaderBytes]) {
  const std::filesystem::path folder =
      module.has_parent_path() ? module.parent_path() : std::filesystem::path(".");
  // The name is matched as DOS matches it in the file's folder; with no match, the path as given
  // is opened.
  std::filesystem::path path = pc::FindDosName(folder, module.filename().string());
  if (path.empty()) path = module;
  pc::OpenFailure failure;
  const int fd = pc::OpenRegularFile(path, O_RDONLY, &failure);
  if (fd < 0) return false;
  // Zero-filled first, so a short file's missing bytes read as 0, as the loader's ReadBlock leaves
  // them.
  std::fill(std::begin(header), std::end(header), uint8_t(0));
  size_t have = 0;
  bool ok = true;
  while (have < kModuleHeaderBytes) {
    const ssize_t got = ::read(fd, header + have, kModuleHeaderBytes - have);
    // An interrupted read is retried; any other error marks failure, and a return of 0 is the
    // file's end.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ok = false;
    if (got <= 0) break;
    have += size_t(got);
  }
  ::close(fd);
  return ok;
}

std::string WhyNotLoaded(const std::filesystem::path& module) {
  uint8_t header[kModuleHeaderBytes];
  // With no header to test, the possible causes cannot be told apart, so all of them are named.
  if (!ReadHeader(module, header))
    return "no memory for the pattern block or a sample, or the module is beyond the player's "
           "limits";
  const ModuleShape shape = ShapeOf(header);
  switch (FitOf(shape)) {
    case ModuleFit::TooManyPatterns:
      return "the song plays " + std::to_string(shape.playedPatterns) +
             " patterns; the player loads at most " + std::to_string(kMostLoadedPatterns);
    case ModuleFit::SampleDataTooFar:
      return "the sample data starts at byte " + std::to_string(shape.sampleDataStart) +
             " (after " + std::to_string(shape.storedPatterns) + " patterns), past " +
             std::to_string(kLastSampleDataStart) + ", the furthest the player reads from";
    case ModuleFit::Fits:
      break;
  }
  // The loader's need: every played pattern, plus each sample cut to kLongestSample bytes, as the
  // loader keeps no more.
  uint32_t bytes = uint32_t(shape.playedPatterns) * kPatternBytes;
  for (int k = 1; k <= shape.layout->sampleCount; ++k)
    bytes += std::min(ReadSampleHeader(header, k).lengthBytes, kLongestSample);
  return "no memory for the pattern block and the samples (" + std::to_string(bytes) + " bytes)";
}

}  // namespace

std::string LoadFailureText(std::string_view call, PlayerStatus status,
                            const std::filesystem::path& module) {
  if (status == 0) return "success";
  if (call == "InitPlayer") return status == 1 ? "no memory for the player" : "unknown status";
  switch (status) {
    case 1:
      return "the module file did not open";
    case 2:
      return WhyNotLoaded(module);
    case 3:
      return "the module file could not be read";
    case 5:
      return "the player is not set up";
    default:
      return "unknown status";
  }
}

}  // namespace player
