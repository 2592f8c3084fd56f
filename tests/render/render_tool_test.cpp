// quillrow-render's command line: what it refuses, and what it says when the
// player refuses a module.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/command_run.h"

namespace {

namespace fs = std::filesystem;

CommandRun RunRender(const std::string& arguments) {
  return RunCommand(std::string(QUILLROW_RENDER) + " " + arguments + " 2>&1");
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
    const CommandRun run = RunRender(song + " " + Out() + " " + c.option);
    EXPECT_EQ(run.exit_code, 2) << c.option << ": " << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << c.option << ": " << run.output;
    EXPECT_FALSE(fs::exists(Out())) << c.option;
    fs::remove(Out());
  }
  // The largest and smallest lengths that are taken.
  CommandRun run = RunRender(song + " " + Out() + " --interrupts 1");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(fs::file_size(Out()), 44u + 1 + 1);  // one byte, and the pad byte
  run = RunRender(song + " " + Out() + " --seconds 0.001");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(fs::file_size(Out()), 44u + 12);  // floor(0.001 x 1193181 / 98)
}

// The player's status numbers stay; the tool says which cause applied, from
// what it sees in the module's header.
TEST_F(RenderTool, SaysWhyThePlayerRefusedTheModule) {
  std::vector<uint8_t> many_patterns = SmallModule();  // a song of 64 positions
  many_patterns[950] = 64;
  for (int k = 0; k < 64; ++k) many_patterns[952 + k] = uint8_t(k);
  std::vector<uint8_t> far_samples = SmallModule();  // 63 patterns stored, one played
  far_samples[952 + 127] = 62;
  std::vector<uint8_t> no_room = SmallModule();  // 31 samples of 65534 bytes: 2 MB
  for (int n = 1; n <= 31; ++n) {
    uint8_t* header = &no_room[20 + 30 * (n - 1)];
    header[22] = 0x7F, header[23] = 0xFF, header[25] = 64;
  }
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* says;
  } cases[] = {
      {"patterns.mod", many_patterns,
       "LoadModule failed for PATH: status 2: the song plays 64 patterns; the player loads at "
       "most 63"},
      {"far.mod", far_samples,
       "LoadModule failed for PATH: status 2: the sample data starts at byte 65596 (after 63 "
       "patterns), past 65534, the furthest the player reads from"},
      {"room.mod", no_room,
       "LoadModule failed for PATH: status 2: no memory for the pattern block and the samples "
       "(2032578 bytes)"},
      {"none.mod", {}, "LoadModule failed for PATH: status 1: the module file did not open\n"},
  };
  for (const auto& c : cases) {
    const std::string path = c.bytes.empty() ? (dir_ / c.name).string() : Write(c.name, c.bytes);
    const CommandRun run = RunRender(path + " " + Out());
    EXPECT_EQ(run.exit_code, 1) << c.name << ": " << run.output;
    std::string says = c.says;
    says.replace(says.find("PATH"), 4, path);
    EXPECT_NE(run.output.find(says), std::string::npos) << c.name << ": " << run.output;
  }
}

TEST_F(RenderTool, HelpStatesTheBounds) {
  const CommandRun run = RunRender("--help");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.output.find("6000000000"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("86400"), std::string::npos) << run.output;
}

}  // namespace
