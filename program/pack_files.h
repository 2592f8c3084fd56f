// The names of the files a pack holds, as the program opens them: the
// program, the viewer and the pack tool all name them from here.
#pragma once

namespace program {

inline constexpr const char* kPaletteFileName = "PAL";    // DAC entries 1..250
inline constexpr const char* kPictureFileName = "intro";  // the 64000-byte title picture
inline constexpr const char* kModuleFileName = "music";
// The review files of menu entries 1..10.
inline constexpr const char* kReviewFileNames[10] = {"REV1", "REV2", "REV3", "REV4", "REV5",
                                                     "REV6", "REV7", "REV8", "REV9", "REVA"};
// The descrambled text the viewer writes and reads back as a text file.
inline constexpr const char* kPlainTextName = "txt";

}  // namespace program
