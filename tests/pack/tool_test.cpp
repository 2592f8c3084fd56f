// quillrow-pack as a command: its exit codes and messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "formats/pack_text.h"
#include "tests/command_run.h"
#include "tests/pack/pack_test_util.h"

namespace {
namespace fs = std::filesystem;

// `shell_prefix` runs first in the same shell, e.g. to limit file sizes.
CommandRun RunPack(const std::string& arguments, const std::string& shell_prefix = "") {
  return RunCommand(shell_prefix + "exec " + std::string(QUILLROW_PACK) + " " + arguments +
                    " 2>&1");
}

// Mistakes on the command line exit with 2, as the other commands do, name
// the mistake and point at --help.
TEST(PackTool, CommandLineMistakesExitWithTwo) {
  const struct {
    const char* arguments;
    const char* says;
  } cases[] = {
      {"--bogus", "The following argument was not expected: --bogus"},
      {"", "A subcommand is required"},
      {"frobnicate", "not expected: frobnicate"},
      {"check", "DIR is required"},
      {"check a b", "not expected: b"},
      {"scramble only-in", "OUT is required"},
      {"build --nope a b", "not expected: --nope"},
      {"extract only-a-pack", "SOURCE_DIR is required"},
      {"extract a b c", "not expected: c"},
      // What was typed is shown with its control characters escaped.
      {"check a '\x1b[2J'", "not expected: \\x1b[2J"},
  };
  for (const auto& c : cases) {
    const CommandRun run = RunPack(c.arguments);
    EXPECT_EQ(run.exit_code, 2) << c.arguments << "\n" << run.output;
    EXPECT_TRUE(run.output.starts_with("quillrow-pack: ")) << c.arguments << "\n" << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << c.arguments << "\n" << run.output;
    EXPECT_NE(run.output.find("Run 'quillrow-pack --help' for the options."), std::string::npos)
        << c.arguments;
    EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << run.output;
  }
  const CommandRun help = RunPack("--help");
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.output.find("scramble"), std::string::npos) << help.output;
  EXPECT_NE(help.output.find("extract"), std::string::npos) << help.output;
}

// stdout and stderr apart, stderr through a file.
struct SplitRun {
  int exit_code = -1;
  std::string out, err;
};
SplitRun RunPackSplit(const std::string& arguments, const fs::path& err_file) {
  const CommandRun run = RunPack(arguments + " 2>" + err_file.string() + " #");
  return SplitRun{run.exit_code, run.output, packtest::ReadBytes(err_file)};
}

// The command takes the default pack apart, and the build command (which
// checks what it wrote) makes the same pack of it. A review the viewer cuts is
// extracted with a warning on stderr only; a pack it cannot read exits 1.
TEST(PackTool, ExtractAndBuildGiveTheSamePack) {
  packtest::TempDir work;
  const fs::path err = work.path() / "err.txt", source = work.path() / "source",
                 rebuilt = work.path() / "pack";
  const SplitRun extracted =
      RunPackSplit("extract " + packtest::DefaultPack().string() + " " + source.string(), err);
  EXPECT_EQ(extracted.exit_code, 0) << extracted.out << extracted.err;
  EXPECT_EQ(extracted.err, "");
  EXPECT_NE(extracted.out.find("Result: 12 files written."), std::string::npos) << extracted.out;
  const CommandRun built = RunPack("build " + source.string() + " " + rebuilt.string());
  EXPECT_EQ(built.exit_code, 0) << built.output;
  for (const auto& entry : fs::directory_iterator(packtest::DefaultPack())) {
    EXPECT_EQ(packtest::ReadBytes(entry.path()),
              packtest::ReadBytes(rebuilt / entry.path().filename()))
        << entry.path().filename();
  }

  std::string long_review = "1 2 3 4 5\r\n";
  for (int k = 0; k < 120; ++k) long_review += "line " + std::to_string(k) + "\r\n";
  packtest::WriteBytes(rebuilt / "REV7", pack::Scramble(long_review));
  const SplitRun cut =
      RunPackSplit("extract " + rebuilt.string() + " " + (work.path() / "cut").string(), err);
  EXPECT_EQ(cut.exit_code, 0) << cut.out << cut.err;
  EXPECT_EQ(cut.err,
            "warning: \"REV7\": has 120 lines; the viewer shows its first 100: extracted as it "
            "shows them\n");
  EXPECT_EQ(cut.out.find("warning"), std::string::npos) << cut.out;

  fs::remove(rebuilt / "intro");
  const SplitRun broken =
      RunPackSplit("extract " + rebuilt.string() + " " + (work.path() / "none").string(), err);
  EXPECT_EQ(broken.exit_code, 1);
  EXPECT_NE(broken.err.find("error: \"intro\": is missing"), std::string::npos) << broken.err;
  EXPECT_NE(broken.out.find("Result: nothing written."), std::string::npos) << broken.out;
  EXPECT_FALSE(fs::exists(work.path() / "none"));
}

// A scramble whose output cannot be written whole (the file may not grow past
// 512 bytes, as on a full disk) leaves the old output as it was, leaves no
// partial file, and blames the output with the system's reason.
TEST(PackTool, ScrambleOntoAFullDiskKeepsTheOldOutput) {
  packtest::TempDir dir;
  const fs::path in = dir.path() / "review.txt", out = dir.path() / "REV1";
  packtest::WriteBytes(in, std::string(5000, 'x'));
  packtest::WriteBytes(out, "the good old review");
  const std::string arguments = "scramble " + in.string() + " " + out.string();

  const CommandRun full = RunPack(arguments, "trap '' XFSZ; ulimit -f 1; ");
  EXPECT_EQ(full.exit_code, 1) << full.output;
  EXPECT_EQ(full.output,
            "quillrow-pack: cannot write " + out.string() + ": " + std::strerror(EFBIG) + "\n");
  EXPECT_EQ(packtest::ReadBytes(out), "the good old review");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);

  const CommandRun ok = RunPack(arguments);
  EXPECT_EQ(ok.exit_code, 0) << ok.output;
  EXPECT_EQ(packtest::ReadBytes(out), std::string(5000, 'x' ^ 0x5A));
}

// Extracting onto a full disk (the module does not fit) replaces no source:
// an earlier extraction stays whole and no partial file is left.
TEST(PackTool, ExtractOntoAFullDiskKeepsTheOldSources) {
  packtest::TempDir work;
  const fs::path source = work.path() / "source";
  const std::string arguments =
      "extract " + packtest::DefaultPack().string() + " " + source.string();
  ASSERT_EQ(RunPack(arguments).exit_code, 0);
  packtest::WriteBytes(source / "reviews" / "04.txt", "edited by hand");
  std::vector<std::string> before;
  for (const auto& entry : fs::recursive_directory_iterator(source)) {
    before.push_back(entry.path().string());
  }

  const CommandRun full = RunPack(arguments, "trap '' XFSZ; ulimit -f 40; ");
  EXPECT_EQ(full.exit_code, 1) << full.output;
  EXPECT_NE(full.output.find("error: \"music.mod\": cannot write " +
                             (source / "music.mod").string() + ": " + std::strerror(EFBIG)),
            std::string::npos)
      << full.output;
  EXPECT_NE(full.output.find("nothing was replaced"), std::string::npos) << full.output;
  EXPECT_EQ(packtest::ReadBytes(source / "reviews" / "04.txt"), "edited by hand");
  std::vector<std::string> after;
  for (const auto& entry : fs::recursive_directory_iterator(source)) {
    after.push_back(entry.path().string());
  }
  std::sort(before.begin(), before.end());
  std::sort(after.begin(), after.end());
  EXPECT_EQ(before, after);
}

}  // namespace

namespace {

// A command whose output is its input, by any name or link, writes nothing
// and names both; the input is as it was.
TEST(PackTool, AnOutputThatIsTheInputIsRefused) {
  packtest::TempDir dir;
  const fs::path score = dir.path() / "score.txt", review = dir.path() / "REV1";
  packtest::WriteBytes(score, "a score the composer would take");
  packtest::WriteBytes(review, "a review");
  fs::create_symlink(review, dir.path() / "review-link");
  const struct {
    const char* command;
    fs::path in, out;
  } cases[] = {
      {"compose", score, score},
      {"scramble", review, review},
      {"scramble", review, dir.path() / "review-link"},
      {"scramble", dir.path() / "review-link", dir.path() / "." / "REV1"},
  };
  for (const auto& c : cases) {
    const CommandRun run =
        RunPack(std::string(c.command) + " " + c.in.string() + " " + c.out.string());
    EXPECT_EQ(run.exit_code, 2) << c.command << " " << c.out << ": " << run.output;
    EXPECT_NE(run.output.find(c.out.string()), std::string::npos) << run.output;
    EXPECT_NE(run.output.find(c.in.string()), std::string::npos) << run.output;
  }
  EXPECT_EQ(packtest::ReadBytes(score), "a score the composer would take");
  EXPECT_EQ(packtest::ReadBytes(review), "a review");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3);
}

// The report is what check says: standard output that cannot take it is a
// failure with the reason, not a quiet success.
TEST(PackTool, AReportThatCannotBeWrittenFails) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const CommandRun run = RunCommand(std::string(QUILLROW_PACK) + " check " +
                                    packtest::DefaultPack().string() + " 2>&1 >/dev/full");
  EXPECT_EQ(run.exit_code, 1) << run.output;
  EXPECT_EQ(run.output, "quillrow-pack: cannot write standard output: " +
                            std::string(std::strerror(ENOSPC)) + "\n");
}

}  // namespace

namespace {

// A directory whose path leaves `room` bytes below PATH_MAX (4096, its
// terminating NUL included).
fs::path DeepDirectory(const fs::path& under, size_t room) {
  fs::path path = under;
  while (path.string().size() + 201 + room < 4095) path /= std::string(200, 'd');
  const size_t rest = 4095 - room - path.string().size() - 1;
  path /= std::string(rest, 'e');
  fs::create_directories(path);
  return path;
}

// Any name the file system takes is written: a name of 255 bytes, and a
// file whose whole path is a few bytes short of PATH_MAX. The temporaries
// beside them never need a longer name than the file's own.
TEST(PackTool, WritesEveryNameTheFileSystemTakes) {
  packtest::TempDir dir;
  const fs::path in = dir.path() / "in";
  packtest::WriteBytes(in, "a review");
  const fs::path deep = DeepDirectory(dir.path(), std::string("/reviews/10.txt").size());
  const struct {
    const char* name;
    std::string arguments;
    fs::path written;
  } cases[] = {
      {"scramble to a 255-byte name",
       "scramble " + in.string() + " " + (dir.path() / std::string(255, 'n')).string(),
       dir.path() / std::string(255, 'n')},
      {"scramble near PATH_MAX", "scramble " + in.string() + " " + (deep / "REV1").string(),
       deep / "REV1"},
      {"extract near PATH_MAX", "extract " + packtest::DefaultPack().string() + " " + deep.string(),
       deep / "reviews" / "10.txt"},
  };
  for (const auto& c : cases) {
    const CommandRun run = RunPack(c.arguments);
    EXPECT_EQ(run.exit_code, 0) << c.name << ": " << run.output;
    EXPECT_TRUE(fs::exists(c.written)) << c.name;
  }
}

// A file written again keeps what it was: its permissions (read-only,
// group-writable) stay, and a symbolic link stays a link while the file it
// names gets the new bytes, as documented.
TEST(PackTool, ARewrittenFileKeepsItsPermissionsAndItsLink) {
  packtest::TempDir dir;
  const fs::path in = dir.path() / "in";
  packtest::WriteBytes(in, "new review");
  const std::string scrambled = [] {
    std::string bytes = "new review";
    for (char& c : bytes) c ^= 0x5A;
    return bytes;
  }();
  for (const fs::perms mode : {fs::perms(0444), fs::perms(0664), fs::perms(0640)}) {
    const fs::path out = dir.path() / "REV1";
    packtest::WriteBytes(out, "old review");
    fs::permissions(out, mode);
    const CommandRun run = RunPack("scramble " + in.string() + " " + out.string());
    EXPECT_EQ(run.exit_code, 0) << run.output;
    EXPECT_EQ(packtest::ReadBytes(out), scrambled);
    EXPECT_EQ(fs::status(out).permissions(), mode) << std::oct << int(mode);
    fs::permissions(out, fs::perms(0644));
    fs::remove(out);
  }
  fs::create_directories(dir.path() / "elsewhere");
  packtest::WriteBytes(dir.path() / "elsewhere" / "review", "old review");
  fs::create_symlink(dir.path() / "elsewhere" / "review", dir.path() / "REV2");
  const CommandRun run = RunPack("scramble " + in.string() + " " + (dir.path() / "REV2").string());
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(fs::is_symlink(dir.path() / "REV2"));
  EXPECT_EQ(packtest::ReadBytes(dir.path() / "elsewhere" / "review"), scrambled);
}

}  // namespace
