# The pack's file names, read from program/pack_files.txt, the one list of
# them: QUILLROW_PACK_FILES for the build's own lists, and the C++ header the
# program and the tools name them from (program/pack_file_list.h in the
# build's generated/ directory).
file(STRINGS ${CMAKE_SOURCE_DIR}/program/pack_files.txt QUILLROW_PACK_FILES REGEX "^[^#]")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/program/pack_files.txt)
list(LENGTH QUILLROW_PACK_FILES count)
if(NOT count EQUAL 13)
  message(FATAL_ERROR "program/pack_files.txt must name 13 files, not ${count}")
endif()
list(JOIN QUILLROW_PACK_FILES "\", \"" quoted)
set(QUILLROW_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
file(CONFIGURE OUTPUT ${QUILLROW_GENERATED_DIR}/program/pack_file_list.h CONTENT
"// Made by the build from program/pack_files.txt.
#pragma once

namespace program {
inline constexpr const char* kPackFileNames[13] = {\"${quoted}\"};
}  // namespace program
")
include_directories(${QUILLROW_GENERATED_DIR})

# The same list as an ES module for the page and the maker, written to OUT.
function(quillrow_pack_files_js out)
  list(JOIN QUILLROW_PACK_FILES "', '" quoted)
  file(CONFIGURE OUTPUT ${out} CONTENT
"// Made by the build from program/pack_files.txt: the files a pack holds, in order.
export const kPackFileNames = Object.freeze(['${quoted}']);
")
endfunction()
