// The 8253/8254 programmable interval timer, fed at 1193181 Hz, and the
// speaker gate on port 0x61.
//   0x43 mode port: channel (bits 6-7), access (bits 4-5: 1 low byte only,
//        2 high byte only, 3 low then high, 0 latch the count), mode (bits 1-3).
//   0x40 channel 0: the system clock, raising interrupt line 0 every
//        `divisor` input ticks (a count of 0 stands for 65536).
//   0x42 channel 2: the PC speaker. Each count written while the gate (bits 0
//        and 1 of port 0x61) is open is one pulse the speaker plays.
// The BIOS handler of interrupt 8 keeps the time-of-day count.
#include "platform/internal.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/ports.h"
#include "platform/sound.h"

namespace pc {

namespace detail {
uint64_t g_timerNextTick = 65536;
}

namespace {
using detail::g_now;
using detail::g_timerNextTick;

struct Channel {
  uint8_t access = 3;
  uint8_t mode = 3;
  bool highNext = false;  // low-then-high access: the next byte is the high one
  uint8_t lowByte = 0;
  uint32_t period = 65536;  // ticks per count cycle (count 0 = 65536)
  uint64_t loadedAt = 0;    // tick of the last count load
  bool latched = false;
  uint16_t latch = 0;
  bool readHighNext = false;
};
Channel g_channels[3];
uint8_t g_port61 = 0;

uint16_t CurrentCount(const Channel& channel) {
  uint32_t elapsed = uint32_t((g_now - channel.loadedAt) % channel.period);
  return uint16_t(channel.period - elapsed);
}

// A complete count has been written to `index`.
void CountLoaded(int index, uint16_t count) {
  Channel& channel = g_channels[index];
  channel.period = count == 0 ? 65536 : count;
  channel.loadedAt = g_now;
  if (index == 0) {
    // A new divisor takes effect at once: the next interrupt comes a full
    // period from now (a real timer finishes the running cycle first).
    g_timerNextTick = g_now + channel.period;
  } else if (index == 2 && SpeakerGateOpen()) {
    detail::EmitSound(SoundKind::Speaker, count);
  }
}

void WriteCounter(uint16_t port, uint8_t value) {
  int index = port - 0x40;
  Channel& channel = g_channels[index];
  switch (channel.access) {
    case 1:
      CountLoaded(index, value);
      break;
    case 2:
      CountLoaded(index, uint16_t(value << 8));
      break;
    default:
      if (!channel.highNext) {
        channel.lowByte = value;
        channel.highNext = true;
      } else {
        channel.highNext = false;
        CountLoaded(index, uint16_t(channel.lowByte | (value << 8)));
      }
  }
}

uint8_t ReadCounter(uint16_t port) {
  Channel& channel = g_channels[port - 0x40];
  uint16_t count = channel.latched ? channel.latch : CurrentCount(channel);
  uint8_t value;
  if (channel.access == 1) {
    value = uint8_t(count);
    channel.latched = false;
  } else if (channel.access == 2) {
    value = uint8_t(count >> 8);
    channel.latched = false;
  } else if (!channel.readHighNext) {
    value = uint8_t(count);
    channel.readHighNext = true;
  } else {
    value = uint8_t(count >> 8);
    channel.readHighNext = false;
    channel.latched = false;
  }
  return value;
}

void WriteMode(uint16_t, uint8_t value) {
  int index = value >> 6;
  if (index == 3) return;  // read-back command: not decoded
  Channel& channel = g_channels[index];
  uint8_t access = (value >> 4) & 3;
  if (access == 0) {
    if (!channel.latched) {
      channel.latch = CurrentCount(channel);
      channel.latched = true;
      channel.readHighNext = false;
    }
    return;
  }
  // The channel keeps its old rate until the new count is complete.
  channel.access = access;
  channel.mode = (value >> 1) & 7;
  channel.highNext = false;
  channel.readHighNext = false;
  channel.latched = false;
}

uint8_t ReadGate(uint16_t) { return g_port61; }
void WriteGate(uint16_t, uint8_t value) { g_port61 = value; }
}  // namespace

uint16_t SpeakerPeriodTicks() { return uint16_t(g_channels[0].period); }
bool SpeakerGateOpen() { return (g_port61 & 3) == 3; }

namespace detail {

void TimerInterruptDue() {
  g_timerNextTick += g_channels[0].period;
  RequestTimerInterrupt();
}

void ResetTimer() {
  for (auto& channel : g_channels) channel = Channel{};
  g_channels[2].mode = 0;
  g_timerNextTick = g_now + g_channels[0].period;
  g_port61 = 0;
  RegisterPort(0x40, ReadCounter, WriteCounter);
  RegisterPort(0x41, ReadCounter, WriteCounter);
  RegisterPort(0x42, ReadCounter, WriteCounter);
  RegisterPort(0x43, nullptr, WriteMode);
  RegisterPort(0x61, ReadGate, WriteGate);
}

// The BIOS timer handler: counts the time of day at 0040:006C (a day is
// 0x1800B0 interrupts; the roll-over sets 0040:0070) and runs the diskette
// motor time-out at 0040:0040, switching the motors off when it runs out.
void BiosTimerInterrupt() {
  uint32_t ticks = PeekWord(0x40, 0x6C) | (uint32_t(PeekWord(0x40, 0x6E)) << 16);
  if (++ticks >= 0x1800B0) {
    ticks = 0;
    PokeByte(0x40, 0x70, 1);
  }
  PokeWord(0x40, 0x6C, uint16_t(ticks));
  PokeWord(0x40, 0x6E, uint16_t(ticks >> 16));
  uint8_t motorCount = PeekByte(0x40, 0x40);
  if (motorCount != 0) {
    PokeByte(0x40, 0x40, --motorCount);
    if (motorCount == 0) {
      PokeByte(0x40, 0x3F, PeekByte(0x40, 0x3F) & 0xF0);
      OutPort(0x3F2, 0x0C);
    }
  }
  OutPort(0x20, 0x20);
}

}  // namespace detail
}  // namespace pc
