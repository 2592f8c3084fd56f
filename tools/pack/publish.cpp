/*
 * Builds the one-file disk. The pack must first pass CheckPack, and the output name must not be
 * any spelling of the pack's own files. The page's single marker is then replaced by the Base64
 * text of the pack's files packed into records, and the page is written through WriteAllOrNone.
 * FindDiskPage looks for the page in two places relative to the tool's directory. Each failure
 * adds an error to the report and returns before anything is written.
 */
#include "tools/pack/publish.h"

#include <cstdint>

#include "formats/pack_records.h"
#include "platform/files.h"
#include "program/pack_files.h"

namespace pack {
namespace fs = std::filesystem;

namespace {

// Standard Base64 with '=' padding: each group of three bytes becomes four digits. A short last
// group such as the two bytes "Ma" is padded with zero bits to 0x4D6100 and gives "TWE=".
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
    // The first candidate found wins; lexically_normal drops the ".." steps from the path it
    // returns.
    if (fs::is_regular_file(candidate, error)) return candidate.lexically_normal();
  }
  return {};
}

Report PublishPack(const fs::path& pack_dir, const fs::path& page, const fs::path& out,
                   ModuleLoader loader) {
  Report report = CheckPack(pack_dir, loader);
  if (report.errors > 0) {
    report.Error(out.string(), "not written: the program cannot run this pack");
    return report;
  }
  const std::string shown = out.filename().string();
  // A new "REV1" beside "rev1" would sort first and be read instead: any
  // spelling of the pack's own names is refused, "txt" included.
  std::vector<std::string> names;
  for (const char* name : program::kPackFileNames) names.push_back(pc::DosUpperCase(name));
  names.push_back(pc::DosUpperCase(program::kPlainTextName));
  if (pc::IsDosNameIn(out, pack_dir, names)) {
    report.Error(out.string(), "not written: it would be the pack's own file \"" +
                                   pc::DosUpperCase(shown) + "\"");
    return report;
  }
  std::string html, why;
  if (!ReadWholeFile(page, &html, &why)) {
    report.Error(page.string(), why);
    return report;
  }
  const size_t marker = html.find(formats::kDiskPackMarker);
  // A second search starting just past the first match rejects a page holding the marker twice, as
  // well as one that lacks it.
  if (marker == std::string::npos ||
      html.find(formats::kDiskPackMarker, marker + 1) != std::string::npos) {
    report.Error(page.string(), "is not the disk's page (it should hold its pack's place once)");
    return report;
  }

  // The files as the program names them, each the one the program opens.
  std::vector<std::pair<std::string, std::string>> files;
  // The page and every pack file read are recorded as sources, so the output can replace none of
  // them.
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
  const std::string packed = formats::PackRecords(files);
  if (packed.empty()) {
    report.Error(shown, "the pack could not be compressed");
    return report;
  }
  html.replace(marker, std::string(formats::kDiskPackMarker).size(), Base64(packed));

  const std::vector<FileToWrite> disk = {{out, shown, &html}};
  WriteAllOrNone(disk, sources, "would replace the file it is made from: ", report);
  if (report.errors == 0)
    report.Note("the disk: " + out.string() + ", " + std::to_string(html.size()) +
                " bytes, opens in a browser from a file");
  return report;
}

}  // namespace pack
