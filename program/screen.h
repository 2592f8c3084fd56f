// Screen, palette and picture helpers: the retrace wait that paces every
// animation, the grey fades of the text screen, the title palette and
// picture, and the row-by-row transitions of the graphics screen.
#pragma once

#include <cstdint>

#include "platform/memory.h"
#include "platform/video.h"
#include "program/layout.h"

namespace program {

struct PaletteSet {  // six-bit levels of DAC entries 1..250 (element k = entry k)
  uint8_t red[251];
  uint8_t green[251];
  uint8_t blue[251];
};

extern PaletteSet TargetPalette;   // as loaded from "PAL"
extern PaletteSet CurrentPalette;  // what fades last wrote to the DAC
extern uint8_t BlackRow[pc::kScreenRowBytes];
extern uint8_t SelectorSprite[kSelectorRows * kSelectorWidth];
extern pc::FarPtr OffscreenPicture;  // 64000 bytes on the emulated heap

void WaitRetrace();
void FadeTextOut();
void FadeTextIn();
void LoadPaletteAndPicture();
void ScrollInPicture();
void WipeToBlack();
void WipeInPicture();

// One DAC entry written through ports 0x3C8 and 0x3C9.
void WriteDacEntry(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);

}  // namespace program
