#include "host/options.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

namespace host {
namespace {

struct Parsed {
  std::optional<int> code;
  Options options;
  std::string out, err;
};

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
                    "--scale", "2",       "--fullscreen", "--vsync",      "--mute"});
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
  };
  for (const auto& args : cases) {
    Parsed p = Parse(args);
    ASSERT_TRUE(p.code) << args[0];
    EXPECT_EQ(*p.code, 2) << args[0];
    EXPECT_NE(p.err.find("quillrow:"), std::string::npos) << p.err;
  }
  EXPECT_NE(Parse({"--keys", "y wibble"}).err.find("\"wibble\""), std::string::npos);
}

// A frame limit that is not a whole number in range gets one plain message,
// whatever is wrong with it; the largest is taken as it is.
TEST(CommandLine, MaxFramesMustBeAWholeNumberInRange) {
  for (const char* bad : {"0", "abc", "-1", "1.5", "+3", " 5", "18446744073709551616",
                          "99999999999999999999999", ""}) {
    Parsed p = Parse({"--max-frames", bad});
    ASSERT_TRUE(p.code) << bad;
    EXPECT_EQ(*p.code, 2) << bad;
    EXPECT_EQ(p.err,
              "quillrow: --max-frames: must be a whole number from 1 to 18446744073709551615\n"
              "Run 'quillrow --help' for the options.\n")
        << bad;
  }
  Parsed p = Parse({"--max-frames", "18446744073709551615"});
  ASSERT_FALSE(p.code) << p.err;
  EXPECT_EQ(p.options.max_frames, UINT64_MAX);
}

TEST(CommandLine, HelpListsEveryOptionAndTheHotkeys) {
  Parsed p = Parse({"--help"});
  ASSERT_TRUE(p.code);
  EXPECT_EQ(*p.code, 0);
  for (const char* text : {"--pack", "--headless", "--keys", "--snap", "--snap-dir", "--wav",
                           "--trace", "--max-frames", "--scale", "--fullscreen", "--vsync",
                           "--mute", "Alt+Enter", "Ctrl+F5", "Ctrl+F6", "Ctrl+F8", "Ctrl+F9"})
    EXPECT_NE(p.out.find(text), std::string::npos) << text;
}

}  // namespace
}  // namespace host
