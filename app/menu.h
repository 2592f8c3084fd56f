// The menu: the swinging selector beside ten entries of the title picture.
#pragma once

#include <cstdint>

namespace app {

extern int16_t MenuSelection;
extern int16_t PreviousSelection;
extern int16_t SelectorPhase;
extern int16_t SelectorOffset;

void MenuLoop();

// -|17 x sin(phase / 17)| rounded to the nearest whole number: 0 to -17.
int16_t SelectorOffsetForPhase(int16_t phase);

}  // namespace app
