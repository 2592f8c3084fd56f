// How fast a headless run goes: virtual frames per second of real time.
//   IdleFrames: the program polls 0x3DA for each retrace (the menu waiting
//     for a key) while the BIOS timer ticks at 18.2 Hz. Goal: >= 20,000 frames/s.
//   PlayingFrames: the same with a sound interrupt at 12175 Hz (divisor 98)
//     whose handler does a few port writes, like the player with the Sound
//     Blaster: about 174 interrupts per frame.
#include <benchmark/benchmark.h>

#include "platform/interrupts.h"
#include "platform/machine.h"
#include "platform/ports.h"

namespace {

void WaitRetrace() {
  while (pc::InPort(0x3DA) & 8) {
  }
  while (!(pc::InPort(0x3DA) & 8)) {
  }
}

void SoundHandler() {
  pc::InPort(0x22C);
  pc::OutPort(0x22C, 0x10);
  pc::OutPort(0x22C, 0x80);
  pc::OutPort(0x20, 0x20);
}

void RunFrames(benchmark::State& state) {
  for (auto _ : state) WaitRetrace();
  state.counters["frames/s"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void IdleFrames(benchmark::State& state) {
  pc::PowerOn();
  RunFrames(state);
}
BENCHMARK(IdleFrames);

void PlayingFrames(benchmark::State& state) {
  pc::PowerOn();
  pc::SetInterruptVector(8, pc::NativeAddress(SoundHandler));
  pc::OutPort(0x43, 0x36);
  pc::OutPort(0x40, 98);
  pc::OutPort(0x40, 0);
  RunFrames(state);
}
BENCHMARK(PlayingFrames);

}  // namespace

BENCHMARK_MAIN();
