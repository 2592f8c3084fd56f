// quillrow-render's command line: what it refuses, and what it says when the
// player refuses a module.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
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

// A printer port is one a PC has: any other is a bad command line naming
// those that are taken, before anything is written. 0x40 once made the
// player's rate infinite and a WAV of no sound.
TEST_F(RenderTool, ParallelPortsAreThePrinterPorts) {
  const std::string song = Write("song.mod", SmallModule());
  for (const char* refused : {"lpt:0x40", "lpt:0x20", "lpt:0", "lpt:0x3FD", "lpt:0x279"}) {
    const CommandRun run = RunRender(song + " " + Out() + " --seconds 1 --device " + refused);
    EXPECT_EQ(run.exit_code, 2) << refused << ": " << run.output;
    EXPECT_NE(run.output.find("0x278, 0x378 or 0x3BC"), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(Out())) << refused;
  }
  for (const char* taken : {"lpt:0x278", "lpt:888", "lpt:0x3bc"}) {
    const CommandRun run = RunRender(song + " " + Out() + " --seconds 1 --device " + taken);
    EXPECT_EQ(run.exit_code, 0) << taken << ": " << run.output;
    EXPECT_EQ(fs::file_size(Out()), 44u + 2 * 12175) << taken;  // a second of 16-bit samples
  }
}

// Every device the tool refuses, at the edges of what it takes: a bad
// command line that says why, before anything is written.
TEST_F(RenderTool, RefusesEachDeviceItCannotPlayOn) {
  const std::string song = Write("song.mod", SmallModule());
  const struct {
    const char* device;
    const char* says;
  } refused[] = {
      {"gus", "unknown device \"gus\" (sb, speaker, dac:PORT or lpt:PORT)"},
      {"SB", "unknown device \"SB\""},
      {"lpt", "unknown device \"lpt\""},
      {"dac0x300", "unknown device \"dac0x300\""},
      {"sb:0x220", "unknown device \"sb:0x220\""},
      {"dac:", "bad port in \"dac:\""},
      {"dac:12ab", "bad port in \"dac:12ab\""},
      {"dac:-5", "bad port in \"dac:-5\""},
      {"dac:+768", "bad port in \"dac:+768\""},
      {"lpt:0x378 ", "bad port in \"lpt:0x378 \""},
      {"dac:0xFF", "an 8-bit DAC needs a port from 0x100 to 0x7FFF other than 0x22C"},
      {"dac:0x22C", "an 8-bit DAC needs a port from 0x100 to 0x7FFF other than 0x22C"},
      {"dac:0x8000", "an 8-bit DAC needs a port from 0x100 to 0x7FFF other than 0x22C"},
      {"dac:99999999999999999999", "bad port in \"dac:99999999999999999999\""},
      {"lpt:0x277", "a parallel port's data port is 0x278, 0x378 or 0x3BC, not \"0x277\""},
      {"lpt:0x3BD", "a parallel port's data port is 0x278, 0x378 or 0x3BC, not \"0x3BD\""},
      // What was typed is shown with its control characters escaped.
      {"\x1b[31mgus", "unknown device \"\\x1b[31mgus\""},
      {"dac:\x1b[2J", "bad port in \"dac:\\x1b[2J\""},
  };
  for (const auto& c : refused) {
    const CommandRun run =
        RunRender(song + " " + Out() + " --interrupts 10 --device '" + c.device + "'");
    EXPECT_EQ(run.exit_code, 2) << c.device << ": " << run.output;
    EXPECT_NE(run.output.find(std::string("quillrow-render: ") + c.says), std::string::npos)
        << c.device << ": " << run.output;
    EXPECT_FALSE(fs::exists(Out())) << c.device;
    EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << run.output;
  }
  // The parser's own message about the rate escapes them too.
  const CommandRun rate = RunRender(song + " " + Out() + " --rate '\x1b[2J'");
  EXPECT_EQ(rate.exit_code, 2) << rate.output;
  EXPECT_EQ(rate.output.find('\x1b'), std::string::npos) << rate.output;
  EXPECT_NE(rate.output.find("\\x1b[2J"), std::string::npos) << rate.output;
  // The edges that are taken.
  for (const char* taken : {"dac:0x100", "dac:0x22B", "dac:0x22D", "dac:0x7FFF", "dac:256"}) {
    const CommandRun run = RunRender(song + " " + Out() + " --interrupts 10 --device " + taken);
    EXPECT_EQ(run.exit_code, 0) << taken << ": " << run.output;
    EXPECT_EQ(fs::file_size(Out()), 44u + 10) << taken;
    fs::remove(Out());
  }
}

// The output is never the module itself, by any name or link; a FIFO as the
// output is refused at once instead of waiting for a reader.
TEST_F(RenderTool, NeverWritesOverTheModuleNorWaitsForAFifo) {
  const std::string song = Write("song.mod", SmallModule());
  fs::create_symlink(song, dir_ / "link.wav");
  for (const std::string& out :
       {song, (dir_ / "link.wav").string(), dir_.string() + "/./song.mod"}) {
    const CommandRun run = RunRender(song + " " + out + " --seconds 1");
    EXPECT_EQ(run.exit_code, 2) << out << ": " << run.output;
    EXPECT_NE(run.output.find(song), std::string::npos) << run.output;
    EXPECT_EQ(fs::file_size(song), SmallModule().size()) << out;
  }
  const fs::path fifo = dir_ / "fifo.wav";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const CommandRun run = RunRender(song + " " + fifo.string() + " --seconds 1");
  EXPECT_EQ(run.exit_code, 1) << run.output;
  EXPECT_NE(run.output.find("fifo.wav"), std::string::npos) << run.output;
}

// Into a pipe the WAV streams: its header, which cannot be gone back to,
// says the length is unknown, and every sample follows.
TEST_F(RenderTool, AWavIntoAPipeStreams) {
  const std::string song = Write("song.mod", SmallModule());
  const CommandRun run = RunCommand(std::string(QUILLROW_RENDER) + " " + song +
                                    " - --interrupts 100 | od -An -tx1 -v");
  EXPECT_EQ(run.exit_code, 0);
  std::string hex = run.output;
  std::erase_if(hex, [](char c) { return c == ' ' || c == '\n'; });
  ASSERT_EQ(hex.size(), 2u * (44 + 100)) << run.output;
  EXPECT_EQ(hex.substr(0, 16), "52494646ffffffff");  // "RIFF", length unknown
  EXPECT_EQ(hex.substr(80, 8), "ffffffff");          // the data chunk's size likewise
}

// A reader that goes away ends the render at once, with the reason and the
// exit of a WAV not written, instead of a day of sound into nothing.
TEST_F(RenderTool, AReaderThatGoesAwayEndsTheRender) {
  const std::string song = Write("song.mod", SmallModule());
  const fs::path code = dir_ / "code.txt", err = dir_ / "err.txt";
  RunCommand("{ " + std::string(QUILLROW_RENDER) + " " + song + " - --seconds 86400 2>" +
             err.string() + "; echo $? >" + code.string() + "; } | head -c 100 >/dev/null");
  std::ifstream code_file(code), err_file(err);
  int exit_code = -1;
  code_file >> exit_code;
  EXPECT_EQ(exit_code, 1);
  const std::string said((std::istreambuf_iterator<char>(err_file)), {});
  EXPECT_EQ(said, "quillrow-render: cannot write -: Broken pipe\n");
}

// A stop signal ends the render with the samples made so far, the header
// saying how many, and the exit status a shell shows for the signal.
TEST_F(RenderTool, AStopSignalLeavesAWholeWav) {
  const std::string song = Write("song.mod", SmallModule());
  const CommandRun run =
      RunCommand("sh -c '" + std::string(QUILLROW_RENDER) + " " + song + " " + Out() +
                 " --interrupts 6000000000 --machine 2>/dev/null & pid=$!; "
                 "while [ ! -s " +
                 Out() +
                 " ]; do sleep 0.05; done; sleep 0.3; kill -TERM $pid; "
                 "wait $pid; echo $?'");
  EXPECT_EQ(run.output, "143\n");
  std::ifstream in(Out(), std::ios::binary);
  std::string wav((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GT(wav.size(), 44u);
  const auto le32 = [&](size_t at) {
    return uint32_t(uint8_t(wav[at])) | uint32_t(uint8_t(wav[at + 1])) << 8 |
           uint32_t(uint8_t(wav[at + 2])) << 16 | uint32_t(uint8_t(wav[at + 3])) << 24;
  };
  const uint32_t data = le32(40);
  EXPECT_GT(data, 0u);
  EXPECT_EQ(wav.size(), 44u + data + (data & 1));
  EXPECT_EQ(le32(4), 36u + data + (data & 1));
}

TEST_F(RenderTool, HelpStatesTheBounds) {
  const CommandRun run = RunRender("--help");
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_NE(run.output.find("6000000000"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("86400"), std::string::npos) << run.output;
}

}  // namespace
