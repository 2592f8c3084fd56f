/*
 * Test helpers for the pack tests. They make scratch directories, read and write whole files,
 * snapshot directory trees, and build the repository's pack once per run for tests to share or
 * copy. They also undo what a published page does to the pack's records: the base64 text in the
 * page's script element is decoded, gunzipped and then split into named files. `RecordsInPage` and
 * `UnpackRecords` are meant to be called in that order.
 */
#include "tests/pack/pack_test_util.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <fstream>
#include <iterator>

#include "tools/pack/pack_tool.h"

namespace packtest {
namespace fs = std::filesystem;

namespace {

// Standard base64 alphabet. Each character adds 6 bits and a byte is emitted whenever 8 or more
// are held. Four characters give three bytes: held goes 6, 12→4, 10→2, 8→0. Decoding stops at the
// first '='.
std::string FromBase64(const std::string& text) {
  const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bytes;
  uint32_t bits = 0;
  int held = 0;
  for (char c : text) {
    if (c == '=') break;
    bits = bits << 6 | uint32_t(digits.find(c));
    if ((held += 6) >= 8) bytes += char(bits >> (held -= 8) & 0xFF);
  }
  return bytes;
}

// Window bits 15 + 16 make zlib accept only a gzip wrapper. The result is true only on
// Z_STREAM_END, so a stream whose input runs out first (Z_BUF_ERROR with no input left) returns
// false with what was decoded so far.
bool Gunzip(const std::string& packed, std::string* out) {
  z_stream z{};
  if (inflateInit2(&z, 15 + 16) != Z_OK) return false;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  z.avail_in = uInt(packed.size());
  int result = Z_OK;
  char chunk[1 << 16];
  while (result == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(chunk);
    z.avail_out = sizeof chunk;
    result = inflate(&z, Z_NO_FLUSH);
    out->append(chunk, sizeof chunk - z.avail_out);
    if (result == Z_BUF_ERROR && z.avail_in == 0) break;  // cut short
  }
  inflateEnd(&z);
  return result == Z_STREAM_END;
}

}  // namespace

// Each record is a one-byte name length, the name, a four-byte little-endian size, then that many
// bytes. For example, size bytes 10 27 00 00 give 0x2710 = 10000.
std::vector<std::pair<std::string, std::string>> UnpackRecords(const std::string& packed,
                                                               bool* whole) {
  std::vector<std::pair<std::string, std::string>> files;
  std::string records;
  bool ok = Gunzip(packed, &records);
  for (size_t at = 0; ok && at < records.size();) {
    const size_t length = uint8_t(records[at]);
    std::string name = records.substr(at + 1, length);
    at += 1 + length;
    // substr clamps a name running past the end, so this bounds check is what catches a record cut
    // inside its name or size.
    ok = at + 4 <= records.size();
    if (!ok) break;
    uint32_t size = 0;
    for (int k = 3; k >= 0; --k) size = size << 8 | uint8_t(records[at + k]);
    at += 4;
    // Compared against the bytes left rather than at + size, so a huge size cannot overflow past
    // the check.
    ok = size <= records.size() - at;
    if (ok) files.emplace_back(std::move(name), records.substr(at, size));
    at += size;
  }
  // Any damaged record drops every file, even the ones read before it.
  if (!ok) files.clear();
  if (whole) *whole = ok;
  return files;
}

std::string RecordsInPage(const std::string& html) {
  const std::string open = "id=\"disk-pack\">";
  const size_t start = html.find(open);
  // A page with no pack element gives the empty string.
  if (start == std::string::npos) return "";
  const size_t from = start + open.size();
  // Without a closing tag, find gives npos and substr takes the rest of the page.
  return FromBase64(html.substr(from, html.find("</script>", from) - from));
}

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  // The process id separates concurrent test processes, and the counter separates directories
  // within one process.
  path_ = fs::temp_directory_path() /
          ("quillrow-pack-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  // Clears anything left by an earlier run that had the same process id.
  fs::remove_all(path_);
  fs::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code code;
  // The error_code form keeps the destructor from throwing.
  fs::remove_all(path_, code);
}

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Keys sort in std::map, so two snapshots compare equal only with the same names and the same
// bytes.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file())
      files[fs::relative(entry.path(), dir).string()] = ReadBytes(entry.path());
  }
  return files;
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  // trunc makes a shorter write leave no old tail behind.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

fs::path PackSource() { return QUILLROW_PACK_SOURCE; }

// Static locals build the pack on the first call only. Its directory lives until the process
// exits, and a failed build is reported by EXPECT in whichever test called first.
const fs::path& DefaultPack() {
  static TempDir dir;  // removed when the run ends
  static const bool built = [] {
    const pack::Report report = pack::BuildPack(PackSource(), dir.path());
    EXPECT_EQ(report.errors, 0) << testing::PrintToString(report.lines);
    return report.errors == 0;
  }();
  (void)built;
  return dir.path();
}

void CopyDefaultPack(const fs::path& to) {
  // Only the pack's top-level files are copied, each replacing any file of the same name in `to`.
  for (const auto& entry : fs::directory_iterator(DefaultPack())) {
    fs::copy_file(entry.path(), to / entry.path().filename(), fs::copy_options::overwrite_existing);
  }
}

}  // namespace packtest
