// The page saves no screen files: its screenshot button takes the canvas as
// a PNG, and its runs ask for no snaps.
#include <cstdio>

#include "host/page_constants.h"
#include "host/snapshot.h"

namespace host {

bool SaveScreen(const std::filesystem::path& dir, const std::string& stem, std::string* error) {
  *error = "no screen files in the browser (" + (dir / stem).string() + ")";
  return false;
}

std::string FrameStem(uint64_t frame) {
  char name[32];
  std::snprintf(name, sizeof name, "%s%06llu", page::kSnapshotStem,
                static_cast<unsigned long long>(frame));
  return name;
}

}  // namespace host
