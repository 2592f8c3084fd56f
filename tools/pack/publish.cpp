#include "tools/pack/publish.h"

#include <zlib.h>

#include <cstdint>

#include "platform/files.h"
#include "program/pack_files.h"

namespace pack {
namespace fs = std::filesystem;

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

std::string Base64(const std::string& bytes) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    const size_t n = std::min<size_t>(3, bytes.size() - i);
    uint32_t v = 0;
    for (size_t k = 0; k < 3; ++k) v = v << 8 | (k < n ? uint8_t(bytes[i + k]) : 0);
    for (size_t k = 0; k < 4; ++k) text += k <= n ? kDigits[v >> (18 - 6 * k) & 63] : '=';
  }
  return text;
}

}  // namespace

fs::path FindDiskPage(const fs::path& tool) {
  std::error_code error;
  const fs::path dir = fs::weakly_canonical(tool, error).parent_path();
  for (const fs::path& candidate : {dir / ".." / "share" / "quillrow" / "web" / kDiskPageName,
                                    dir / ".." / "build-web" / "site" / kDiskPageName}) {
    if (fs::is_regular_file(candidate, error)) return candidate.lexically_normal();
  }
  return {};
}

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

Report PublishPack(const fs::path& pack_dir, const fs::path& page, const fs::path& out,
                   ModuleLoader loader) {
  Report report = CheckPack(pack_dir, loader);
  if (report.errors > 0) {
    report.Error(out.string(), "not written: the program cannot run this pack");
    return report;
  }
  const std::string shown = out.filename().string();
  std::string html, why;
  if (!ReadWholeFile(page, &html, &why)) {
    report.Error(page.string(), why);
    return report;
  }
  const size_t marker = html.find(kDiskPackMarker);
  if (marker == std::string::npos || html.find(kDiskPackMarker, marker + 1) != std::string::npos) {
    report.Error(page.string(), "is not the disk's page (it should hold its pack's place once)");
    return report;
  }

  // The files as the program names them, each the one the program opens.
  std::vector<std::pair<std::string, std::string>> files;
  std::vector<fs::path> sources = {page};
  for (const char* name : program::kPackFileNames) {
    const fs::path path = pc::FindDosName(pack_dir, name);
    std::string bytes;
    if (path.empty() || !ReadWholeFile(path, &bytes, &why)) {
      report.Error(name, path.empty() ? "is missing" : why);
      return report;
    }
    sources.push_back(path);
    files.emplace_back(name, std::move(bytes));
  }
  const std::string packed = PackRecords(files);
  if (packed.empty()) {
    report.Error(shown, "the pack could not be compressed");
    return report;
  }
  html.replace(marker, std::string(kDiskPackMarker).size(), Base64(packed));

  const std::vector<FileToWrite> disk = {{out, shown, &html}};
  WriteAllOrNone(disk, sources, "would replace the file it is made from: ", report);
  if (report.errors == 0)
    report.Note("the disk: " + out.string() + ", " + std::to_string(html.size()) +
                " bytes, opens in a browser from a file");
  return report;
}

}  // namespace pack
