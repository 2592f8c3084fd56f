// quillrow-render's command line: what it refuses, and what it says when the
// player refuses a module.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct RenderRun {
  int exit_code;
  std::string output;
};

RenderRun RunRender(const std::string& arguments) {
  const std::string command = std::string(QUILLROW_RENDER) + " " + arguments + " 2>&1";
  RenderRun run{-1, ""};
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) run.output += buffer;
  const int status = pclose(pipe);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

class RenderTool : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("render_tool_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream(dir_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return (dir_ / name).string();
  }
  std::string Out() const { return (dir_ / "out.wav").string(); }

  fs::path dir_;
};

// A 31-sample module of one empty pattern, a song of one position.
std::vector<uint8_t> SmallModule() {
  std::vector<uint8_t> m(1084 + 1024, 0);
  m[950] = 1;
  m[1080] = 'M', m[1081] = '.', m[1082] = 'K', m[1083] = '.';
  return m;
}

// Lengths out of range, or no numbers at all, are refused before anything
// is rendered: -1 was once taken as 2^64 - 1 interrupts, and nan seconds
// rendered without end.
TEST_F(RenderTool, RefusesLengthsOutOfRange) {
  const std::string song = Write("song.mod", SmallModule());
  const struct {
    const char* option;
    const char* says;
  } cases[] = {
      {"--interrupts -1", "must be a whole number from 1 to 6000000000"},
      {"--interrupts 0", "must be a whole number from 1 to 6000000000"},
      {"--interrupts 6000000001", "must be a whole number from 1 to 6000000000"},
      {"--interrupts 18446744073709551616", "must be a whole number from 1 to 6000000000"},
      {"--interrupts 1.5", "must be a whole number from 1 to 6000000000"},
      {"--interrupts abc", "must be a whole number from 1 to 6000000000"},
      {"--seconds nan", "must be a number of seconds above 0, at most 86400"},
      {"--seconds inf", "must be a number of seconds above 0, at most 86400"},
      {"--seconds -1", "must be a number of seconds above 0, at most 86400"},
      {"--seconds 0", "must be a number of seconds above 0, at most 86400"},
      {"--seconds 86401", "must be a number of seconds above 0, at most 86400"},
      {"--seconds 1e400", "must be a number of seconds above 0, at most 86400"},
      {"--seconds 2s", "must be a number of seconds above 0, at most 86400"},
  };
  for (const auto& c : cases) {
    const RenderRun run = RunRender(song + " " + Out() + " " + c.option);
    EXPECT_EQ(run.exit_code, 2) << c.option << ": " << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << c.option << ": " << run.output;
    EXPECT_FALSE(fs::exists(Out())) << c.option;
    fs::remove(Out());
  }
  // The largest and smallest lengths that are taken.
  RenderRun run = RunRender(song + " " + Out() + " --interrupts 1");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(fs::file_size(Out()), 44u + 1 + 1);  // one byte, and the pad byte
  run = RunRender(song + " " + Out() + " --seconds 0.001");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(fs::file_size(Out()), 44u + 12);  // floor(0.001 x 1193181 / 98)
}

TEST_F(RenderTool, HelpStatesTheBounds) {
  const RenderRun run = RunRender("--help");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.output.find("6000000000"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("86400"), std::string::npos) << run.output;
}

}  // namespace
