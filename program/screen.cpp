// Screen, palette and picture helpers. Every step that changes the screen or
// the DAC runs right after WaitRetrace, one step per retrace.
#include "program/screen.h"

#include <cstring>

#include "platform/files.h"
#include "platform/machine.h"
#include "platform/ports.h"
#include "platform/video.h"
#include "program/pack_files.h"

namespace program {

PaletteSet TargetPalette;
PaletteSet CurrentPalette;
uint8_t BlackRow[pc::kScreenRowBytes];
uint8_t SelectorSprite[kSelectorRows * kSelectorWidth];
pc::FarPtr OffscreenPicture;

namespace {

void ResetScreenState() {
  TargetPalette = {};
  CurrentPalette = {};
  std::memset(BlackRow, 0, sizeof BlackRow);
  std::memset(SelectorSprite, 0, sizeof SelectorSprite);
  OffscreenPicture = {};
}
const pc::ProgramReset kReset(&ResetScreenState);

uint16_t PictureOffset(int row, int column) {
  return uint16_t(OffscreenPicture.offset + row * pc::kScreenRowBytes + column);
}

void CopyPictureRowToScreen(int row) {
  uint8_t pixels[pc::kScreenRowBytes];
  pc::CopyOut(pixels, OffscreenPicture.segment, PictureOffset(row, 0), pc::kScreenRowBytes);
  pc::CopyIn(pc::kVideoSegment, uint16_t(row * pc::kScreenRowBytes), pixels, pc::kScreenRowBytes);
}

void SetTextGreys(uint8_t level) {
  for (uint8_t entry = 1; entry <= 15; ++entry) WriteDacEntry(entry, level, level, level);
}

}  // namespace

void WriteDacEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
  pc::OutPort(pc::kDacWriteIndexPort, index);
  pc::OutPort(pc::kDacDataPort, red);
  pc::OutPort(pc::kDacDataPort, green);
  pc::OutPort(pc::kDacDataPort, blue);
}

void WaitRetrace() {
  // The end of a retrace already under way first, so we always return at the
  // beginning of one and two calls in a row are one frame apart.
  while (pc::InPort(pc::kInputStatusPort) & pc::kVerticalRetrace) {
  }
  while (!(pc::InPort(pc::kInputStatusPort) & pc::kVerticalRetrace)) {
  }
}

void FadeTextOut() {
  for (int step = 1; step <= 60; ++step) {
    WaitRetrace();
    SetTextGreys(uint8_t(60 - step));
  }
}

void FadeTextIn() {
  // Stops at grey 45, not at full brightness.
  for (int step = 1; step <= 45; ++step) {
    WaitRetrace();
    SetTextGreys(uint8_t(step));
  }
}

void LoadPaletteAndPicture() {
  pc::TextFile palette;
  pc::TextOpen(palette, kPaletteFileName);
  for (int record = 0; record < 250; ++record) {
    // Each value goes to its port right after its own read; only the low
    // eight bits are sent, and the DAC keeps six of them.
    pc::OutPort(pc::kDacWriteIndexPort, uint8_t(pc::TextReadInteger(palette)));
    for (int component = 0; component < 3; ++component)
      pc::OutPort(pc::kDacDataPort, uint8_t(pc::TextReadInteger(palette)));
  }
  pc::TextClose(palette);

  for (int entry = 1; entry <= 250; ++entry) {
    pc::OutPort(pc::kDacReadIndexPort, uint8_t(entry));
    TargetPalette.red[entry] = CurrentPalette.red[entry] = pc::InPort(pc::kDacDataPort);
    TargetPalette.green[entry] = CurrentPalette.green[entry] = pc::InPort(pc::kDacDataPort);
    TargetPalette.blue[entry] = CurrentPalette.blue[entry] = pc::InPort(pc::kDacDataPort);
  }

  pc::ByteFile intro;
  pc::ByteOpen(intro, kPictureFileName);
  pc::ByteRead(intro, OffscreenPicture.segment, OffscreenPicture.offset, 64000);
  pc::ByteClose(intro);

  // Cut the selector out, then fill its hole with the first 24 pixels of
  // row 0: the menu erases the selector with the same pixels.
  uint8_t hole[kSelectorWidth];
  pc::CopyOut(hole, OffscreenPicture.segment, PictureOffset(0, 0), kSelectorWidth);
  for (int row = 1; row <= kSelectorRows; ++row) {
    pc::CopyOut(&SelectorSprite[kSelectorWidth * (row - 1)], OffscreenPicture.segment,
                PictureOffset(row, kSelectorPictureColumn), kSelectorWidth);
    pc::CopyIn(OffscreenPicture.segment, PictureOffset(row, kSelectorPictureColumn), hole,
               kSelectorWidth);
  }
}

void ScrollInPicture() {
  // Opens from the horizontal middle line towards both edges, two rows a retrace.
  for (int step = 1; step <= 100; ++step) {
    WaitRetrace();
    CopyPictureRowToScreen(99 + step);
    CopyPictureRowToScreen(100 - step);
  }
}

void WipeToBlack() {
  // Like a venetian blind closing: ten bands of 20 rows, one row of each per retrace.
  for (int step = 1; step <= 20; ++step) {
    WaitRetrace();
    for (int band = 0; band < 10; ++band)
      pc::CopyIn(pc::kVideoSegment, uint16_t((20 * band + step - 1) * pc::kScreenRowBytes),
                 BlackRow, pc::kScreenRowBytes);
  }
}

void WipeInPicture() {
  for (int step = 1; step <= 20; ++step) {
    WaitRetrace();
    for (int band = 0; band < 10; ++band) CopyPictureRowToScreen(20 * band + step - 1);
  }
}

}  // namespace program
