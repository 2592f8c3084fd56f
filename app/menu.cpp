// The menu: a selector image swinging beside one of the ten entries of the
// title picture, one frame at a time. The labels are part of the picture;
// the menu only draws the selector.
#include "app/menu.h"

#include <cmath>
#include <cstring>

#include "app/driver.h"
#include "platform/keyboard.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/video.h"
#include "program/drive_light.h"
#include "program/layout.h"
#include "program/screen.h"
#include "program/state.h"
#include "review/review.h"

namespace app {

int16_t MenuSelection;
int16_t PreviousSelection;
int16_t SelectorPhase;
int16_t SelectorOffset;

namespace {

using program::kBandRows;
using program::kLabelColumn;
using program::kLabelRows;
using program::kLabelWidth;
using program::kSelectorColumn;  // plus SelectorOffset
using program::kSelectorRows;
using program::kSelectorWidth;

uint8_t SlideBuffer[kLabelRows][kLabelWidth];

void ResetMenuState() {
  MenuSelection = 0;
  PreviousSelection = 0;
  SelectorPhase = 0;
  SelectorOffset = 0;
  std::memset(SlideBuffer, 0, sizeof SlideBuffer);
}
const pc::ProgramReset kReset(&ResetMenuState);

uint16_t ScreenOffset(int row, int column) { return uint16_t(row * pc::kScreenRowBytes + column); }

int BandStart(int entry) { return kBandRows * (entry - 1); }

void DrawSelector() {
  // Drawn over the previous frame without erasing it: the offset moves by at
  // most one column per frame, so the new image covers all but the old one's
  // own edge column.
  for (int row = 1; row <= kSelectorRows; ++row)
    pc::CopyIn(pc::kVideoSegment,
               ScreenOffset(BandStart(MenuSelection) + row, kSelectorColumn + SelectorOffset),
               &program::SelectorSprite[kSelectorWidth * (row - 1)], kSelectorWidth);
}

void EraseSelector() {
  // Row 0's first 24 pixels are the background behind the selector.
  uint8_t background[kSelectorWidth];
  pc::CopyOut(background, pc::kVideoSegment, 0, kSelectorWidth);
  for (int row = 1; row <= kSelectorRows; ++row)
    pc::CopyIn(pc::kVideoSegment,
               ScreenOffset(BandStart(PreviousSelection) + row, kSelectorColumn + SelectorOffset),
               background, kSelectorWidth);
}

void SlideOutEntry() {
  const int band = BandStart(MenuSelection);
  for (int i = 0; i < kLabelRows; ++i)
    pc::CopyOut(SlideBuffer[i], pc::kVideoSegment, ScreenOffset(band + i, kLabelColumn),
                kLabelWidth);
  // Nothing clears the uncovered columns: each keeps the label's left-most
  // pixel of its row as the block passes over it.
  for (int k = 1; k <= kLabelWidth; ++k) {
    program::WaitRetrace();
    for (int i = 0; i < kLabelRows; ++i)
      pc::CopyIn(pc::kVideoSegment, ScreenOffset(band + i, kLabelColumn + k), SlideBuffer[i],
                 size_t(kLabelWidth - k));
  }
}

}  // namespace

int16_t SelectorOffsetForPhase(int16_t phase) {
  return int16_t(std::lround(-std::fabs(17.0 * std::sin(phase / 17.0))));
}

void MenuLoop() {
  MenuSelection = 1;
  PreviousSelection = 1;
  SelectorOffset = 0;
  SelectorPhase = 0;
  for (;;) {
    // Idle pass. The phase is a 16-bit counter that wraps from 32767 to -32768.
    SelectorPhase = int16_t(uint16_t(SelectorPhase) + 1);
    SelectorOffset = SelectorOffsetForPhase(SelectorPhase);
    DrawSelector();
    program::WaitRetrace();
    if (program::StartupStatus == 0) program::UpdateDriveLight();
    if (!pc::KeyPressed()) continue;

    // Key pass: one key; an extended key takes two passes (its 0 does nothing).
    LastKey = pc::ReadKey();
    PreviousSelection = MenuSelection;
    if (LastKey == 13 || LastKey == '5') {
      SlideOutEntry();
      review::ShowReview(MenuSelection);
    }
    if (LastKey == '2' || LastKey == 'P') ++MenuSelection;
    if (LastKey == '8' || LastKey == 'H') --MenuSelection;
    if (MenuSelection < 1) MenuSelection = 1;  // the menu does not wrap around
    if (MenuSelection > 10) MenuSelection = 10;
    if (MenuSelection != PreviousSelection) EraseSelector();
    if (LastKey == 27) return;
  }
}

}  // namespace app
