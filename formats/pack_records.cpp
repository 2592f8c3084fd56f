#include "formats/pack_records.h"

#include <zlib.h>

#include <cstdint>

namespace formats {
namespace {

std::string Gzip(const std::string& bytes) {
  z_stream z{};
  // Window bits 15 + 16: a gzip stream, its header without a time or name,
  // so that the same pack gives the same file.
  if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    return "";
  std::string out(deflateBound(&z, uLong(bytes.size())), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = uInt(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  const int result = deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return result == Z_STREAM_END ? out : "";
}

}  // namespace

std::string PackRecords(const std::vector<std::pair<std::string, std::string>>& files) {
  std::string records;
  for (const auto& [name, bytes] : files) {
    records += char(name.size());
    records += name;
    const uint32_t size = uint32_t(bytes.size());
    for (int k = 0; k < 4; ++k) records += char(size >> (8 * k) & 0xFF);
    records += bytes;
  }
  return Gzip(records);
}

}  // namespace formats
