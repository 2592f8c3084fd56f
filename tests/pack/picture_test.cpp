// The title picture: PNG in, "intro" and "PAL" out, and back.
#include "tools/pack/picture.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>

#include "formats/pack_text.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/video.h"
#include "program/screen.h"
#include "tests/pack/pack_test_util.h"
#include "tools/pack/pack_tool.h"

namespace {

// A true-colour PNG of any size through libpng's simple writer.
void WriteRgbPng(const std::filesystem::path& path, int width, int height,
                 const std::vector<uint8_t>& rgb) {
  // The simple API needs a zeroed png_image with its version set. A row stride of 0 means rows are
  // packed at width * 3 bytes.
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = uint32_t(width);
  image.height = uint32_t(height);
  image.format = PNG_FORMAT_RGB;
  ASSERT_TRUE(png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr));
}

// Six-bit levels that repeat every 64 entries: e = 10 gives {10, 6, 53}, the same colour as entry
// 74. A pixel comparison therefore passes only if indices are kept as written, not found again by
// colour.
pack::Palette TestPalette() {
  pack::Palette palette{};
  for (int e = 0; e < 256; ++e) {
    palette[e] = pack::Rgb6{uint8_t(e % 64), uint8_t((e * 7) % 64), uint8_t(63 - e % 64)};
  }
  return palette;
}

TEST(Picture, IndexedPngKeepsItsIndicesAndLevels) {
  packtest::TempDir dir;
  std::vector<uint8_t> pixels(pack::kPictureBytes);
  // Values 0..250. For example, i = 320 gives (9920 + 1) % 251 = 132.
  for (int i = 0; i < pack::kPictureBytes; ++i) pixels[i] = uint8_t((i * 31 + i / 320) % 251);
  std::string error;
  ASSERT_TRUE(pack::WriteIndexedPng((dir.path() / "t.png").string(), pixels, 320, 200,
                                    TestPalette(), &error))
      << error;
  pack::Picture picture;
  ASSERT_TRUE(pack::ReadPicturePng((dir.path() / "t.png").string(), &picture, &error)) << error;
  EXPECT_EQ(picture.pixels, pixels);
  for (int e = 0; e < 256; ++e) EXPECT_EQ(picture.palette[e], TestPalette()[e]) << e;
}

TEST(Picture, SixBitLevelsSurviveTheEightBitPalette) {
  for (int level = 0; level < 64; ++level) {
    // All 64 six-bit levels must come back unchanged from their eight-bit form.
    EXPECT_EQ(pack::Level8To6(pack::Level6To8(uint8_t(level))), level);
  }
}

TEST(Picture, FewTrueColoursArePlacedExactlyInFreeEntries) {
  packtest::TempDir dir;
  std::vector<uint8_t> rgb(pack::kPictureBytes * 3);
  const uint8_t colours[3][3] = {{255, 0, 0}, {0, 255, 0}, {12, 12, 40}};
  for (int i = 0; i < pack::kPictureBytes; ++i) {
    // Rows cycle through the three colours. For example, i = 700 lies on row 2 and takes {12, 12,
    // 40}.
    const uint8_t* c = colours[(i / 320) % 3];
    rgb[i * 3] = c[0], rgb[i * 3 + 1] = c[1], rgb[i * 3 + 2] = c[2];
  }
  WriteRgbPng(dir.path() / "t.png", 320, 200, rgb);
  pack::Picture picture;
  std::string error;
  ASSERT_TRUE(pack::ReadPicturePng((dir.path() / "t.png").string(), &picture, &error)) << error;
  for (int row = 0; row < 3; ++row) {
    // The first pixel of rows 0 to 2 gives the entry each colour was placed in.
    const uint8_t entry = picture.pixels[row * 320];
    EXPECT_FALSE(pack::IsViewerEntry(entry)) << int(entry);
    EXPECT_EQ(picture.palette[entry],
              (pack::Rgb6{pack::Level8To6(colours[row][0]), pack::Level8To6(colours[row][1]),
                          pack::Level8To6(colours[row][2])}));
  }
  // The viewer's entries are filled even though the picture uses just three colours.
  EXPECT_EQ(picture.palette[65], pack::ViewerColour(65));  // the viewer's entries are set
}

TEST(Picture, ManyTrueColoursAreQuantizedAroundTheViewersEntries) {
  packtest::TempDir dir;
  std::vector<uint8_t> rgb(pack::kPictureBytes * 3);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      uint8_t* p = &rgb[(y * 320 + x) * 3];
      if (x < 40) {  // a plain strip must stay one entry
        p[0] = 10, p[1] = 10, p[2] = 38;
      } else {
        // Gradients give far more colours than the free entries hold. For example, x = 319, y =
        // 199 gives {255, 255, (319 ^ 199) & 255 = 248}.
        p[0] = uint8_t(x * 255 / 319), p[1] = uint8_t(y * 255 / 199), p[2] = uint8_t((x ^ y) & 255);
      }
    }
  }
  WriteRgbPng(dir.path() / "t.png", 320, 200, rgb);
  pack::Picture picture;
  std::string error;
  ASSERT_TRUE(pack::ReadPicturePng((dir.path() / "t.png").string(), &picture, &error)) << error;
  for (int i = 0; i < pack::kPictureBytes; ++i) {
    // Quantized pixels may use neither a viewer entry nor any entry above 250.
    ASSERT_FALSE(pack::IsViewerEntry(picture.pixels[i])) << i;
    ASSERT_LE(picture.pixels[i], 250) << i;
  }
  for (int y = 0; y < 200; ++y) {
    // Pixel 0 lies inside the strip, so every strip pixel must share its entry.
    for (int x = 0; x < 40; ++x) ASSERT_EQ(picture.pixels[y * 320 + x], picture.pixels[0]);
  }
}

TEST(Picture, ReportsFaultyFiles) {
  packtest::TempDir dir;
  packtest::WriteBytes(dir.path() / "text.png", "this is not a picture");
  WriteRgbPng(dir.path() / "small.png", 32, 20, std::vector<uint8_t>(32 * 20 * 3, 7));
  // Valid pictures of a size past any limit a reader might set: still only
  // the wrong size, not a damaged file.
  WriteRgbPng(dir.path() / "wide.png", 5000, 2, std::vector<uint8_t>(5000 * 2 * 3, 7));
  WriteRgbPng(dir.path() / "tall.png", 2, 5000, std::vector<uint8_t>(2 * 5000 * 3, 7));
  std::vector<uint8_t> rgb(pack::kPictureBytes * 3, 9);
  WriteRgbPng(dir.path() / "whole.png", 320, 200, rgb);
  const std::string whole = packtest::ReadBytes(dir.path() / "whole.png");
  // The first half of a valid PNG must be reported as damaged, not as a wrong size or not a PNG.
  packtest::WriteBytes(dir.path() / "cut.png", whole.substr(0, whole.size() / 2));
  const struct {
    const char* file;
    const char* says;
  } cases[] = {
      {"missing.png", "cannot be opened"},
      {"text.png", "not a PNG"},
      {"small.png", "32 x 20"},
      {"wide.png", "is 5000 x 2 pixels; the title picture must be 320 x 200"},
      {"tall.png", "is 2 x 5000 pixels; the title picture must be 320 x 200"},
      {"cut.png", "damaged"},
  };
  for (const auto& c : cases) {
    pack::Picture picture;
    std::string error;
    // Every case must fail, and its message must contain the expected phrase.
    EXPECT_FALSE(pack::ReadPicturePng((dir.path() / c.file).string(), &picture, &error)) << c.file;
    EXPECT_NE(error.find(c.says), std::string::npos) << c.file << ": " << error;
  }
}

// A small indexed PNG through the build: "intro" holds its pixels, "PAL" its
// palette in six-bit levels.
TEST(Picture, BuildTurnsAPngIntoIntroAndPal) {
  packtest::TempDir source, out;
  // The source is the repository's reviews, the default pack's music and the picture written
  // below.
  std::filesystem::copy(packtest::PackSource() / "reviews", source.path() / "reviews");
  std::filesystem::copy_file(packtest::DefaultPack() / "music", source.path() / "music.mod");
  std::vector<uint8_t> pixels(pack::kPictureBytes);
  // Values 1..200, set by row plus column. For example, i = 321 is row 1, column 1, giving 3.
  for (int i = 0; i < pack::kPictureBytes; ++i) pixels[i] = uint8_t(1 + (i / 320 + i % 320) % 200);
  std::string error;
  ASSERT_TRUE(pack::WriteIndexedPng((source.path() / "art.png").string(), pixels, 320, 200,
                                    TestPalette(), &error));
  const pack::Report report = pack::BuildPack(source.path(), out.path());
  ASSERT_EQ(report.errors, 0) << testing::PrintToString(report.lines);

  const std::string intro = packtest::ReadBytes(out.path() / "intro");
  // "intro" holds the pixel indices byte for byte.
  EXPECT_EQ(intro, std::string(pixels.begin(), pixels.end()));
  const pack::PalParse pal = pack::ParsePal(packtest::ReadBytes(out.path() / "PAL"));
  ASSERT_TRUE(pal.ok);
  EXPECT_EQ(pal.numbers_present, 1000);
  // Entries 1 to 250 must keep the PNG's six-bit levels.
  for (int e = 1; e <= 250; ++e) EXPECT_EQ(pal.palette[e], TestPalette()[e]) << e;
  // The module is carried into "music" unchanged.
  EXPECT_EQ(packtest::ReadBytes(out.path() / "music"),
            packtest::ReadBytes(source.path() / "music.mod"));
}

// The built pack read back by the program itself: its palette in the DAC,
// its picture in the buffer, the selector cut out and its hole filled.
TEST(Picture, TheProgramLoadsWhatTheBuildWrote) {
  packtest::TempDir source, out;
  std::filesystem::copy(packtest::PackSource() / "reviews", source.path() / "reviews");
  std::filesystem::copy_file(packtest::DefaultPack() / "music", source.path() / "music.mod");
  std::vector<uint8_t> pixels(pack::kPictureBytes);
  for (int i = 0; i < pack::kPictureBytes; ++i) pixels[i] = uint8_t(1 + (i * 7 + i / 320) % 250);
  std::string error;
  ASSERT_TRUE(pack::WriteIndexedPng((source.path() / "title.png").string(), pixels, 320, 200,
                                    TestPalette(), &error));
  ASSERT_EQ(pack::BuildPack(source.path(), out.path()).errors, 0);

  // Mode 0x13 is the 320 x 200 256-colour mode, and the loader needs a 64000-byte buffer to fill.
  pc::PowerOn();
  pc::SetCurrentDirectory(out.path());
  pc::SetVideoMode(0x13);
  ASSERT_TRUE(pc::HeapAllocate(64000, &program::OffscreenPicture));
  program::LoadPaletteAndPicture();
  for (int e = 1; e <= 250; ++e) {
    const pack::Rgb6 want = TestPalette()[e];
    EXPECT_EQ((pack::Rgb6{program::TargetPalette.red[e], program::TargetPalette.green[e],
                          program::TargetPalette.blue[e]}),
              want)
        << e;
  }
  std::vector<uint8_t> loaded(pack::kPictureBytes);
  pc::CopyOut(loaded.data(), program::OffscreenPicture.segment, program::OffscreenPicture.offset,
              loaded.size());
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      // The hole covers rows 1 to 17 and columns 151 to 174, 17 x 24 pixels. It is filled from row
      // 0 at the same column, while the sprite keeps the cut-out pixels. For example, x = 151, y =
      // 1 loads pixels[0] and puts pixels[471] in sprite entry 0.
      const bool hole = y >= 1 && y <= 17 && x >= 151 && x <= 174;
      const uint8_t want = hole ? pixels[x - 151] : pixels[y * 320 + x];
      ASSERT_EQ(loaded[y * 320 + x], want) << x << "," << y;
      if (hole) {
        ASSERT_EQ(program::SelectorSprite[(y - 1) * 24 + x - 151], pixels[y * 320 + x]);
      }
    }
  }
}

}  // namespace
