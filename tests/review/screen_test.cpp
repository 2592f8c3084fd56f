// The review screen on the emulated PC: the face for the overall rating,
// the rating texts and their recolouring, paging with its fades, and what
// stays behind when the viewer closes. Keys are typed as retraces begin and
// ShowReview runs until the last Esc.
#include "program/screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keyboard.h"
#include "platform/ports.h"
#include "platform/video.h"
#include "program/state.h"
#include "review/art.h"
#include "review/review.h"
#include "tests/review/review_fixture.h"

namespace reviewtest {
namespace {

constexpr uint8_t kDown = 80, kUp = 72;

std::string Header(int overall) { return "10 20 30 40 " + std::to_string(overall) + "\r\n"; }

// Line n of a paging review: 'M' repeated 1 + (n - 1) % 38 times, so the
// number of drawn cells on a text row tells which line stands there.
int LineLength(int n) { return 1 + (n - 1) % 38; }

std::string PagingReview(int lines) {
  std::string text = Header(80);
  for (int n = 1; n <= lines; ++n) text += std::string(size_t(LineLength(n)), 'M') + "\r\n";
  return text;
}

// Text cells of text row `row` with any non-zero pixel.
int DrawnCells(int row) {
  int cells = 0;
  for (int cell = 0; cell < 40; ++cell) {
    bool drawn = false;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) drawn |= ScreenPixel(8 * row + y, 8 * cell + x) != 0;
    cells += drawn;
  }
  return cells;
}

// The page on the screen, as the number of review lines above it, checked
// slot by slot against the lines and their colours; -1 if it matches no page.
int ShownPageTop(int line_count) {
  for (int top = 0; top < 100; top += 17) {
    bool match = true;
    for (int slot = 1; slot <= 17 && match; ++slot) {
      const int line = top + slot;
      match = DrawnCells(slot) == (line <= line_count ? LineLength(line) : 0);
    }
    if (match) {
      for (int slot = 1; slot <= 17; ++slot)
        for (int y = 8 * slot; y < 8 * slot + 8; ++y)
          for (int x = 0; x < 320; ++x)
            if (ScreenPixel(y, x) != 0 && ScreenPixel(y, x) != 52 + (slot + 1) / 2) return -1;
      return top;
    }
  }
  return -1;
}

class Screen : public ReviewFixture {};

// ---- Paging -----------------------------------------------------------------

struct PagingCase {
  const char* name;
  int lines;
  std::vector<std::pair<uint8_t, uint8_t>> keys;
  std::vector<int> page_tops;  // before the first key and after each key
  friend void PrintTo(const PagingCase& c, std::ostream* out) { *out << c.name; }
};

class Paging : public ReviewFixture, public ::testing::WithParamInterface<PagingCase> {};

TEST_P(Paging, PagesAndFades) {
  const PagingCase& c = GetParam();
  WriteReview("REV5", PagingReview(c.lines));
  program::WriteDacEntry(53, 0, 0, 0);  // as a previous visit leaves it after a page change
  std::vector<int> shown;
  int fade_frames = 0;
  pc::DacEntry last = pc::DacLevels(53);
  ViewerRun run;
  run.keys = c.keys;
  run.observe = [&](int) { shown.push_back(ShownPageTop(c.lines)); };
  run.every_frame = [&](uint64_t) {
    const pc::DacEntry now = pc::DacLevels(53);
    if (now.red != last.red || now.green != last.green || now.blue != last.blue) ++fade_frames;
    last = now;
  };
  RunViewer(5, run);

  EXPECT_EQ(shown, c.page_tops);
  // Every fade of entry 53 (target 53, 10, 40 from black) moves for 53 frames;
  // each change of page fades out and in again.
  int changes = 0;
  for (size_t i = 1; i < c.page_tops.size(); ++i) changes += c.page_tops[i] != c.page_tops[i - 1];
  EXPECT_EQ(fade_frames, 53 * (1 + 2 * changes));
}

INSTANTIATE_TEST_SUITE_P(
    Review, Paging,
    ::testing::Values(
        PagingCase{"SeventeenLinesStay", 17, {{'2', 0}, {0, kDown}, {'P', 0}}, {0, 0, 0, 0}},
        PagingCase{"EighteenLinesOneStep", 18, {{'2', 0}, {'2', 0}, {'8', 0}}, {0, 17, 17, 0}},
        PagingCase{"HundredLinesToTheEnd",
                   100,
                   {{'2', 0}, {0, kDown}, {'P', 0}, {'2', 0}, {'2', 0}, {'2', 0}},
                   {0, 17, 34, 51, 68, 85, 85}},
        PagingCase{"BackToTheStart",
                   100,
                   {{'2', 0}, {'2', 0}, {'8', 0}, {0, kUp}, {'H', 0}},
                   {0, 17, 34, 17, 0, 0}},
        PagingCase{"OtherKeysDoNothing",
                   40,
                   {{'p', 0}, {'h', 0}, {'x', 0}, {'8', 0}, {0, pc::kScanF1}, {13, 0}},
                   {0, 0, 0, 0, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Screen, LastPageOfHundredLinesHoldsFifteen) {
  WriteReview("REV1", PagingReview(100));
  int slots_on_last_page = -1;
  ViewerRun run;
  run.keys = std::vector<std::pair<uint8_t, uint8_t>>(5, {'2', 0});
  run.observe = [&](int index) {
    if (index != 5) return;
    slots_on_last_page = 0;
    for (int slot = 1; slot <= 17; ++slot) slots_on_last_page += DrawnCells(slot) > 0;
  };
  RunViewer(1, run);
  EXPECT_EQ(slots_on_last_page, 15);
}

// ---- Faces --------------------------------------------------------------------

struct FaceCase {
  int overall;
  int face;
  friend void PrintTo(const FaceCase& c, std::ostream* out) {
    *out << "overall " << c.overall << " face " << c.face;
  }
};

class Faces : public ReviewFixture, public ::testing::WithParamInterface<FaceCase> {};

TEST_P(Faces, OverallRatingChoosesTheFace) {
  WriteReview("REV2", Header(GetParam().overall) + "x\r\n");
  bool checked = false;
  ViewerRun run;
  run.observe = [&](int) {
    checked = true;
    const int first = 49 * (GetParam().face - 1);
    // The panel as drawn and closed, around the face box and the ratings.
    const std::vector<uint8_t> panel = PanelOnScreen();
    for (int row = 150; row < 200; ++row)
      for (int x = 0; x < 320; ++x) {
        const bool face_box = row >= 151 && row <= 198 && x >= 259 && x <= 306;
        const bool ratings = x >= 201 && x <= 247;
        if (!face_box && !ratings) {
          ASSERT_EQ(ScreenPixel(row, x), panel[size_t(row * 320 + x)]) << row << "," << x;
        }
      }
    for (int row = 1; row <= 48; ++row)
      for (int x = 0; x < 48; ++x)
        ASSERT_EQ(ScreenPixel(150 + row, 259 + x),
                  review::FacePictures[row * review::kFacesWidth + first + x])
            << "row " << row << " column " << x;
  };
  RunViewer(2, run);
  EXPECT_TRUE(checked);
}

INSTANTIATE_TEST_SUITE_P(Review, Faces,
                         ::testing::Values(FaceCase{29, 4}, FaceCase{30, 3}, FaceCase{49, 3},
                                           FaceCase{50, 2}, FaceCase{74, 2}, FaceCase{75, 1},
                                           FaceCase{0, 4}, FaceCase{255, 1}),
                         [](const auto& info) {
                           return "Overall" + std::to_string(info.param.overall);
                         });

// ---- Ratings ------------------------------------------------------------------

// The colour of a rating glyph's pixel by its row within the text row:
// 69 on the top two, 73 on the next three, 77 below, and 65 on the last,
// which the next band recolours first.
uint8_t GradientColour(int row_in_text_row) {
  constexpr uint8_t kColours[8] = {69, 69, 73, 73, 73, 77, 77, 65};
  return kColours[row_in_text_row];
}

TEST_F(Screen, RatingTextsShowWholeInTheGradient) {
  // graphics 0, sound 100, playability 255, design 7, overall 100
  WriteReview("REV1", "0 100 255 7 100\r\nx\r\n");
  std::vector<uint8_t> shown(64000);
  ViewerRun run;
  run.observe = [&](int) { pc::CopyOut(shown.data(), pc::kVideoSegment, 0, shown.size()); };
  RunViewer(1, run);

  // What the texts look like drawn plainly, in colour 1 on black.
  const struct {
    int text_row;
    const char* text;
  } ratings[] = {{19, "0%"}, {20, "100%"}, {21, "255%"}, {22, "7%"}, {24, "100%"}};
  pc::SetVideoMode(0x13);
  for (const auto& rating : ratings)
    review::WriteTextAt(26, int16_t(rating.text_row), 1, rating.text);

  for (const auto& rating : ratings) {
    int glyph_pixels = 0;
    for (int y = 0; y < 8; ++y) {
      const int row = 8 * rating.text_row + y;
      if (row == 199) continue;  // the bottom frame line
      for (int column = 201; column <= 247; ++column) {
        const uint8_t plain = ScreenPixel(row, column);
        const uint8_t coloured = shown[size_t(row * 320 + column)];
        if (plain == 0) {
          EXPECT_EQ(coloured, 0) << rating.text << " at " << row << "," << column;
        } else {
          ++glyph_pixels;
          EXPECT_EQ(coloured, GradientColour(y)) << rating.text << " at " << row << "," << column;
        }
      }
    }
    EXPECT_GT(glyph_pixels, 0) << rating.text;
  }
  // "0%" is two cells wide: nothing right of pixel column 231.
  for (int y = 152; y < 160; ++y)
    for (int column = 232; column <= 247; ++column) EXPECT_EQ(shown[size_t(y * 320 + column)], 0);
}

// ---- Fades and what stays -------------------------------------------------

TEST_F(Screen, FadeInStopsAtTargetOr60AndFadeOutAtBlack) {
  WriteReview("REV1", PagingReview(30));
  const uint8_t targets[10] = {61, 62, 63, 60, 59, 0, 10, 63, 33, 61};
  for (int e = 53; e <= 62; ++e) {
    program::TargetPalette.red[e] = targets[e - 53];
    program::TargetPalette.green[e] = uint8_t(63 - e % 3);
    program::TargetPalette.blue[e] = 5;
  }
  std::vector<std::vector<pc::DacEntry>> seen;
  std::vector<pc::DacEntry> black_during_change;
  ViewerRun run;
  run.keys = {{'2', 0}};
  run.observe = [&](int) {
    std::vector<pc::DacEntry> levels;
    for (int e = 53; e <= 62; ++e) levels.push_back(pc::DacLevels(uint8_t(e)));
    seen.push_back(levels);
  };
  // The key arrives at frame 200: 60 frames of fading out follow.
  run.every_frame = [&](uint64_t frame) {
    if (frame == 261) black_during_change.push_back(pc::DacLevels(53));
  };
  RunViewer(1, run);

  ASSERT_EQ(seen.size(), 2u);
  for (const auto& levels : seen) {
    for (int e = 53; e <= 62; ++e) {
      const pc::DacEntry level = levels[size_t(e - 53)];
      EXPECT_EQ(level.red, std::min<int>(targets[e - 53], 60)) << "entry " << e;
      EXPECT_EQ(level.green, std::min<int>(63 - e % 3, 60)) << "entry " << e;
      EXPECT_EQ(level.blue, 5) << "entry " << e;
      EXPECT_EQ(program::CurrentPalette.red[e], level.red);
    }
  }
  ASSERT_EQ(black_during_change.size(), 1u);
  EXPECT_EQ(black_during_change[0].red, 0);
  EXPECT_EQ(black_during_change[0].green, 0);
  EXPECT_EQ(black_during_change[0].blue, 0);
}

TEST_F(Screen, AfterEscTheTitleIsBackAndEntry17StaysBlack) {
  WriteReview("REV7", PagingReview(3));
  ViewerRun run;
  RunViewer(7, run);

  const pc::DacEntry entry17 = pc::DacLevels(17);
  EXPECT_EQ(entry17.red + entry17.green + entry17.blue, 0);
  EXPECT_EQ(program::CurrentPalette.red[17] + program::CurrentPalette.green[17] +
                program::CurrentPalette.blue[17],
            0);
  for (int row = 0; row < 200; ++row)
    for (int column = 0; column < 320; ++column)
      ASSERT_EQ(ScreenPixel(row, column), PicturePixel(row, column)) << row << "," << column;
  EXPECT_FALSE(pc::KeyPressed());  // the Esc was used up
  EXPECT_EQ(ReadFile("txt"), PagingReview(3));
}

TEST_F(Screen, DriveLampOnlyWhenTheModuleLoaded) {
  WriteReview("REV1", PagingReview(3));
  for (const uint8_t status : {uint8_t(0xFF), uint8_t(0)}) {
    program::StartupStatus = status;
    pc::SetPortRecording(true);
    pc::ClearRecordedPorts();
    ViewerRun run;
    RunViewer(1, run);
    pc::SetPortRecording(false);
    int lamp_writes = 0;
    for (const pc::PortAccess& access : pc::RecordedPorts())
      lamp_writes += access.write && access.port == 0x3F2;
    // Waiting passes run from the end of the fade in (frame 80) to the Esc
    // (frame 200), one lamp write each.
    if (status == 0)
      EXPECT_EQ(lamp_writes, 120);
    else
      EXPECT_EQ(lamp_writes, 0);
  }
}

// ---- WriteTextAt --------------------------------------------------------------

TEST_F(Screen, WriteTextAtStartsOneColumnRightAndStopsAtTheScreenEdge) {
  review::WriteTextAt(0, 1, 9, std::string(45, 'M'));
  review::WriteTextAt(3, 3, 9, "");
  EXPECT_EQ(DrawnCells(1), 39);
  for (int y = 8; y < 16; ++y)
    for (int x = 0; x < 8; ++x) EXPECT_EQ(ScreenPixel(y, x), 0);  // text column 0
  for (int row = 0; row < 200; ++row) {
    if (row >= 8 && row < 16) continue;
    for (int x = 0; x < 320; ++x) ASSERT_EQ(ScreenPixel(row, x), 0) << row << "," << x;
  }
  for (int y = 8; y < 16; ++y)
    for (int x = 8; x < 320; ++x) EXPECT_TRUE(ScreenPixel(y, x) == 0 || ScreenPixel(y, x) == 9);
}

}  // namespace
}  // namespace reviewtest
