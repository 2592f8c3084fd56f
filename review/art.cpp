// Builds the rating panel and the face pictures from the text art in
// review/art/ (embedded by the build) and a few drawing rules: the colour
// wave of the frame and the two arrows.
#include "review/art.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/video.h"
#include "program/layout.h"

namespace review {

uint8_t RatingPanel[kPanelBytes];
uint8_t FacePictures[kFacesHeight * kFacesWidth];

namespace {

// Lines of a text art file without its comments (';') and blank lines.
std::vector<std::string> ArtLines(const char* text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';') continue;
    lines.push_back(line);
  }
  return lines;
}

// ---- Faces ----------------------------------------------------------------

constexpr int kFaceSize = 48;
constexpr uint8_t kGridColour = 4;

uint8_t FaceColour(char pixel) {
  switch (pixel) {
    case '#':
      return 0;  // black
    case '+':
      return 8;  // dark grey
    case 'o':
      return 15;  // white
    default:
      return 7;  // light grey background
  }
}

void FacePixel(int row, int column, uint8_t colour) {
  FacePictures[row * kFacesWidth + column] = colour;
}

void BuildFaces() {
  std::memset(FacePictures, 0, sizeof FacePictures);
  // The grid: rows 0 and 49, the columns between and after the faces.
  for (int column = 0; column <= 195; ++column) {
    FacePixel(0, column, kGridColour);
    FacePixel(49, column, kGridColour);
  }
  FacePixel(0, 199, kGridColour);
  for (int row = 1; row <= 48; ++row) {
    for (int column : {48, 97, 146, 195, 199}) FacePixel(row, column, kGridColour);
  }
  const std::vector<std::string> rows = ArtLines(kFacesArt);
  for (int face = 0; face < 4; ++face) {
    for (int y = 0; y < kFaceSize; ++y) {
      const size_t index = size_t(face * kFaceSize + y);
      const std::string row = index < rows.size() ? rows[index] : std::string();
      for (int x = 0; x < kFaceSize; ++x) {
        FacePixel(1 + y, 49 * face + x, FaceColour(x < int(row.size()) ? row[x] : '.'));
      }
    }
  }
}

// ---- Rating panel -----------------------------------------------------------

// The panel as it shows on screen rows 150..199, before it is packed into
// the stored run.
uint8_t PanelScreen[50][pc::kScreenRowBytes];

void ScreenPixel(int row, int column, uint8_t colour) { PanelScreen[row - 150][column] = colour; }

// The frame's colour wave: 151 rising to 159 and falling back, one index per run.
uint8_t WaveColour(int run) {
  const int phase = run % 16;
  return uint8_t(program::kFrameWaveLastEntry - std::abs(phase - 8));
}

// Run lengths: 5 to 8 pixels along the horizontal lines, 2 to 4 along the
// vertical ones. Fifteen vertical runs carry the wave from the top line's
// colour at a column through one whole rise and fall to the same colour at
// the bottom line, so it flows on round the corners.
constexpr int kHorizontalRuns[] = {6, 7, 8, 7, 6, 5, 5, 6};
constexpr int kVerticalRuns[15] = {3, 3, 4, 3, 3, 2, 4, 3, 3, 4, 3, 2, 3, 4, 4};

void DrawFrame() {
  int run_of_column[pc::kScreenRowBytes];
  int run = 0;
  for (int column = 0; column < pc::kScreenRowBytes; ++run) {
    const int length = kHorizontalRuns[run % std::size(kHorizontalRuns)];
    for (int i = 0; i < length && column < pc::kScreenRowBytes; ++i) run_of_column[column++] = run;
  }
  for (int column = 0; column < pc::kScreenRowBytes; ++column) {
    ScreenPixel(150, column, WaveColour(run_of_column[column]));
    ScreenPixel(199, column, WaveColour(run_of_column[column]));
  }
  // The left and right edges and the two sides of the face box.
  for (int column : {0, 258, 307, 319}) {
    int row = 151;
    for (int i = 0; i < 15; ++i) {
      for (int k = 0; k < kVerticalRuns[i]; ++k) {
        ScreenPixel(row++, column, WaveColour(run_of_column[column] + 1 + i));
      }
    }
  }
}

using Glyph = std::vector<std::string>;  // 7 rows, '#' set

std::map<char, Glyph> ParseFont() {
  std::map<char, Glyph> font;
  Glyph* current = nullptr;
  for (const std::string& line : ArtLines(kPanelFontArt)) {
    if (line.rfind("glyph ", 0) == 0 && line.size() > 6) {
      current = &font[line[6]];
    } else if (current != nullptr && current->size() < 7) {
      current->push_back(line);
    }
  }
  return font;
}

// The labels' letters are shaded by pixel row, brightest in the middle.
constexpr uint8_t kLabelShades[7] = {26, 24, 22, 19, 22, 24, 26};
constexpr int kLetterGap = 2;

struct Label {
  const char* text;
  int top_row;
};
constexpr Label kLabels[] = {
    {"GRAPHICS:", 152}, {"SOUND:", 160}, {"PLAYABILITY:", 168}, {"DESIGN:", 176}, {"OVERALL:", 191},
};

void DrawLabels() {
  const std::map<char, Glyph> font = ParseFont();
  for (const Label& label : kLabels) {
    int left = 2;
    for (const char* letter = label.text; *letter != '\0'; ++letter) {
      const auto found = font.find(*letter);
      if (found == font.end()) continue;
      const Glyph& glyph = found->second;
      int width = 0;
      for (int y = 0; y < int(glyph.size()); ++y) {
        const std::string& row = glyph[y];
        width = std::max(width, int(row.size()));
        for (int x = 0; x < int(row.size()); ++x) {
          if (row[x] == '#') ScreenPixel(label.top_row + y, left + x, kLabelShades[y]);
        }
      }
      left += width + kLetterGap;
    }
  }
}

// The arrows at the right: a head widening by two pixels a row from 1 to 11
// and a shaft 5 wide, in 74 on the centre line rising to 79 at the edges.
constexpr int kArrowCentre = 313;

void ArrowRow(int row, int half_width) {
  for (int column = kArrowCentre - half_width; column <= kArrowCentre + half_width; ++column) {
    ScreenPixel(row, column, uint8_t(program::kArrowFirstEntry + std::abs(column - kArrowCentre)));
  }
}

void DrawArrows() {
  for (int i = 0; i < 6; ++i) {
    ArrowRow(153 + i, i);  // up: head over rows 153..158
    ArrowRow(196 - i, i);  // down: head over rows 191..196, point at the bottom
  }
  for (int i = 0; i < 8; ++i) {
    ArrowRow(159 + i, 2);  // up: shaft over rows 159..166
    ArrowRow(183 + i, 2);  // down: shaft over rows 183..190
  }
}

void BuildPanel() {
  std::memset(PanelScreen, 0, sizeof PanelScreen);
  DrawFrame();
  DrawLabels();
  DrawArrows();
  // Pack into the stored run: byte k lands at screen offset 48001 + k. The
  // last stored byte and rows 50..59 fall beyond the screen and stay 0.
  std::memset(RatingPanel, 0, sizeof RatingPanel);
  for (int k = 0; k < 15999; ++k) {
    const int offset = 48001 + k;
    RatingPanel[k] = PanelScreen[offset / pc::kScreenRowBytes - 150][offset % pc::kScreenRowBytes];
  }
}

// The pictures depend only on the art, so once built they stay for every
// later run in the process, like data in the program's image.
bool PicturesBuilt = false;

}  // namespace

void BuildReviewPictures() {
  if (PicturesBuilt) return;
  BuildPanel();
  BuildFaces();
  PicturesBuilt = true;
}

}  // namespace review
