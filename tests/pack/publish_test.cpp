// The one-file disk: the page with the pack inside it, the pack unpacked
// again equal to the pack's files, and nothing written where the disk would
// not run.
#include "tools/pack/publish.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <map>

#include "tests/command_run.h"
#include "tests/pack/pack_test_util.h"

namespace {
namespace fs = std::filesystem;

const std::string kPage =
    "<!doctype html><p>the page</p>\n<script type=\"application/x-quillrow-pack\" "
    "id=\"disk-pack\">@QUILLROW-PACK@</script>\n";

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

std::string Gunzip(const std::string& packed) {
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, 15 + 16), Z_OK);
  std::string out(1 << 20, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  z.avail_in = uInt(packed.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  inflateEnd(&z);
  return out;
}

// The records as the page unpacks them: name length, name, size, bytes.
std::map<std::string, std::string> Unpack(const std::string& records) {
  std::map<std::string, std::string> files;
  for (size_t at = 0; at < records.size();) {
    const size_t length = uint8_t(records[at]);
    const std::string name = records.substr(at + 1, length);
    at += 1 + length;
    uint32_t size = 0;
    for (int k = 3; k >= 0; --k) size = size << 8 | uint8_t(records[at + k]);
    at += 4;
    files[name] = records.substr(at, size);
    at += size;
  }
  return files;
}

// The pack a published page carries, read back from it.
std::map<std::string, std::string> PackInPage(const std::string& html) {
  const std::string open = "id=\"disk-pack\">";
  const size_t start = html.find(open) + open.size();
  return Unpack(Gunzip(FromBase64(html.substr(start, html.find("</script>", start) - start))));
}

int Loads(const fs::path&, std::string* meaning) {
  *meaning = "loads";
  return 0;
}

TEST(Publish, ThePageCarriesEveryPackFileByTheNameTheProgramOpens) {
  packtest::TempDir dir;
  fs::create_directories(dir.path() / "pack");
  packtest::CopyDefaultPack(dir.path() / "pack");
  // A spelling of its own: the file is the one the program opens, carried
  // under the name the program asks for.
  fs::rename(dir.path() / "pack" / "REV3", dir.path() / "pack" / "rev3");
  packtest::WriteBytes(dir.path() / "page.html", kPage);
  const pack::Report report = pack::PublishPack(dir.path() / "pack", dir.path() / "page.html",
                                                dir.path() / "disk.html", &Loads);
  ASSERT_EQ(report.errors, 0) << report.lines.back();
  const std::string html = packtest::ReadBytes(dir.path() / "disk.html");
  EXPECT_EQ(html.find("@QUILLROW-PACK@"), std::string::npos);
  EXPECT_EQ(html.substr(0, 30), kPage.substr(0, 30));
  const auto carried = PackInPage(html);
  const auto files = packtest::Snapshot(dir.path() / "pack");
  ASSERT_EQ(carried.size(), 13u);
  for (const auto& [name, bytes] : files) {
    const std::string as_opened = name == "rev3" ? "REV3" : name;
    ASSERT_TRUE(carried.count(as_opened)) << name;
    EXPECT_EQ(carried.at(as_opened), bytes) << name;
  }
  // The same pack gives the same file.
  pack::PublishPack(dir.path() / "pack", dir.path() / "page.html", dir.path() / "again.html",
                    &Loads);
  EXPECT_EQ(packtest::ReadBytes(dir.path() / "again.html"), html);
}

TEST(Publish, WritesNothingWhereTheDiskWouldNotRun) {
  packtest::TempDir dir;
  fs::create_directories(dir.path() / "pack");
  packtest::CopyDefaultPack(dir.path() / "pack");
  packtest::WriteBytes(dir.path() / "page.html", kPage);
  packtest::WriteBytes(dir.path() / "not-the-page.html", "<p>no place for a pack</p>");
  fs::create_directories(dir.path() / "broken");
  packtest::WriteBytes(dir.path() / "broken" / "PAL", "");
  // One fault alone, that the program would stop on: a review cut short.
  fs::create_directories(dir.path() / "one-fault");
  packtest::CopyDefaultPack(dir.path() / "one-fault");
  packtest::WriteBytes(dir.path() / "one-fault" / "REV7", "");
  const struct {
    const char* pack;
    const char* page;
    const char* says;
  } cases[] = {
      {"broken", "page.html", "the program cannot run this pack"},
      {"one-fault", "page.html", "disk.html\": not written: the program cannot run this pack"},
      {"pack", "not-the-page.html", "is not the disk's page"},
      {"pack", "missing.html", "missing.html"},
  };
  for (const auto& c : cases) {
    const pack::Report report = pack::PublishPack(dir.path() / c.pack, dir.path() / c.page,
                                                  dir.path() / "disk.html", &Loads);
    EXPECT_GT(report.errors, 0) << c.pack << " " << c.page;
    std::string all;
    for (const auto& line : report.lines) all += line + "\n";
    EXPECT_NE(all.find(c.says), std::string::npos) << all;
    EXPECT_FALSE(fs::exists(dir.path() / "disk.html")) << c.pack << " " << c.page;
  }
  // The page the disk is made from is never its output.
  const pack::Report onto_page = pack::PublishPack(dir.path() / "pack", dir.path() / "page.html",
                                                   dir.path() / "page.html", &Loads);
  EXPECT_GT(onto_page.errors, 0);
  EXPECT_EQ(packtest::ReadBytes(dir.path() / "page.html"), kPage);
}

// The disk is never written over one of the pack's own files, by its name
// or any other spelling of it ("txt" included): a new "REV1" beside "rev1"
// would sort first and be the file the program reads.
TEST(Publish, NeverWritesOverThePacksOwnFiles) {
  packtest::TempDir dir;
  const fs::path pack = dir.path() / "pack";
  fs::create_directories(pack);
  packtest::CopyDefaultPack(pack);
  fs::rename(pack / "REV2", pack / "rev2");
  packtest::WriteBytes(dir.path() / "page.html", kPage);
  const auto before = packtest::Snapshot(pack);
  for (const char* name : {"REV1", "rev1", "REV2", "Pal", "txt", "TXT"}) {
    const pack::Report report =
        pack::PublishPack(pack, dir.path() / "page.html", pack / name, &Loads);
    std::string all;
    for (const auto& line : report.lines) all += line + "\n";
    EXPECT_GT(report.errors, 0) << name << "\n" << all;
    EXPECT_NE(all.find("not written"), std::string::npos) << name << "\n" << all;
    EXPECT_EQ(packtest::Snapshot(pack), before) << name;
  }
}

// Out of memory (under a limit that lets the tool start but not hold a
// picture of 15 MiB several times over), the tool says so as the program
// does, exits 1 and leaves no file, whole or partial.
TEST(Publish, OutOfMemorySaysSoAndWritesNothing) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit";
#endif
  packtest::TempDir dir;
  const fs::path pack = dir.path() / "pack";
  fs::create_directories(pack);
  packtest::CopyDefaultPack(pack);
  fs::resize_file(pack / "intro", 15u << 20);
  fs::create_directories(dir.path() / "out");
  packtest::WriteBytes(dir.path() / "page.html", kPage);
  const CommandRun run =
      RunCommand("ulimit -v 80000; exec " + std::string(QUILLROW_PACK) + " publish --page " +
                 (dir.path() / "page.html").string() + " " + pack.string() + " " +
                 (dir.path() / "out" / "disk.html").string() + " 2>&1");
  EXPECT_EQ(run.exit_code, 1) << run.output;
  EXPECT_NE(run.output.find("quillrow-pack: out of memory\n"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("terminate"), std::string::npos) << run.output;
  EXPECT_TRUE(fs::is_empty(dir.path() / "out"));
}

TEST(Publish, WithoutThePageTheToolSaysHowToGetIt) {
  packtest::TempDir dir;
  // A tool with no web build beside it and none installed.
  fs::create_directories(dir.path() / "bin");
  fs::copy_file(QUILLROW_PACK, dir.path() / "bin" / "quillrow-pack");
  const std::string publish =
      " publish " + packtest::DefaultPack().string() + " " + (dir.path() / "disk.html").string();
  const CommandRun lost =
      RunCommand("exec " + (dir.path() / "bin" / "quillrow-pack").string() + publish + " 2>&1");
  EXPECT_EQ(lost.exit_code, 1);
  EXPECT_NE(lost.output.find("scripts/web.sh"), std::string::npos) << lost.output;
  EXPECT_NE(lost.output.find("--page"), std::string::npos) << lost.output;
  // Installed beside the tools' data, it is found.
  fs::create_directories(dir.path() / "share" / "quillrow" / "web");
  packtest::WriteBytes(dir.path() / "share" / "quillrow" / "web" / pack::kDiskPageName, kPage);
  const CommandRun found =
      RunCommand("exec " + (dir.path() / "bin" / "quillrow-pack").string() + publish + " 2>&1");
  EXPECT_EQ(found.exit_code, 0) << found.output;
  EXPECT_EQ(PackInPage(packtest::ReadBytes(dir.path() / "disk.html")).size(), 13u);
}

}  // namespace
