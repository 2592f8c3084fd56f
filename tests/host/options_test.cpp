#include "host/options.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "outputs/whole_number.h"

namespace host {
namespace {

struct Parsed {
  std::optional<int> code;
  Options options;
  std::string out, err;
};

// The one reading of a whole number that --max-frames, the keys script, the
// snap list and the tools' counts share: digits only, within its bounds.
TEST(WholeNumber, DigitsOnlyWithinTheBounds) {
  const struct {
    const char* text;
    bool taken;
    uint64_t value;
  } cases[] = {
      {"0", true, 0},
      {"007", true, 7},
      {"18446744073709551615", true, UINT64_MAX},
      {"18446744073709551616", false, 0},
      {"99999999999999999999999", false, 0},
      {"", false, 0},
      {"-1", false, 0},
      {"+1", false, 0},
      {" 1", false, 0},
      {"1 ", false, 0},
      {"0x10", false, 0},
      {"1e3", false, 0},
      {"1.0", false, 0},
  };
  for (const auto& c : cases) {
    uint64_t value = 12345;
    EXPECT_EQ(ParseWholeNumber(c.text, 0, UINT64_MAX, &value), c.taken) << '"' << c.text << '"';
    EXPECT_EQ(value, c.taken ? c.value : 12345u) << '"' << c.text << '"';
  }
  uint64_t value = 0;
  EXPECT_FALSE(ParseWholeNumber("4", 5, 10, &value));
  EXPECT_TRUE(ParseWholeNumber("5", 5, 10, &value));
  EXPECT_TRUE(ParseWholeNumber("10", 5, 10, &value));
  EXPECT_FALSE(ParseWholeNumber("11", 5, 10, &value));
}

Parsed Parse(std::vector<const char*> args) {
  args.insert(args.begin(), "quillrow");
  Parsed p;
  std::ostringstream out, err;
  p.code = ParseCommandLine(int(args.size()), args.data(), &p.options, out, err);
  p.out = out.str();
  p.err = err.str();
  return p;
}

TEST(CommandLine, DefaultsRunThePackHereInAWindow) {
  Parsed p = Parse({});
  ASSERT_FALSE(p.code);
  EXPECT_EQ(p.options.pack, ".");
  EXPECT_FALSE(p.options.headless);
  EXPECT_EQ(p.options.snap_dir, "snaps");
  EXPECT_EQ(p.options.scale, 3);
  EXPECT_EQ(p.options.max_frames, 0u);
  EXPECT_TRUE(p.options.keys.keys.empty());
}

TEST(CommandLine, TakesEveryOption) {
  Parsed p = Parse({"--pack",  ".",       "--headless",   "--keys",       "y +10 esc",
                    "--snap",  "5,end",   "--snap-dir",   "out",          "--wav",
                    "a.wav",   "--trace", "t.txt",        "--max-frames", "99",
                    "--scale", "2",       "--fullscreen", "--vsync",      "--mute",
                    "--video", "run.mkv"});
  ASSERT_FALSE(p.code) << p.err;
  const Options& o = p.options;
  EXPECT_TRUE(o.headless);
  ASSERT_EQ(o.keys.keys.size(), 2u);
  EXPECT_EQ(o.keys.keys[1].frame, 10u);
  EXPECT_EQ(o.snaps.frames, std::vector<uint64_t>{5});
  EXPECT_TRUE(o.snaps.at_end);
  EXPECT_EQ(o.snap_dir, "out");
  EXPECT_EQ(o.wav, "a.wav");
  EXPECT_EQ(o.trace, "t.txt");
  EXPECT_EQ(o.max_frames, 99u);
  EXPECT_EQ(o.scale, 2);
  EXPECT_TRUE(o.fullscreen && o.vsync && o.mute);
  EXPECT_EQ(o.video, "run.mkv");
}

TEST(CommandLine, BadCommandLinesExitTwoWithAMessage) {
  const std::vector<std::vector<const char*>> cases = {
      {"--bogus"},
      {"--keys", "y wibble"},
      {"--snap", "12x"},
      {"--max-frames", "0"},
      {"--max-frames", "ten"},
      {"--scale", "0"},
      {"--scale", "11"},
      {"--pack", "/no/such/directory/anywhere"},
      {"--keys"},
      {"stray"},
      {"--video", "run.mp4"},
      {"--video", "run"},
      {"--video", "webm"},
      {"--video", "run.webm.txt"},
  };
  for (const auto& args : cases) {
    Parsed p = Parse(args);
    ASSERT_TRUE(p.code) << args[0];
    EXPECT_EQ(*p.code, 2) << args[0];
    EXPECT_NE(p.err.find("quillrow:"), std::string::npos) << p.err;
  }
  EXPECT_NE(Parse({"--keys", "y wibble"}).err.find("\"wibble\""), std::string::npos);
  EXPECT_NE(Parse({"--video", "run.mp4"}).err.find("run.mp4: a video's name ends in .webm"),
            std::string::npos);
}

// The parser's own messages echo what was typed with its control characters
// escaped, as every other message does: an argument cannot colour the
// terminal or forge a line.
TEST(CommandLine, ParserMessagesShowControlCharactersEscaped) {
  const std::vector<std::vector<const char*>> cases = {
      {"--pack", "/no/such/\x1b[31mdir"},
      {"--scale", "\x1b[2J"},
      {"stray\x1b[1A"},
  };
  for (const auto& args : cases) {
    const Parsed p = Parse(args);
    ASSERT_TRUE(p.code) << args[0];
    EXPECT_EQ(*p.code, 2) << args[0];
    EXPECT_EQ(p.err.find('\x1b'), std::string::npos) << p.err;
    EXPECT_NE(p.err.find("\\x1b["), std::string::npos) << p.err;
  }
}

// A frame limit that is not a whole number in range gets one plain message,
// whatever is wrong with it; the largest, a day of machine time, is taken as
// it is, and one frame more would run past the cap.
TEST(CommandLine, MaxFramesMustBeAWholeNumberInRange) {
  for (const char* bad : {"0", "abc", "-1", "1.5", "+3", " 5", "6055431", "18446744073709551615",
                          "99999999999999999999999", ""}) {
    Parsed p = Parse({"--max-frames", bad});
    ASSERT_TRUE(p.code) << bad;
    EXPECT_EQ(*p.code, 2) << bad;
    EXPECT_EQ(p.err,
              "quillrow: --max-frames: must be a whole number from 1 to 6055430 (a day of "
              "machine time)\nRun 'quillrow --help' for the options.\n")
        << bad;
  }
  Parsed p = Parse({"--max-frames", "6055430"});
  ASSERT_FALSE(p.code) << p.err;
  EXPECT_EQ(p.options.max_frames, 6055430u);
}

TEST(CommandLine, HelpListsEveryOptionAndTheHotkeys) {
  Parsed p = Parse({"--help"});
  ASSERT_TRUE(p.code);
  EXPECT_EQ(*p.code, 0);
  for (const char* text : {"--pack",
                           "--headless",
                           "--keys",
                           "--snap",
                           "--snap-dir",
                           "--wav",
                           "--trace",
                           "--max-frames",
                           "--scale",
                           "--fullscreen",
                           "--vsync",
                           "--mute",
                           "--video",
                           "Alt+Enter",
                           "Ctrl+F5",
                           "Ctrl+F6",
                           "Ctrl+F7",
                           "Ctrl+F8",
                           "Ctrl+F9",
                           "wheel",
                           "gamepad",
                           "double click",
                           "6055430, a day of machine time"})
    EXPECT_NE(p.out.find(text), std::string::npos) << text;
}

// An installed tree in a temporary directory: PREFIX/bin/quillrow and
// PREFIX/share/quillrow/pack with a PAL, and an empty directory to start in.
class DefaultPackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() /
            ("quillrow-default-pack-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_ / "bin");
    std::filesystem::create_directories(installed());
    std::filesystem::create_directories(here());
    std::ofstream(root_ / "bin" / "quillrow") << "";
    std::ofstream(installed() / "PAL") << "1 2 3";
    std::ofstream(installed() / "intro") << "picture";
  }
  void TearDown() override { std::filesystem::remove_all(root_); }
  std::filesystem::path installed() const { return root_ / "share" / "quillrow" / "pack"; }
  std::filesystem::path here() const { return root_ / "here"; }
  std::filesystem::path executable() const { return root_ / "bin" / "quillrow"; }
  Options In(const std::filesystem::path& pack, bool given) const {
    Options options;
    options.pack = pack;
    options.pack_given = given;
    return options;
  }
  std::filesystem::path root_;
};

TEST_F(DefaultPackTest, OnlyWithoutPackOptionAndWithoutAPackWhereItStarts) {
  EXPECT_EQ(DefaultPack(In(here(), false), executable()), installed());
  EXPECT_TRUE(DefaultPack(In(here(), true), executable()).empty());  // --pack is meant
  std::ofstream(here() / "pal") << "";  // a pack here, in any spelling, is the one
  EXPECT_TRUE(DefaultPack(In(here(), false), executable()).empty());
  std::filesystem::remove(here() / "pal");
  std::filesystem::remove(installed() / "PAL");
  EXPECT_TRUE(DefaultPack(In(here(), false), executable()).empty());  // none installed
  EXPECT_TRUE(Parse({}).options.pack_given == false);
  EXPECT_TRUE(Parse({"--pack", "."}).options.pack_given);
}

// A directory with any of a pack's files holds a pack, however broken: the
// program runs it and stops with the runtime error for what is missing.
TEST_F(DefaultPackTest, NotForABrokenPack) {
  for (const char* name : {"intro", "Music", "REV1", "reva"}) {
    std::ofstream(here() / name) << "";
    EXPECT_TRUE(DefaultPack(In(here(), false), executable()).empty()) << name;
    std::filesystem::remove(here() / name);
  }
  std::ofstream(here() / "txt") << "";  // written by the program, not a pack's file
  std::ofstream(here() / "notes.txt") << "";
  EXPECT_EQ(DefaultPack(In(here(), false), executable()), installed());
}

// A temporary directory that cannot be made is reported with its path and
// the reason.
TEST_F(DefaultPackTest, ABadTemporaryDirectorySaysWhereAndWhy) {
  const char* before = std::getenv("TMPDIR");
  const std::string saved = before ? before : "";
  const std::filesystem::path file = root_ / "a-file";
  std::ofstream(file) << "";
  const struct {
    std::filesystem::path tmpdir;
    const char* says;
  } cases[] = {
      {root_ / "missing", "No such file or directory"},
      {file, "Not a directory"},
  };
  for (const auto& c : cases) {
    setenv("TMPDIR", c.tmpdir.c_str(), 1);
    std::string error;
    PackCopy copy(installed(), &error);
    EXPECT_TRUE(copy.path().empty());
    EXPECT_NE(error.find(c.tmpdir.string()), std::string::npos) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
  if (before)
    setenv("TMPDIR", saved.c_str(), 1);
  else
    unsetenv("TMPDIR");
}

// An empty TMPDIR is taken as unset, as the C library takes it: the copy
// goes to /tmp.
TEST_F(DefaultPackTest, AnEmptyTmpdirMeansTmp) {
  const char* before = std::getenv("TMPDIR");
  const std::string saved = before ? before : "";
  setenv("TMPDIR", "", 1);
  {
    std::string error;
    PackCopy copy(installed(), &error);
    EXPECT_EQ(copy.path().parent_path(), "/tmp") << error;
  }
  if (before)
    setenv("TMPDIR", saved.c_str(), 1);
  else
    unsetenv("TMPDIR");
}

// A copy that cannot be written whole (no room for it) names the file and
// the system's own reason, and leaves no part of the copy behind.
TEST_F(DefaultPackTest, ACopyWithoutRoomSaysWhichFileAndWhy) {
  const char* before = std::getenv("TMPDIR");
  const std::string saved = before ? before : "";
  setenv("TMPDIR", root_.c_str(), 1);
  struct rlimit limit;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
  const auto handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = limit;
  small.rlim_cur = 2;  // the PAL of 5 bytes does not fit
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string error;
  bool copied = false;
  {
    PackCopy copy(installed(), &error);
    copied = !copy.path().empty();
  }
  setrlimit(RLIMIT_FSIZE, &limit);
  std::signal(SIGXFSZ, handler);
  if (before)
    setenv("TMPDIR", saved.c_str(), 1);
  else
    unsetenv("TMPDIR");
  EXPECT_FALSE(copied);
  EXPECT_NE(error.find("/PAL: File too large"), std::string::npos) << error;
  for (const auto& entry : std::filesystem::directory_iterator(root_))
    EXPECT_EQ(entry.path().filename().string().find("quillrow-"), std::string::npos)
        << entry.path();
}

TEST_F(DefaultPackTest, RunsFromACopyThatGoesAwayAfterwards) {
  std::filesystem::path copied;
  {
    std::string error;
    PackCopy copy(installed(), &error);
    copied = copy.path();
    ASSERT_FALSE(copied.empty()) << error;
    EXPECT_NE(copied, installed());
    std::ifstream pal(copied / "PAL");
    std::string text((std::istreambuf_iterator<char>(pal)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "1 2 3");
    EXPECT_TRUE(std::filesystem::exists(copied / "intro"));
    std::ofstream(copied / "txt") << "written by the program";
  }
  EXPECT_FALSE(std::filesystem::exists(copied));
  EXPECT_FALSE(std::filesystem::exists(installed() / "txt"));
}

}  // namespace
}  // namespace host
