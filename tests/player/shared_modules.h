// The shared folder of real modules beside the project (../shared/modules),
// which the whole-song tests play. A checkout without it skips them and says
// so; CI sets QUILLROW_REQUIRE_SHARED_MODULES=1, where a missing folder fails
// them instead, so that they never pass there unplayed.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace sharedmodules {

inline const std::filesystem::path kDir = QUILLROW_MODULES_DIR;

inline bool Required() {
  const char* value = std::getenv("QUILLROW_REQUIRE_SHARED_MODULES");
  return value && *value && std::strcmp(value, "0") != 0;
}

}  // namespace sharedmodules

// Ends the running test where the shared folder is absent: skipped, naming
// the folder, or failed where the folder is required.
#define SKIP_WITHOUT_SHARED_MODULES()                                                      \
  do {                                                                                     \
    if (!std::filesystem::is_directory(sharedmodules::kDir)) {                             \
      if (sharedmodules::Required())                                                       \
        FAIL() << "the shared modules are required (QUILLROW_REQUIRE_SHARED_MODULES) but " \
               << sharedmodules::kDir << " is not a folder";                               \
      GTEST_SKIP() << "skipped: the shared modules are not at " << sharedmodules::kDir     \
                   << " (set QUILLROW_REQUIRE_SHARED_MODULES=1 to make this a failure)";   \
    }                                                                                      \
  } while (false)
