// The rating panel and the face pictures: every pixel where the screen
// layout puts it, drawn as the viewer draws them.
#include "review/art.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <vector>

#include "tests/review/review_fixture.h"

namespace reviewtest {
namespace {

using review::FacePictures;
using review::kFacesWidth;
using review::RatingPanel;

struct LabelBox {
  const char* label;
  int top_row;
  int last_column;
};
constexpr LabelBox kLabels[] = {{"GRAPHICS:", 152, 57},
                                {"SOUND:", 160, 39},
                                {"PLAYABILITY:", 168, 76},
                                {"DESIGN:", 176, 44},
                                {"OVERALL:", 191, 52}};
constexpr uint8_t kShades[7] = {26, 24, 22, 19, 22, 24, 26};

// What the layout allows at each pixel: 0, a frame colour, a label shade or
// an arrow colour; -1 where a label may or may not set a pixel.
int Expected(int row, int column) {
  const bool frame_row = row == 150 || row == 199;
  const bool frame_column = column == 0 || column == 319 || column == 258 || column == 307;
  if (frame_row || frame_column) return 1000;  // checked separately
  for (const LabelBox& box : kLabels)
    if (row >= box.top_row && row < box.top_row + 7 && column >= 2 && column <= box.last_column)
      return -1;
  const int from_centre = std::abs(column - 313);
  const bool up_head = row >= 153 && row <= 158 && from_centre <= row - 153;
  const bool down_head = row >= 191 && row <= 196 && from_centre <= 196 - row;
  const bool shaft = ((row >= 159 && row <= 166) || (row >= 183 && row <= 190)) && from_centre <= 2;
  if (up_head || down_head || shaft) return 74 + from_centre;
  return 0;
}

TEST(Panel, EveryPixelWhereTheLayoutPutsIt) {
  const std::vector<uint8_t> screen = PanelOnScreen();
  for (int row = 150; row < 200; ++row) {
    for (int column = 0; column < 320; ++column) {
      const uint8_t pixel = screen[size_t(row * 320 + column)];
      const int expected = Expected(row, column);
      if (expected == 1000) {
        EXPECT_TRUE(pixel >= 151 && pixel <= 159) << row << "," << column;
      } else if (expected != -1) {  // label boxes are checked below
        EXPECT_EQ(pixel, expected) << row << "," << column;
      }
    }
  }
  for (int k = 15999; k < review::kPanelBytes; ++k) EXPECT_EQ(RatingPanel[k], 0) << k;
}

TEST(Panel, LabelsAreShadedByRowAndEndOnTheirColumns) {
  const std::vector<uint8_t> screen = PanelOnScreen();
  for (const LabelBox& box : kLabels) {
    int first = 320, last = -1;
    for (int y = 0; y < 7; ++y) {
      for (int column = 1; column < 200; ++column) {
        const uint8_t pixel = screen[size_t((box.top_row + y) * 320 + column)];
        if (pixel == 0) continue;
        EXPECT_EQ(pixel, kShades[y]) << box.label << " row " << y << " column " << column;
        first = std::min(first, column);
        last = std::max(last, column);
      }
    }
    EXPECT_EQ(first, 2) << box.label;
    EXPECT_EQ(last, box.last_column) << box.label;
  }
}

// Colours along a frame line: each run one index above or below the last,
// within 151..159, and of the lengths the layout gives; the runs cut by the
// ends of the line may be shorter.
void ExpectWave(const std::vector<uint8_t>& line, int shortest, int longest, const char* what) {
  std::vector<std::pair<uint8_t, int>> runs;
  for (uint8_t colour : line) {
    if (runs.empty() || runs.back().first != colour) runs.push_back({colour, 0});
    ++runs.back().second;
  }
  ASSERT_GE(runs.size(), 3u) << what;
  for (size_t i = 0; i < runs.size(); ++i) {
    EXPECT_TRUE(runs[i].first >= 151 && runs[i].first <= 159) << what;
    if (i > 0) {
      EXPECT_EQ(std::abs(runs[i].first - runs[i - 1].first), 1) << what << " run " << i;
    }
    const bool at_end = i == 0 || i + 1 == runs.size();
    EXPECT_LE(runs[i].second, longest) << what << " run " << i;
    if (!at_end) {
      EXPECT_GE(runs[i].second, shortest) << what << " run " << i;
    }
  }
}

TEST(Panel, FrameCarriesAColourWave) {
  const std::vector<uint8_t> screen = PanelOnScreen();
  std::vector<uint8_t> top(screen.begin() + 150 * 320, screen.begin() + 151 * 320);
  ExpectWave(top, 5, 8, "top line");
  for (int column : {0, 258, 307, 319}) {
    std::vector<uint8_t> side;
    for (int row = 151; row <= 198; ++row) side.push_back(screen[size_t(row * 320 + column)]);
    ExpectWave(side, 2, 4, ("column " + std::to_string(column)).c_str());
  }
}

TEST(FacePicturesArt, GridInIndex4AndFacesInFourGreys) {
  review::BuildReviewPictures();
  auto at = [](int row, int column) { return FacePictures[row * kFacesWidth + column]; };
  const std::set<int> grid_columns = {48, 97, 146, 195, 199};
  for (int row = 0; row < 50; ++row) {
    for (int column = 0; column < 200; ++column) {
      const uint8_t pixel = at(row, column);
      if (column >= 196 && column <= 198) {
        EXPECT_EQ(pixel, 0) << row << "," << column;
      } else if (row == 0 || row == 49) {
        EXPECT_EQ(pixel, (column <= 195 || (row == 0 && column == 199)) ? 4 : 0)
            << row << "," << column;
      } else if (grid_columns.count(column)) {
        EXPECT_EQ(pixel, 4) << row << "," << column;
      } else {
        EXPECT_TRUE(pixel == 0 || pixel == 7 || pixel == 8 || pixel == 15) << row << "," << column;
      }
    }
  }
  // Each face uses all four greys on the light grey background, and no two
  // faces are alike.
  for (int face = 0; face < 4; ++face) {
    std::set<int> colours;
    for (int row = 1; row <= 48; ++row)
      for (int x = 0; x < 48; ++x) colours.insert(at(row, 49 * face + x));
    EXPECT_EQ(colours, (std::set<int>{0, 7, 8, 15})) << "face " << face + 1;
    EXPECT_EQ(at(1, 49 * face), 7);
    EXPECT_EQ(at(1, 49 * face + 47), 7);
    for (int other = 0; other < face; ++other) {
      int differing = 0;
      for (int row = 1; row <= 48; ++row)
        for (int x = 0; x < 48; ++x) differing += at(row, 49 * face + x) != at(row, 49 * other + x);
      EXPECT_GT(differing, 40) << "faces " << other + 1 << " and " << face + 1;
    }
  }
}

}  // namespace
}  // namespace reviewtest
