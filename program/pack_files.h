// The names of the files a pack holds, as the program opens them: the
// program, the viewer and the pack tool all name them from here.
#pragma once

#include "program/pack_file_list.h"

namespace program {

// Every file a pack holds, in order (made from program/pack_files.txt): the
// palette (DAC entries 1..250), the 64000-byte title picture, the module,
// and the review files of menu entries 1..10.
inline constexpr const char* kPaletteFileName = kPackFileNames[0];
inline constexpr const char* kPictureFileName = kPackFileNames[1];
inline constexpr const char* kModuleFileName = kPackFileNames[2];
inline constexpr const char* kReviewFileNames[10] = {
    kPackFileNames[3],  kPackFileNames[4], kPackFileNames[5], kPackFileNames[6],
    kPackFileNames[7],  kPackFileNames[8], kPackFileNames[9], kPackFileNames[10],
    kPackFileNames[11], kPackFileNames[12]};
// The descrambled text the viewer writes and reads back as a text file.
inline constexpr const char* kPlainTextName = "txt";

}  // namespace program
