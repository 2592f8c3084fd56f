// The programmable interval timer and the speaker gate (ports and bits in
// timer.h), as far as the program drives them: counts are written, never
// read back, so neither the latch command nor the read-back command is
// decoded, and channel 1 (memory refresh) is not wired.
// The BIOS handler of interrupt 8 keeps the time-of-day count.
#include "platform/timer.h"

#include "platform/internal.h"
#include "platform/interrupts.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/ports.h"
#include "platform/sound.h"

namespace pc {

namespace detail {
uint64_t g_timerNextTick = 65536;
uint32_t g_timerPeriod = 65536;  // channel 0's period, read on every interrupt
}  // namespace detail

namespace {
using detail::g_now;
using detail::g_timerNextTick;
using detail::g_timerPeriod;

struct Channel {
  uint8_t access = 3;
  bool highNext = false;  // low-then-high access: the next byte is the high one
  uint8_t lowByte = 0;
  uint32_t period = 65536;  // ticks per count cycle (count 0 = 65536)
};
Channel g_channels[3];
uint8_t g_port61 = 0;

// A complete count has been written to `index`.
void CountLoaded(int index, uint16_t count) {
  Channel& channel = g_channels[index];
  channel.period = count == 0 ? 65536 : count;
  if (index == 0) {
    // A new divisor takes effect at once: the next interrupt comes a full
    // period from now (a real timer finishes the running cycle first).
    g_timerPeriod = channel.period;
    g_timerNextTick = g_now + channel.period;
  } else if (index == 2 && SpeakerGateOpen()) {
    detail::EmitSound(SoundKind::Speaker, count);
  }
}

void WriteCounter(uint16_t port, uint8_t value) {
  int index = port - kTimer0Port;
  Channel& channel = g_channels[index];
  if (channel.access == 1) {
    CountLoaded(index, value);
  } else if (!channel.highNext) {
    channel.lowByte = value;
    channel.highNext = true;
  } else {
    channel.highNext = false;
    CountLoaded(index, uint16_t(channel.lowByte | (value << 8)));
  }
}

void WriteMode(uint16_t, uint8_t value) {
  const int index = value >> 6;
  const uint8_t access = (value >> 4) & 3;
  // Read-back and latch (counts are never read) and the high-byte-only
  // access, which the program never asks for, change nothing.
  if (index == 3 || access == 0 || access == 2) return;
  // The channel keeps its old rate until the new count is complete.
  g_channels[index].access = access;
  g_channels[index].highNext = false;
}

uint8_t ReadGate(uint16_t) { return g_port61; }
void WriteGate(uint16_t, uint8_t value) { g_port61 = value; }
}  // namespace

uint16_t Timer0Divisor() { return uint16_t(g_channels[0].period); }
bool SpeakerGateOpen() { return (g_port61 & 3) == 3; }

namespace detail {

void ResetTimer() {
  for (auto& channel : g_channels) channel = Channel{};
  g_timerPeriod = g_channels[0].period;
  g_timerNextTick = g_now + g_timerPeriod;
  g_port61 = 0;
  RegisterPort(kTimer0Port, nullptr, WriteCounter);
  RegisterPort(kTimer2Port, nullptr, WriteCounter);
  RegisterPort(kTimerModePort, nullptr, WriteMode);
  RegisterPort(kSpeakerGatePort, ReadGate, WriteGate);
}

// The BIOS timer handler: counts the time of day at 0040:006C (a day is
// 0x1800B0 interrupts; the roll-over sets 0040:0070). The diskette motor
// time-out is left out: the program switches the drive lamp itself.
void BiosTimerInterrupt() {
  uint32_t ticks = PeekWord(0x40, 0x6C) | (uint32_t(PeekWord(0x40, 0x6E)) << 16);
  if (++ticks >= 0x1800B0) {
    ticks = 0;
    PokeByte(0x40, 0x70, 1);
  }
  PokeWord(0x40, 0x6C, uint16_t(ticks));
  PokeWord(0x40, 0x6E, uint16_t(ticks >> 16));
  OutPort(kPicCommandPort, kEndOfInterrupt);
}

}  // namespace detail
}  // namespace pc
