// What the devices of the emulated PC tell one another. Not for the program:
// it reaches the machine through the public headers only.
#pragma once

#include <cstdint>
#include <cstring>

#include "platform/memory.h"
#include "platform/sound.h"

namespace pc::detail {

// The virtual clock (machine.cpp), read by every device that stamps events.
extern uint64_t g_now;
extern uint64_t g_frame;          // retraces begun so far
extern uint64_t g_nextFrameTick;  // FrameStartTick(g_frame + 1)
// Timer channel 0 (timer.cpp): when its next interrupt falls due, and its
// period in ticks.
extern uint64_t g_timerNextTick;
extern uint32_t g_timerPeriod;

// Ticks the vertical retrace lasts from each frame start: two scan lines of
// the 449 in a 70 Hz frame.
inline constexpr uint64_t kRetraceTicks = 76;

// What keeps line 0's request from being taken (interrupts.cpp): one bit per
// reason, so that the common case, nothing in the way, is one test.
inline constexpr uint8_t kInterruptsDisabled = 1;  // the processor's flag is clear
inline constexpr uint8_t kTimerLineMasked = 2;     // bit 0 of port 0x21
inline constexpr uint8_t kTimerLineInService = 4;  // no end of interrupt yet
extern uint8_t g_timerLineBlocked;
extern bool g_timerRequestLatched;
// Vector 8's routine as last looked up, by the vector's four bytes then: the
// program may change them at any time, so each interrupt compares them, but
// the routine is looked up again only when they changed. A vector naming no
// routine is an IRET that acknowledges the line: it gets a routine that
// does just that, so there is always one to call.
extern uint32_t g_timerVectorSeen;
extern void (*g_timerVectorRoutine)();
void LookUpTimerVector();

// Runs the handler vector 8 names. Only when nothing blocks the line. The
// handler runs with interrupts off; the return restores them (an IRET pops
// the flags saved at entry, where the flag was set).
inline void RunTimerHandler() {
  uint32_t vector;
  std::memcpy(&vector, Memory + 8 * 4, 4);
  if (vector != g_timerVectorSeen) [[unlikely]]
    LookUpTimerVector();
  g_timerLineBlocked = kTimerLineInService | kInterruptsDisabled;
  struct RestoreFlag {
    ~RestoreFlag() { g_timerLineBlocked &= ~kInterruptsDisabled; }
  } restore;
  g_timerVectorRoutine();
}
// Takes the latched request, and any latched while its handler ran, as long
// as nothing blocks the line. Out of line: a request is latched only when a
// handler or the program kept the line blocked at its time.
void TakeLatchedTimerInterrupts();
inline void DeliverTimerInterruptIfAllowed() {
  if (g_timerRequestLatched && g_timerLineBlocked == 0) TakeLatchedTimerInterrupts();
}
// Line 0's request taken: the handler, then any request latched meanwhile.
inline void TakeTimerInterrupt() {
  RunTimerHandler();
  if (g_timerRequestLatched) [[unlikely]]
    TakeLatchedTimerInterrupts();
}

// Line 0 of the interrupt controller asks for service: taken at once, or
// latched until nothing blocks it.
inline void RequestTimerInterrupt() {
  if (g_timerLineBlocked == 0)
    TakeTimerInterrupt();
  else
    g_timerRequestLatched = true;
}

// Timer channel 0 has reached its count at g_now: reload and raise line 0.
inline void TimerInterruptDue() {
  g_timerNextTick += g_timerPeriod;
  RequestTimerInterrupt();
}

// Hands a value to the host's sound sink, stamped with the current time.
extern SoundSink g_soundSink;
inline void EmitSound(SoundKind kind, uint16_t value) {
  if (g_soundSink) g_soundSink(kind, value, g_now);
}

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
