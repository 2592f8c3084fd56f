// What the devices of the emulated PC tell one another. Not for the program:
// it reaches the machine through the public headers only.
#pragma once

#include <cstdint>

#include "platform/sound.h"

namespace pc::detail {

// The virtual clock (machine.cpp), read by every device that stamps events.
extern uint64_t g_now;
extern uint64_t g_frame;          // retraces begun so far
extern uint64_t g_nextFrameTick;  // FrameStartTick(g_frame + 1)
// Timer channel 0 (timer.cpp): when its next interrupt falls due.
extern uint64_t g_timerNextTick;

// Ticks the vertical retrace lasts from each frame start: two scan lines of
// the 449 in a 70 Hz frame.
inline constexpr uint64_t kRetraceTicks = 76;

// Timer channel 0 has reached its count at g_now: reload and raise line 0.
void TimerInterruptDue();
// Line 0 of the interrupt controller asks for service.
void RequestTimerInterrupt();
// Hands a value to the host's sound sink, stamped with the current time.
void EmitSound(SoundKind kind, uint16_t value);

// Power-on resets, run by PowerOn in this order after memory and ports.
void ResetPorts();
void ResetInterrupts();
void ResetTimer();
void ResetSoundBlaster();
void ResetPortDacs();
void ResetFloppy();
void ResetKeyboard();
void ResetVga();
void ResetVideoBios();
void ResetConsole();
void ResetFiles();

// The video BIOS's cursor (row and column from 0) and its shape.
void CursorPosition(int* row, int* column);
void CursorShape(uint8_t* start, uint8_t* end);

// The BIOS handler of the timer interrupt (vector 8 at power-on).
void BiosTimerInterrupt();

// The DAC as the renderer needs it, and its two power-on palettes.
void LoadTextPalette();
void LoadGraphicsPalette();
const uint8_t (*DacTable())[3];

// Glyphs: 256 characters of code page 437, one byte per pixel row, bit 7 leftmost.
extern const uint8_t kFont8x16[256][16];
extern const uint8_t kFont8x8[256][8];

}  // namespace pc::detail
