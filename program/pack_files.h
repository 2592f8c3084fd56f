// The names of the files a pack holds, as the program opens them: the
// program, the viewer and the pack tool all name them from here.
#pragma once

#include <string_view>

namespace program {

inline constexpr const char* kPaletteFileName = "PAL";    // DAC entries 1..250
inline constexpr const char* kPictureFileName = "intro";  // the 64000-byte title picture
inline constexpr const char* kModuleFileName = "music";
// The review files of menu entries 1..10.
inline constexpr const char* kReviewFileNames[10] = {"REV1", "REV2", "REV3", "REV4", "REV5",
                                                     "REV6", "REV7", "REV8", "REV9", "REVA"};
// Every file a pack holds, in that order.
inline constexpr const char* kPackFileNames[13] = {
    kPaletteFileName, kPictureFileName, kModuleFileName, "REV1", "REV2", "REV3", "REV4",
    "REV5",           "REV6",           "REV7",          "REV8", "REV9", "REVA"};
static_assert(
    [] {
      for (int k = 0; k < 10; ++k)
        if (std::string_view(kReviewFileNames[k]) != kPackFileNames[3 + k]) return false;
      return true;
    }(),
    "a pack's reviews are the menu's review files");
// The descrambled text the viewer writes and reads back as a text file.
inline constexpr const char* kPlainTextName = "txt";

}  // namespace program
