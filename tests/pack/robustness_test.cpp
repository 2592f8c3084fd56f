// Malformed input of every kind the tools read: a report, never a crash or
// a hang. The inputs come from a fixed generator, so every run is the same.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "formats/pack_text.h"
#include "tests/pack/pack_test_util.h"
#include "tools/pack/compose.h"
#include "tools/pack/module_info.h"
#include "tools/pack/pack_tool.h"
#include "tools/pack/picture.h"

namespace {

std::string Mutate(std::string text, std::mt19937& random, int edits) {
  for (int e = 0; e < edits && !text.empty(); ++e) {
    const size_t at = random() % text.size();
    switch (random() % 3) {
      case 0:
        text[at] = char(random());
        break;
      case 1:
        text.erase(at, 1 + random() % 8);
        break;
      default:
        text.insert(at, 1, " .!/0123456789ABCDEF*+-#:\n"[random() % 26]);
        break;
    }
  }
  return text;
}

TEST(Robustness, TextParsersTakeAnyBytes) {
  std::mt19937 random(1);
  for (int round = 0; round < 300; ++round) {
    std::string bytes(random() % 400, '\0');
    for (char& c : bytes) c = char(random() % 4 ? '0' + random() % 10 : random());
    SCOPED_TRACE(round);
    // Each parser either takes the bytes or says why not, and what it gives
    // back stays inside the limits it promises.
    const pack::DecodedReview decoded = pack::DecodeReview(bytes);
    EXPECT_EQ(decoded.ok, decoded.error.empty());
    EXPECT_LE(decoded.ratings_present, 5);
    for (size_t cut : decoded.cut_lines) EXPECT_LT(cut, decoded.lines.size());
    const pack::PalParse pal = pack::ParsePal(bytes);
    EXPECT_EQ(pal.ok, pal.error.empty());
    if (pal.ok) {
      EXPECT_EQ(pal.records.size(), 250u);
    }
    EXPECT_EQ(pack::Scramble(pack::Scramble(bytes)), bytes);
    pack::ReviewSource review;
    std::string cp437, error;
    if (pack::ParseReviewSource(bytes, &review, &error)) {
      for (const std::string& line : review.lines) EXPECT_LE(line.size(), 39u);
    } else {
      EXPECT_FALSE(error.empty());
    }
    error.clear();
    if (!pack::Utf8ToCp437(bytes, &cp437, &error)) {
      EXPECT_FALSE(error.empty());
    }
  }
}

TEST(Robustness, ModuleInspectionTakesAnyBytes) {
  std::mt19937 random(2);
  std::string module = packtest::ReadBytes(packtest::DefaultPack() / "music");
  for (int round = 0; round < 200; ++round) {
    std::string damaged = Mutate(module.substr(0, 1084 + 2048 + random() % 4096), random, 40);
    const pack::ModuleInfo info =
        pack::InspectModule(std::vector<uint8_t>(damaged.begin(), damaged.end()));
    if (!info.ok) {
      EXPECT_FALSE(info.error.empty());
    }
  }
}

TEST(Robustness, ComposerTakesAnyScore) {
  const std::string score = R"(
title t
sample 1 a kind=tone wave=saw period=32 hold=32 loop=64 chord=0,4,7 detune=1 volume=40
sample 2 b kind=snare length=200 tone=0.02 volume=50
phrase p
C-2/1!037 . D#3/2!C30 .!A02 E-1/1!F06 .!B00 .!D00 .!411
end
pattern a
0: p*2 p+3*2
1: p-1*4
end
order a a
)";
  std::mt19937 random(3);
  for (int round = 0; round < 150; ++round) {
    pack::ComposedModule module;
    std::string error;
    if (!pack::ComposeModule(Mutate(score, random, 1 + random() % 6), &module, &error)) {
      EXPECT_FALSE(error.empty());
    }
  }
}

TEST(Robustness, PictureReaderTakesAnyFile) {
  packtest::TempDir dir;
  const std::string png = packtest::ReadBytes(packtest::PackSource() / "title.png");
  std::mt19937 random(4);
  for (int round = 0; round < 60; ++round) {
    const std::string damaged = random() % 2 ? Mutate(png, random, 1 + random() % 20)
                                             : png.substr(0, random() % png.size());
    packtest::WriteBytes(dir.path() / "p.png", damaged);
    pack::Picture picture;
    std::string error;
    if (!pack::ReadPicturePng((dir.path() / "p.png").string(), &picture, &error)) {
      EXPECT_FALSE(error.empty());
    } else {
      EXPECT_EQ(picture.pixels.size(), 64000u);
    }
  }
}

}  // namespace

namespace {

// "PAL" and "intro" larger than the program reads are what it runs all the
// same (it reads the palette's records and the picture's 64000 bytes):
// check says so, with a warning for the rest of the picture, instead of an
// error. Past the 16 MiB the tools take whole, publish would refuse them, and
// check says so as an error.
TEST(Robustness, HugePaletteAndPictureCheckAsTheProgramRunsThem) {
  const struct {
    uintmax_t size;
    int errors;
    std::string says;
  } cases[] = {
      {(15u << 20) + 1, 0,
       "\"intro\": " + std::to_string((15u << 20) + 1 - 64000) +
           " bytes past the picture's 64000 are ignored"},
      {(17u << 20), 2,
       "\"intro\": is " + std::to_string(17u << 20) +
           " bytes, far too large: the pack tools take at most 16777216 bytes a file"},
  };
  for (const auto& c : cases) {
    packtest::TempDir dir;
    packtest::CopyDefaultPack(dir.path());
    // Sparse: NULs past the palette's records, which the program never reaches.
    for (const char* name : {"PAL", "intro"})
      std::filesystem::resize_file(dir.path() / name, c.size);
    const pack::Report report = pack::CheckPack(dir.path(), pack::LoadWithPlayer);
    std::string all;
    for (const auto& line : report.lines) all += line + "\n";
    EXPECT_EQ(report.errors, c.errors) << all;
    EXPECT_NE(all.find(c.says), std::string::npos) << all;
  }
}

}  // namespace
