// The packed records: a pack's files as a disk page carries them. Written
// here only; the page reads them with pack-records.js.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace formats {

// Where a published disk's page holds its pack, as base64 of the records.
inline constexpr const char* kDiskPackMarker = "@QUILLROW-PACK@";

// Records of a byte of name length, the name, the size as 32 bits
// little-endian and the bytes, the whole gzip-compressed with no time or
// name in its header, so that the same pack gives the same bytes. Empty if
// the compression fails.
std::string PackRecords(const std::vector<std::pair<std::string, std::string>>& files);

}  // namespace formats
