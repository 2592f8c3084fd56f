// quillrow-pack build: reproducible, and it never touches its sources.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstring>
#include <map>

#include "tests/pack/pack_test_util.h"
#include "tools/pack/pack_tool.h"

namespace {
namespace fs = std::filesystem;
using packtest::Snapshot;

TEST(Build, DefaultPackIsTheSameByteForByte) {
  packtest::TempDir again;
  const pack::Report report = pack::BuildPack(packtest::PackSource(), again.path());
  ASSERT_EQ(report.errors, 0);
  const auto first = Snapshot(packtest::DefaultPack());
  const auto second = Snapshot(again.path());
  EXPECT_EQ(first.size(), 13u);
  EXPECT_TRUE(first == second);
  for (const char* name : {"PAL", "intro", "music", "REV1", "REV9", "REVA"}) {
    EXPECT_TRUE(first.count(name)) << name;
  }
  EXPECT_EQ(first.at("intro").size(), 64000u);
}

TEST(Build, WritesOnlyIntoItsOutputAndLeavesTheSourcesAlone) {
  packtest::TempDir source;
  fs::copy(packtest::PackSource(), source.path(), fs::copy_options::recursive);
  const auto before = Snapshot(source.path());

  const pack::Report into_itself = pack::BuildPack(source.path(), source.path());
  EXPECT_EQ(into_itself.errors, 1);
  const fs::path inside = source.path() / "out";
  const pack::Report nested = pack::BuildPack(source.path(), inside);
  EXPECT_EQ(nested.errors, 0);
  auto after = Snapshot(source.path());
  for (auto it = after.begin(); it != after.end();) {
    it = it->first.starts_with("out") ? after.erase(it) : std::next(it);
  }
  EXPECT_TRUE(before == after);
}

// An output name that leads to a source (here "music" linked to the score)
// is refused, and then nothing at all is written.
TEST(Build, RefusesToReplaceASourceAndWritesNothing) {
  packtest::TempDir source, out;
  fs::copy(packtest::PackSource(), source.path(), fs::copy_options::recursive);
  fs::create_symlink(source.path() / "music" / "score.txt", out.path() / "music");
  const auto before = Snapshot(source.path());

  const pack::Report report = pack::BuildPack(source.path(), out.path());
  EXPECT_EQ(report.errors, 1);
  EXPECT_NE(report.lines.back().find("\"music\": would overwrite the source"), std::string::npos)
      << report.lines.back();
  EXPECT_TRUE(Snapshot(source.path()) == before);
  EXPECT_EQ(std::distance(fs::directory_iterator(out.path()), fs::directory_iterator()), 1);
}

// A build into its own source directory would put the pack among the
// sources, "music" in the place of the score's directory: it writes nothing.
TEST(Build, IntoItsOwnSourcesWritesNothing) {
  packtest::TempDir source;
  fs::copy(packtest::PackSource(), source.path(), fs::copy_options::recursive);
  const auto before = Snapshot(source.path());
  const pack::Report report = pack::BuildPack(source.path(), source.path());
  std::string text;
  for (const auto& line : report.lines) text += line + "\n";
  EXPECT_EQ(report.errors, 1) << text;
  EXPECT_NE(text.find("the output directory is the source directory; nothing is written"),
            std::string::npos)
      << text;
  // Every file as it was, and no other (a partly written one included).
  EXPECT_TRUE(Snapshot(source.path()) == before) << text;
}

// An output file that is not a regular file is refused, not written into.
TEST(Build, RefusesAnOutputThatIsNotARegularFile) {
  packtest::TempDir out;
  ASSERT_EQ(mkfifo((out.path() / "PAL").c_str(), 0644), 0);
  const pack::Report report = pack::BuildPack(packtest::PackSource(), out.path());
  std::string text;
  for (const auto& line : report.lines) text += line + "\n";
  EXPECT_EQ(report.errors, 1) << text;
  EXPECT_NE(text.find("/PAL: is not a regular file"), std::string::npos) << text;
}

// In an output holding a name in two spellings the build writes the file
// the program reads: the first in byte order.
TEST(Build, WritesTheSpellingTheProgramReads) {
  packtest::TempDir out;
  packtest::WriteBytes(out.path() / "pal", "stale");
  packtest::WriteBytes(out.path() / "PAL", "stale");
  const pack::Report report = pack::BuildPack(packtest::PackSource(), out.path());
  ASSERT_EQ(report.errors, 0);
  EXPECT_EQ(packtest::ReadBytes(out.path() / "PAL"),
            packtest::ReadBytes(packtest::DefaultPack() / "PAL"));
  EXPECT_EQ(packtest::ReadBytes(out.path() / "pal"), "stale");
}

// While it lives, no file of this process may grow past `bytes`: a write
// beyond fails as on a full disk (with "File too large"), which works for
// root and in any file system.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &before_);
    handler_ = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = before_;
    small.rlim_cur = bytes;
    EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &before_);
    std::signal(SIGXFSZ, handler_);
  }

 private:
  struct rlimit before_;
  void (*handler_)(int);
};

// A build that cannot write every file (the picture and the module do not
// fit) replaces nothing: a good pack stays whole, a new folder gets no half
// a pack, no partial file is left, and each failed write says why.
TEST(Build, AFailedWriteLeavesTheOldPackWhole) {
  packtest::TempDir source, old_pack, fresh;
  fs::copy(packtest::PackSource(), source.path(), fs::copy_options::recursive);
  packtest::WriteBytes(source.path() / "reviews" / "01-turnip-tycoon.txt",
                       "graphics: 1\nsound: 2\nplayability: 3\ndesign: 4\noverall: 5\n---\nNew.\n");
  packtest::CopyDefaultPack(old_pack.path());
  const auto before = Snapshot(old_pack.path());
  for (const fs::path& out : {old_pack.path(), fresh.path()}) {
    pack::Report report;
    {
      FileSizeLimit limit(20000);
      report = pack::BuildPack(source.path(), out);
    }
    std::string text;
    for (const auto& line : report.lines) text += line + "\n";
    EXPECT_EQ(report.errors, 2) << text;
    for (const char* name : {"intro", "music"}) {
      EXPECT_NE(text.find("error: \"" + std::string(name) + "\": cannot write " +
                          (out / name).string() + ": " + std::strerror(EFBIG)),
                std::string::npos)
          << text;
    }
    EXPECT_NE(text.find("nothing was replaced"), std::string::npos) << text;
  }
  EXPECT_TRUE(Snapshot(old_pack.path()) == before);
  EXPECT_TRUE(fs::is_empty(fresh.path()));
}

TEST(Build, ReportsMissingAndFaultySources) {
  const struct {
    const char* name;
    void (*damage)(const fs::path&);
    const char* says;
  } cases[] = {
      {"no picture", [](const fs::path& d) { fs::remove(d / "title.png"); }, "no title picture"},
      {"broken picture", [](const fs::path& d) { packtest::WriteBytes(d / "title.png", "GIF89a"); },
       "\"title.png\": is not a PNG"},
      {"nine reviews", [](const fs::path& d) { fs::remove(d / "reviews" / "05-sector-nine.txt"); },
       "holds 9 .txt files"},
      {"review without its ratings",
       [](const fs::path& d) {
         packtest::WriteBytes(d / "reviews" / "01-turnip-tycoon.txt", "hello");
       },
       "\"reviews/01-turnip-tycoon.txt\": line 1: expected \"graphics: N\""},
      {"reviews a file, not a folder",
       [](const fs::path& d) {
         fs::remove_all(d / "reviews");
         packtest::WriteBytes(d / "reviews", "");
       },
       "reviews: Not a directory"},
      {"no music", [](const fs::path& d) { fs::remove_all(d / "music"); }, "no module"},
      {"broken score",
       [](const fs::path& d) {
         packtest::WriteBytes(d / "music" / "score.txt", "phrase p\nQ\nend\n");
       },
       "\"music/score.txt\": line 2"},
      {"a review too long for the viewer",
       [](const fs::path& d) {
         std::string text = "graphics: 1\nsound: 1\nplayability: 1\ndesign: 1\noverall: 1\n---\n";
         for (int k = 0; k < 120; ++k) text += "|line\n";
         packtest::WriteBytes(d / "reviews" / "02-hyperdrome-2000.txt", text);
       },
       "120 lines once wrapped"},
      // Sources that are not regular files are named, never waited on.
      {"title picture a FIFO",
       [](const fs::path& d) {
         fs::remove(d / "title.png");
         ASSERT_EQ(mkfifo((d / "title.png").c_str(), 0644), 0);
       },
       "\"title.png\": is not a regular file"},
      {"module a link to /dev/zero",
       [](const fs::path& d) { fs::create_symlink("/dev/zero", d / "music.mod"); },
       "\"music.mod\": is not a regular file"},
      {"score a FIFO",
       [](const fs::path& d) {
         fs::remove(d / "music" / "score.txt");
         ASSERT_EQ(mkfifo((d / "music" / "score.txt").c_str(), 0644), 0);
       },
       "\"music/score.txt\": is not a regular file"},
      {"review a FIFO",
       [](const fs::path& d) {
         fs::remove(d / "reviews" / "05-sector-nine.txt");
         ASSERT_EQ(mkfifo((d / "reviews" / "05-sector-nine.txt").c_str(), 0644), 0);
       },
       "\"reviews/05-sector-nine.txt\": is not a regular file"},
  };
  for (const auto& c : cases) {
    packtest::TempDir source, out;
    fs::copy(packtest::PackSource(), source.path(), fs::copy_options::recursive);
    c.damage(source.path());
    if (::testing::Test::HasFatalFailure()) return;
    const pack::Report report = pack::BuildPack(source.path(), out.path() / "pack");
    std::string text;
    for (const auto& line : report.lines) text += line + "\n";
    EXPECT_GE(report.errors, 1) << c.name;
    EXPECT_NE(text.find(c.says), std::string::npos) << c.name << "\n" << text;
    EXPECT_FALSE(fs::exists(out.path() / "pack")) << c.name;  // nothing half-written
  }
}

// The files a build takes, as `quillrow-pack sources` lists them for the
// maker page: the page opens what a build would read, and nothing else.
TEST(Build, TakesTheSourcesItChooses) {
  const struct {
    const char* name;
    void (*change)(const fs::path&);
    const char* picture;  // "" none
    const char* module;
    const char* score;
    const char* says;  // an error in the report, "" none
  } cases[] = {
      {"as they stand", [](const fs::path&) {}, "title.png", "", "music/score.txt", ""},
      {"the only picture, of another name",
       [](const fs::path& d) { fs::rename(d / "title.png", d / "Art.PNG"); }, "Art.PNG", "",
       "music/score.txt", ""},
      {"a module before the score",
       [](const fs::path& d) { packtest::WriteBytes(d / "tune.MOD", "M"); }, "title.png",
       "tune.MOD", "", ""},
      {"two pictures and no title.png",
       [](const fs::path& d) {
         fs::rename(d / "title.png", d / "a.png");
         fs::copy_file(d / "a.png", d / "b.png");
       },
       "", "", "music/score.txt", "several .png files and no title.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    packtest::TempDir source;
    fs::copy(packtest::PackSource(), source.path(), fs::copy_options::recursive);
    c.change(source.path());
    pack::Report report;
    const pack::SourcesTaken taken = pack::TakeSources(source.path(), report);
    const auto within = [&](const fs::path& p) {
      return p.empty() ? std::string() : p.lexically_relative(source.path()).generic_string();
    };
    EXPECT_EQ(within(taken.picture), c.picture);
    EXPECT_EQ(within(taken.module), c.module);
    EXPECT_EQ(within(taken.score), c.score);
    ASSERT_EQ(taken.reviews.size(), 10u);
    EXPECT_EQ(within(taken.reviews[0]), "reviews/01-turnip-tycoon.txt");
    EXPECT_EQ(within(taken.reviews[9]), "reviews/10-tax-attack.txt");
    const std::string text = report.lines.empty() ? "" : report.lines.front();
    if (*c.says) {
      EXPECT_NE(text.find(c.says), std::string::npos) << text;
    } else {
      EXPECT_EQ(report.errors, 0) << text;
    }
  }
}

}  // namespace
