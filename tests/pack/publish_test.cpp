// The one-file disk: the page with the pack inside it, the pack unpacked
// again equal to the pack's files, and nothing written where the disk would
// not run.
#include "tools/pack/publish.h"

#include <gtest/gtest.h>

#include <map>

#include "formats/pack_records.h"
#include "program/pack_files.h"
#include "tests/command_run.h"
#include "tests/pack/pack_test_util.h"

namespace {
namespace fs = std::filesystem;

const std::string kPage = std::string(
                              "<!doctype html><p>the page</p>\n<script "
                              "type=\"application/x-quillrow-pack\" id=\"disk-pack\">") +
                          formats::kDiskPackMarker + "</script>\n";

// The pack a published page carries, read back from it.
std::map<std::string, std::string> PackInPage(const std::string& html) {
  const auto files = packtest::UnpackRecords(packtest::RecordsInPage(html));
  return {files.begin(), files.end()};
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
  EXPECT_EQ(html.find(formats::kDiskPackMarker), std::string::npos);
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

// The web build packs the site's files with the tool's records command:
// the same writer as the disk's, the pack's files under the names the
// program opens, in its order.
TEST(Records, TheToolWritesWhatTheDiskCarries) {
  packtest::TempDir dir;
  fs::create_directories(dir.path() / "pack");
  packtest::CopyDefaultPack(dir.path() / "pack");
  packtest::WriteBytes(dir.path() / "page.html", kPage);
  ASSERT_EQ(pack::PublishPack(dir.path() / "pack", dir.path() / "page.html",
                              dir.path() / "disk.html", &Loads)
                .errors,
            0);
  const auto tool = [&](const std::string& args) {
    return RunCommand(std::string("exec ") + QUILLROW_PACK + " records " + args + " 2>&1");
  };
  const std::string pack = (dir.path() / "pack").string();
  const CommandRun whole = tool(pack + " " + (dir.path() / "pack.bin").string());
  ASSERT_EQ(whole.exit_code, 0) << whole.output;
  EXPECT_EQ(packtest::ReadBytes(dir.path() / "pack.bin"),
            packtest::RecordsInPage(packtest::ReadBytes(dir.path() / "disk.html")));

  // A spelling of its own is carried by the program's name; a file missing
  // is left out, the rest kept in order.
  fs::rename(dir.path() / "pack" / "REV3", dir.path() / "pack" / "rev3");
  fs::remove(dir.path() / "pack" / "REVA");
  ASSERT_EQ(tool(pack + " " + (dir.path() / "part.bin").string()).exit_code, 0);
  bool ok = false;
  const auto part = packtest::UnpackRecords(packtest::ReadBytes(dir.path() / "part.bin"), &ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(part.size(), 12u);
  for (size_t k = 0; k < part.size(); ++k) {
    const std::string name = program::kPackFileNames[k];
    EXPECT_EQ(part[k].first, name);
    EXPECT_EQ(part[k].second, packtest::ReadBytes(dir.path() / "pack" / (k == 5 ? "rev3" : name)))
        << name;
  }

  // Files named, in the order named; one missing writes nothing.
  ASSERT_EQ(tool(pack + " " + (dir.path() / "two.bin").string() + " intro PAL").exit_code, 0);
  const auto two = packtest::UnpackRecords(packtest::ReadBytes(dir.path() / "two.bin"));
  ASSERT_EQ(two.size(), 2u);
  EXPECT_EQ(two[0].first, "intro");
  EXPECT_EQ(two[1].first, "PAL");
  EXPECT_EQ(two[1].second, packtest::ReadBytes(dir.path() / "pack" / "PAL"));
  const CommandRun missing = tool(pack + " " + (dir.path() / "none.bin").string() + " REVA");
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_NE(missing.output.find("REVA"), std::string::npos) << missing.output;
  EXPECT_FALSE(fs::exists(dir.path() / "none.bin"));

  // The page's place for the pack, as the web build writes it.
  EXPECT_EQ(tool("--marker").output, std::string(formats::kDiskPackMarker) + "\n");
  // Not among the commands an author is shown.
  EXPECT_EQ(RunCommand(std::string(QUILLROW_PACK) + " --help").output.find("records"),
            std::string::npos);
}

}  // namespace
