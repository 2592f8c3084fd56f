// The review viewer: a scrambled review file decoded into five ratings and
// up to 100 lines, and the review screen that shows them with the rating
// panel, a face and fading pages of 17 lines.
#include "review/review.h"

#include <cmath>
#include <cstring>

#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/video.h"
#include "program/drive_light.h"
#include "program/layout.h"
#include "program/pack_files.h"
#include "program/screen.h"
#include "program/state.h"
#include "review/art.h"
#include "review/faces.h"
#include "review/review_limits.h"

namespace review {

uint8_t ReviewRatings[5];
std::string ReviewText[101];
int16_t ReviewLineCount;
int16_t PageTop;

namespace {

// The file as read, then the text descrambled in place. A review file larger
// than the buffer keeps its first kReviewBufferBytes.
uint8_t ReviewBuffer[kReviewBufferBytes];

void ResetViewerState() {
  for (uint8_t& rating : ReviewRatings) rating = 0;
  for (std::string& line : ReviewText) line.clear();
  ReviewLineCount = 0;
  std::memset(ReviewBuffer, 0, sizeof ReviewBuffer);
  PageTop = 0;
}
const pc::ProgramReset kReset(&ResetViewerState);

// ---- Screen helpers ---------------------------------------------------------

uint8_t Pixel(int row, int column) {
  return pc::PeekByte(pc::kVideoSegment, uint16_t(row * pc::kScreenRowBytes + column));
}

void SetPixel(int row, int column, uint8_t colour) {
  pc::PokeByte(pc::kVideoSegment, uint16_t(row * pc::kScreenRowBytes + column), colour);
}

// Row 199 repeats the top frame line, and the top line's first pixel, which
// the panel's run does not reach, takes the colour of its neighbour.
void CloseFrame() {
  SetPixel(150, 0, Pixel(150, 1));
  uint8_t row[pc::kScreenRowBytes];
  pc::CopyOut(row, pc::kVideoSegment, uint16_t(150 * pc::kScreenRowBytes), pc::kScreenRowBytes);
  pc::CopyIn(pc::kVideoSegment, uint16_t(199 * pc::kScreenRowBytes), row, pc::kScreenRowBytes);
}

void SetDacAndCurrent(uint8_t entry, uint8_t red, uint8_t green, uint8_t blue) {
  program::CurrentPalette.red[entry] = red;
  program::CurrentPalette.green[entry] = green;
  program::CurrentPalette.blue[entry] = blue;
  program::WriteDacEntry(entry, red, green, blue);
}

std::string RatingText(uint8_t rating) { return std::to_string(rating) + "%"; }

// The recoloured rating columns run through 247, so every rating text, up
// to "255%", shows whole.
constexpr int kRatingFirstColumn = 201;
constexpr int kRatingLastColumn = 247;

void PrintRatings() {
  for (int i = 1; i <= 4; ++i)
    WriteTextAt(26, int16_t(18 + i), program::kRatingTextEntry, RatingText(ReviewRatings[i - 1]));
  WriteTextAt(26, 24, program::kRatingTextEntry, RatingText(ReviewRatings[4]));
}

void RecolourRatings() {
  for (int band = 0; band <= 5; ++band) {
    for (int step = 1; step <= 9; ++step) {
      CloseFrame();
      // 65, 69, 69, 73, 73, 73, 77, 77, 77 down the band.
      const uint8_t colour = uint8_t(65 + 4 * std::lround(4 * std::sin(step / 9.0)));
      const int row = 150 + 8 * band + step;
      for (int column = kRatingFirstColumn; column <= kRatingLastColumn; ++column) {
        if (Pixel(row, column) != 0) SetPixel(row, column, colour);
      }
    }
  }
  CloseFrame();
}

void DrawFace(uint8_t overall) {
  const int first_column = 49 * (FaceForRating(overall) - 1);
  for (int row = 1; row <= 49; ++row) {
    pc::CopyIn(pc::kVideoSegment, uint16_t((150 + row) * pc::kScreenRowBytes + 259),
               &FacePictures[row * kFacesWidth + first_column], 48);
  }
  CloseFrame();
}

// Text line colours by slot: 53 for slots 1 and 2, 54 for 3 and 4, ... 61.
uint8_t SlotColour(int slot) { return uint8_t(program::kPageTextFirstEntry + (slot - 1) / 2); }

void WritePage() {
  for (int slot = 1; slot <= kPageLines; ++slot) {
    const int line = PageTop + slot;
    if (line <= ReviewLineCount && line <= kMaxLines) {
      WriteTextAt(0, int16_t(slot), SlotColour(slot), ReviewText[line]);
    }
  }
}

void ClearTextArea() {
  for (int row = 1; row <= 149; ++row)
    pc::CopyIn(pc::kVideoSegment, uint16_t(row * pc::kScreenRowBytes), program::BlackRow,
               pc::kScreenRowBytes);
}

// One step per retrace; every component moves by one towards its goal, so
// after 60 steps a fade in stops at the target level or at 60.
void Fade(bool in) {
  for (int step = 1; step <= 60; ++step) {
    program::WaitRetrace();
    for (int entry = program::kPageTextFirstEntry; entry <= program::kPageTextLastEntry; ++entry) {
      uint8_t* levels[3] = {&program::CurrentPalette.red[entry],
                            &program::CurrentPalette.green[entry],
                            &program::CurrentPalette.blue[entry]};
      const uint8_t targets[3] = {program::TargetPalette.red[entry],
                                  program::TargetPalette.green[entry],
                                  program::TargetPalette.blue[entry]};
      for (int c = 0; c < 3; ++c) {
        if (in && *levels[c] < targets[c]) ++*levels[c];
        if (!in && *levels[c] > 0) --*levels[c];
      }
      program::WriteDacEntry(uint8_t(entry), *levels[0], *levels[1], *levels[2]);
    }
  }
}

}  // namespace

void WriteTextAt(int16_t x, int16_t y, int16_t c, const std::string& text) {
  const uint8_t column = uint8_t(x), row = uint8_t(y), colour = uint8_t(c);
  const size_t length = std::min<size_t>(text.size(), 255);
  for (size_t k = 1; k <= length; ++k) {
    // Cells beyond the 40 text columns of the screen are not drawn.
    if (column + k >= size_t(kScreenColumns)) break;
    pc::SetCursorPosition(row, uint8_t(column + k));
    pc::WriteCharacter(uint8_t(text[k - 1]), colour, 1);
  }
}

void LoadReview(int16_t entry) {
  for (std::string& line : ReviewText) line.clear();
  // The menu only offers entries 1..10; anything else opens the first review
  // rather than a name from outside the table.
  const char* name = program::kReviewFileNames[(entry >= 1 && entry <= 10) ? entry - 1 : 0];

  pc::ByteFile file;
  pc::ByteOpen(file, name);
  const uint32_t n = std::min(pc::ByteSize(file), kReviewBufferBytes);
  pc::ByteReadHost(file, ReviewBuffer, n);
  pc::ByteClose(file);

  for (uint32_t k = 0; k < n; ++k) ReviewBuffer[k] ^= kScrambleKey;

  pc::ByteFile plain;
  pc::ByteCreate(plain, program::kPlainTextName);
  pc::ByteWriteHost(plain, ReviewBuffer, n);
  pc::ByteClose(plain);

  pc::TextFile text;
  pc::TextOpen(text, "TXT");
  for (int i = 0; i < 5; ++i) ReviewRatings[i] = uint8_t(pc::TextReadInteger(text));
  pc::TextSkipLine(text);
  // A text of more than 100 lines keeps its first 100.
  int i = 0;
  do {
    ++i;
    ReviewText[i] = pc::TextReadLine(text);
  } while (!pc::TextEof(text) && i < kMaxLines);
  pc::TextClose(text);
  ReviewLineCount = int16_t(i);
}

void ShowReview(int16_t entry) {
  BuildReviewPictures();
  program::WipeToBlack();
  SetDacAndCurrent(program::kRatingTextEntry, 0, 0, 0);
  pc::CopyIn(pc::kVideoSegment, 48001, RatingPanel, 15999);
  LoadReview(entry);
  PrintRatings();
  RecolourRatings();
  DrawFace(ReviewRatings[4]);

  PageTop = 0;
  // The page is written while its colours are black; the fade shows it.
  for (int palette_entry = program::kPageTextFirstEntry;
       palette_entry <= program::kPageTextLastEntry; ++palette_entry)
    SetDacAndCurrent(uint8_t(palette_entry), 0, 0, 0);
  WritePage();
  Fade(true);

  for (;;) {
    program::WaitRetrace();
    // As the menu does, the lamp follows the music only when the module loaded.
    if (program::StartupStatus == 0) program::UpdateDriveLight();
    if (!pc::KeyPressed()) continue;
    const uint8_t key = pc::ReadKey();
    const int16_t previous_top = PageTop;
    if (key == '2' || key == 'P') {
      if (ReviewLineCount - kPageLines > PageTop) PageTop = int16_t(PageTop + kPageLines);
    }
    if (key == '8' || key == 'H') {
      PageTop = int16_t(PageTop - kPageLines);
      if (PageTop < 0) PageTop = 0;
    }
    if (PageTop != previous_top) {
      Fade(false);
      ClearTextArea();
      WritePage();
      Fade(true);
    }
    if (key == 27) break;
  }
  program::WipeInPicture();
}

}  // namespace review
