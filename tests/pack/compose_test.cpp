// The score compiler and the module inspection.
#include "tools/pack/compose.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include "tests/pack/pack_test_util.h"
#include "tools/pack/module_info.h"
#include "tools/pack/pack_tool.h"

namespace {

const char* const kSmallScore = R"(
title tiny tune
sample 1 beep kind=tone wave=sine period=32 hold=32 loop=64 volume=40
sample 17 tick kind=hat length=100 volume=50
phrase p           # C#2 in a comment is no note
C-2/1!037 . D#3/17!C30 .
end
pattern a
0: p
1: p+1
end
order a a
)";

TEST(Compose, WritesTheCellsAndHeadersThePlayerReads) {
  pack::ComposedModule module;
  std::string error;
  ASSERT_TRUE(pack::ComposeModule(kSmallScore, &module, &error)) << error;
  const auto& m = module.bytes;
  EXPECT_EQ(std::string(m.begin(), m.begin() + 9), "tiny tune");
  EXPECT_EQ(std::string(m.begin() + 1080, m.begin() + 1084), "M.K.");
  EXPECT_EQ(m[950], 2);  // song length
  EXPECT_EQ(m[952], 0);
  EXPECT_EQ(m[953], 0);
  // Row 0, channel 0: C-2 (period 428), sample 1, arpeggio 0x37.
  EXPECT_EQ((std::vector<uint8_t>{m[1084], m[1085], m[1086], m[1087]}),
            (std::vector<uint8_t>{0x01, 0xAC, 0x10, 0x37}));
  // Row 0, channel 1: transposed a semitone up, C#2 (period 404).
  EXPECT_EQ(((m[1088] & 3) << 8) | m[1089], 404);
  // Row 2, channel 0: D#3 (period 180) with sample 17 split over two bytes, effect C.
  const size_t row2 = 1084 + 32;
  EXPECT_EQ((std::vector<uint8_t>{m[row2], m[row2 + 1], m[row2 + 2], m[row2 + 3]}),
            (std::vector<uint8_t>{0x10, 180, 0x1C, 0x30}));
  // Sample 1: 32 + 64 + 8 bytes, volume 40, looping from byte 32 for 64 bytes.
  const size_t s1 = 20;
  EXPECT_EQ((m[s1 + 22] << 8 | m[s1 + 23]) * 2, 104);
  EXPECT_EQ(m[s1 + 25], 40);
  EXPECT_EQ((m[s1 + 26] << 8 | m[s1 + 27]) * 2, 32);
  EXPECT_EQ((m[s1 + 28] << 8 | m[s1 + 29]) * 2, 64);
  // The loop joins seamlessly: the bytes after its end repeat its start.
  const size_t data = 1084 + 1024;
  for (int k = 0; k < 8; ++k) EXPECT_EQ(m[data + 32 + 64 + k], m[data + 32 + k]) << k;
  EXPECT_EQ(m.size(), 1084u + 1024 + 104 + 100);
}

TEST(Compose, IsTheSameEveryTime) {
  pack::ComposedModule a, b;
  std::string error;
  ASSERT_TRUE(pack::ComposeModule(kSmallScore, &a, &error));
  ASSERT_TRUE(pack::ComposeModule(kSmallScore, &b, &error));
  EXPECT_EQ(a.bytes, b.bytes);
}

TEST(Compose, NamesTheLineAndTheFault) {
  const std::string sample = "sample 1 s kind=tone hold=32 loop=64\n";
  const struct {
    std::string score;
    const char* says;
  } cases[] = {
      {"phrase p\nX-2\nend\n", "line 2: \"X-2\" is not a row"},
      {sample + "phrase p\nB-3/1\nend\npattern a\n0: p+1\nend\n", "outside C-1..B-3"},
      {"pattern a\n0: nothing\nend\n", "no phrase named nothing"},
      {"phrase p\n. .\nend\nphrase q\n.\nend\npattern a\n0: p\n1: q\nend\n", "differ in length"},
      {"phrase p\n.\nend\npattern a\n0: p*65\nend\n", "a pattern has 64"},
      {"sample 1 s kind=tone loop=64\n", "hold above 0"},
      {"sample 1 s kind=tone colour=red\n", "unknown setting \"colour\""},
      {"sample 1 s kind=flute\n", "unknown kind"},
      {"sample 40 s kind=hat\n", "1..31"},
      {"phrase p\nC-2/3\nend\npattern a\n0: p\nend\norder a\n",
       "sample 3 is played but never defined"},
      {"phrase p\n.\nend\npattern a\n0: p\nend\n", "order must name"},
      {"phrase p\n.\n", "has no end"},
      {"tempo 6\n", "unknown statement"},
  };
  for (const auto& c : cases) {
    pack::ComposedModule module;
    std::string error;
    EXPECT_FALSE(pack::ComposeModule(c.score, &module, &error)) << c.score;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.score << "\n -> " << error;
  }
}

// Peak resident memory of this process so far, in bytes.
size_t PeakMemory() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return size_t(usage.ru_maxrss) * 1024;
}

// Limits and ranges are checked before any conversion and before any sound
// is made: a chord of hundreds of notes once took gigabytes before its
// refusal, and volume=1e300 was converted to an int.
TEST(Compose, RefusesBadNumbersBeforeMakingAnything) {
  std::string many_notes = "0";
  for (int k = 1; k < 300; ++k) many_notes += ",0";
  const std::string lowest = "period=65534 cutoff=0.5 detune=1 chord=";
  const struct {
    std::string settings;
    const char* says;
  } cases[] = {
      {"chord=" + many_notes, "a chord has at most 8 notes"},
      {lowest + "-48,-48,-48,-48,-48,-48,-48,-48,-48", "a chord has at most 8 notes"},
      {lowest + "-48", "more than 1024 partials"},
      {"chord=0,99999999999", "chord=0,99999999999: notes are whole numbers from -48 to 48"},
      {"chord=0,49", "notes are whole numbers from -48 to 48"},
      {"chord=0,x", "notes are whole numbers from -48 to 48"},
      {"volume=1e300", "volume=1e300 must be a whole number from 0 to 64"},
      {"volume=-1e300", "volume=-1e300 must be a whole number from 0 to 64"},
      {"volume=40.5", "volume=40.5 must be a whole number from 0 to 64"},
      {"volume=65", "volume=65 must be a whole number from 0 to 64"},
      {"volume=nan", "volume=nan is not a number"},
      {"hold=65534 loop=65534", "131076 bytes; a sample holds 2..65534"},
  };
  const size_t memory_before = PeakMemory();
  for (const auto& c : cases) {
    pack::ComposedModule module;
    std::string error;
    const std::string score = "sample 1 s kind=tone " + c.settings + "\n";
    EXPECT_FALSE(pack::ComposeModule(score, &module, &error)) << c.settings;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.settings << "\n -> " << error;
  }
  EXPECT_LT(PeakMemory() - memory_before, size_t(64) << 20);
  pack::ComposedModule module;
  std::string error;
  EXPECT_FALSE(pack::ComposeModule("sample 99999999999 s kind=hat\n", &module, &error));
  EXPECT_NE(error.find("sample numbers run 1..31"), std::string::npos) << error;
}

// A one-pattern module whose rows carry the given effects (channel 0).
std::vector<uint8_t> ModuleWithEffects(const std::vector<std::pair<int, int>>& effects,
                                       int song_length = 1) {
  std::vector<uint8_t> m(1084 + 1024, 0);
  m[950] = uint8_t(song_length);
  m[1080] = 'M', m[1081] = '.', m[1082] = 'K', m[1083] = '.';
  for (auto [row, effect] : effects) {
    m[1084 + 16 * row + 2] = uint8_t(effect >> 8);
    m[1084 + 16 * row + 3] = uint8_t(effect);
  }
  return m;
}

TEST(InspectModule, FollowsJumpsAndTempoChanges) {
  const struct {
    const char* name;
    std::vector<std::pair<int, int>> effects;
    int rows;
  } cases[] = {
      {"plain pattern", {}, 64},
      {"D on row 15", {{15, 0xD00}}, 16},
      {"B back to row 0 on row 16: still 64 rows", {{16, 0xB00}}, 64},
      {"tempo change only", {{0, 0xF05}}, 64},
  };
  for (const auto& c : cases) {
    const pack::ModuleInfo info = pack::InspectModule(ModuleWithEffects(c.effects));
    ASSERT_TRUE(info.ok) << c.name << ": " << info.error;
    EXPECT_EQ(info.rows_per_loop, c.rows) << c.name;
  }
  // 64 rows of 6 ticks at the default 272 / 65536 of the interrupt rate.
  const double rate = 1193181.0 / 98;
  EXPECT_NEAR(pack::InspectModule(ModuleWithEffects({})).seconds_per_loop,
              64 * 6 * 65536.0 / 272 / rate, 1e-6);
  EXPECT_NEAR(pack::InspectModule(ModuleWithEffects({{0, 0xF05}})).seconds_per_loop,
              64 * 6 * 65536.0 / 344 / rate, 1e-6);
}

TEST(InspectModule, ReportsModulesThePlayerCannotUse) {
  EXPECT_FALSE(pack::InspectModule(std::vector<uint8_t>(100, 0)).ok);
  EXPECT_FALSE(pack::InspectModule(ModuleWithEffects({}, 0)).ok);  // song length 0
  std::vector<uint8_t> cut = ModuleWithEffects({});
  cut.resize(1500);
  EXPECT_FALSE(pack::InspectModule(cut).ok);
  std::vector<uint8_t> short_of_data = ModuleWithEffects({});
  short_of_data[20 + 23] = 10;  // sample 1: 20 bytes of data the file lacks
  const pack::ModuleInfo info = pack::InspectModule(short_of_data);
  ASSERT_EQ(info.warnings.size(), 1u);
  EXPECT_NE(info.warnings[0].find("20 bytes shorter"), std::string::npos);
}

// The player loads a silent sample's data like any other, so the composer
// writes volume 0 and the inspection takes it as an ordinary sample.
TEST(Compose, SilentSampleIsAnOrdinarySample) {
  const char* const score = R"(
sample 1 quiet kind=hat length=100 volume=0
sample 2 loud kind=hat length=60 volume=50
phrase p
C-2/1 C-2/2
end
pattern a
0: p
end
order a
)";
  pack::ComposedModule module;
  std::string error;
  ASSERT_TRUE(pack::ComposeModule(score, &module, &error)) << error;
  const auto& m = module.bytes;
  EXPECT_EQ(m[20 + 25], 0);
  EXPECT_EQ(m[50 + 25], 50);
  const pack::ModuleInfo info = pack::InspectModule(m);
  ASSERT_TRUE(info.ok) << info.error;
  EXPECT_TRUE(info.warnings.empty()) << info.warnings[0];
  EXPECT_EQ(info.samples_with_data, 2);
  EXPECT_EQ(info.expected_bytes, m.size());
}

// The inspection's limits are the player's: a module it refuses for its
// patterns is one the player refuses with status 2, and the largest it takes
// loads.
TEST(InspectModule, RefusesWhatThePlayerRefuses) {
  const struct {
    bool thirty_one;
    int stored_patterns;
    bool fits;
  } cases[] = {{true, 62, true}, {true, 63, false}, {false, 63, true}, {false, 64, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.stored_patterns) + (c.thirty_one ? " of 31" : " of 15"));
    const size_t length_at = c.thirty_one ? 950 : 470, patterns_at = c.thirty_one ? 1084 : 600;
    std::vector<uint8_t> m(patterns_at + 1024, 0);
    if (c.thirty_one) m[1080] = 'M', m[1081] = '.', m[1082] = 'K', m[1083] = '.';
    m[length_at] = 1;
    m[length_at + 2 + 127] = uint8_t(c.stored_patterns - 1);  // stored, never played
    EXPECT_EQ(pack::InspectModule(m).ok, c.fits) << pack::InspectModule(m).error;
    packtest::TempDir dir;
    packtest::WriteBytes(dir.path() / "music", std::string(m.begin(), m.end()));
    std::string meaning;
    EXPECT_EQ(pack::LoadWithPlayer(dir.path(), &meaning), c.fits ? 0 : 2) << meaning;
  }
}

TEST(InspectModule, CountsTheBeatsThatLightTheLamp) {
  std::vector<uint8_t> m = ModuleWithEffects({});
  m[20 + 25] = 64;  // sample 1 at volume 64
  m[20 + 23] = 1;
  for (int row : {0, 8, 16}) {
    uint8_t* cell = &m[1084 + 16 * row + 8];  // channel 2
    cell[0] = 0x01, cell[1] = 0xAC, cell[2] = 0x10;
  }
  uint8_t* quiet = &m[1084 + 16 * 24 + 8];
  quiet[0] = 0x01, quiet[1] = 0xAC, quiet[2] = 0x1C, quiet[3] = 40;  // C with 40: too quiet
  m.resize(m.size() + 2, 0);
  EXPECT_EQ(pack::InspectModule(m).lamp_posts, 3);
}

}  // namespace
