// quillrow-pack as a command: its exit codes and messages.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tests/pack/pack_test_util.h"

namespace {
namespace fs = std::filesystem;

struct ToolRun {
  int exit_code = -1;
  std::string output;  // stdout and stderr
};

// `shell_prefix` runs first in the same shell, e.g. to limit file sizes.
ToolRun RunPack(const std::string& arguments, const std::string& shell_prefix = "") {
  const std::string command =
      shell_prefix + "exec " + std::string(QUILLROW_PACK) + " " + arguments + " 2>&1";
  ToolRun run;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) run.output += buffer;
  const int status = pclose(pipe);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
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
  };
  for (const auto& c : cases) {
    const ToolRun run = RunPack(c.arguments);
    EXPECT_EQ(run.exit_code, 2) << c.arguments << "\n" << run.output;
    EXPECT_TRUE(run.output.starts_with("quillrow-pack: ")) << c.arguments << "\n" << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << c.arguments << "\n" << run.output;
    EXPECT_NE(run.output.find("Run 'quillrow-pack --help' for the options."), std::string::npos)
        << c.arguments;
  }
  const ToolRun help = RunPack("--help");
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.output.find("scramble"), std::string::npos) << help.output;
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

  const ToolRun full = RunPack(arguments, "trap '' XFSZ; ulimit -f 1; ");
  EXPECT_EQ(full.exit_code, 1) << full.output;
  EXPECT_EQ(full.output,
            "quillrow-pack: cannot write " + out.string() + ": " + std::strerror(EFBIG) + "\n");
  EXPECT_EQ(packtest::ReadBytes(out), "the good old review");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);

  const ToolRun ok = RunPack(arguments);
  EXPECT_EQ(ok.exit_code, 0) << ok.output;
  EXPECT_EQ(packtest::ReadBytes(out), std::string(5000, 'x' ^ 0x5A));
}

}  // namespace
