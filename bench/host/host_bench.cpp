// How fast the host runs the machine: headless frames per second (a silent
// idle loop, and the program itself idling in its menu), and how long a
// window takes from opening to its first frame on the screen.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "app/driver.h"
#include "host/runner.h"
#include "host/snapshot.h"
#include "host/window/sdl_frontend.h"
#include "platform/memory.h"
#include "platform/ports.h"

namespace {

namespace fs = std::filesystem;

int IdleLoop() {
  for (;;) {
    while (pc::InPort(0x3DA) & 8) {
    }
    while (!(pc::InPort(0x3DA) & 8)) {
    }
  }
}

fs::path TinyPack() {
  const fs::path dir = fs::temp_directory_path() / "quillrow-host-bench";
  fs::create_directories(dir);
  std::ofstream pal(dir / "PAL");
  for (int k = 1; k <= 250; ++k) pal << k << ' ' << k % 64 << ' ' << (k * 3) % 64 << " 20\n";
  std::string picture(64000, '\0');
  for (int i = 0; i < 64000; ++i) picture[i] = char(1 + (i / 320 + i % 320) % 200);
  std::ofstream(dir / "intro", std::ios::binary) << picture;
  return dir;
}

// Runs `program` for exactly range(0) frames: the keys script ends with a
// wait that lasts past the limit, and a run that stops any other way (it
// waited for a key, failed) is an error, not a faster figure.
void RunFrames(benchmark::State& state, host::Program program, const std::string& keys) {
  host::Options options;
  options.headless = true;
  options.pack = TinyPack();
  options.max_frames = uint64_t(state.range(0));
  std::string error;
  if (!host::ParseKeysScript(keys + " +" + std::to_string(state.range(0)), &options.keys, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  host::NullFrontend frontend;
  for (auto _ : state) {
    std::ostringstream out, err;
    const int code = host::RunMachine(options, frontend, program, out, err);
    if (code != host::kExitMaxFrames) {
      state.SkipWithError(("the run stopped early: " + err.str()).c_str());
      break;
    }
  }
  state.counters["frames/s"] =
      benchmark::Counter(double(state.range(0)) * state.iterations(), benchmark::Counter::kIsRate);
}

// A silent run: the BIOS timer only, the loop polling for retraces.
void BM_HeadlessIdleFrames(benchmark::State& state) { RunFrames(state, IdleLoop, ""); }
BENCHMARK(BM_HeadlessIdleFrames)->Arg(70 * 60)->Unit(benchmark::kMillisecond);

// The program without music (no module in the pack): question, picture, menu.
void BM_HeadlessProgramFrames(benchmark::State& state) { RunFrames(state, &app::RunProgram, "n"); }
BENCHMARK(BM_HeadlessProgramFrames)->Arg(70 * 60)->Unit(benchmark::kMillisecond);

// Opening the window and the sound device, powering on and presenting the
// first frame (the DOS prompt). SDL_VIDEODRIVER picks the display: offscreen
// unless set.
void BM_WindowStartToFirstFrame(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER",
         std::getenv("SDL_VIDEODRIVER") ? std::getenv("SDL_VIDEODRIVER") : "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  host::Options options;
  options.max_frames = 1;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::ostringstream out, err;
    auto frontend = host::SdlFrontend::Open(options, std::cerr);
    if (!frontend) {
      state.SkipWithError("no window");
      break;
    }
    host::RunMachine(options, *frontend, IdleLoop, out, err);
    const auto first = frontend->first_frame_time();
    state.SetIterationTime(std::chrono::duration<double>(first - start).count());
    frontend.reset();
  }
}
BENCHMARK(BM_WindowStartToFirstFrame)
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

}  // namespace

// How far each picture comes before its sound is heard: the program on the
// default pack with its music, 20 seconds in a window (SDL's silent driver
// pulls the samples in real time). Reports the mean and the largest offset.
void BM_WindowPictureToSoundOffset(benchmark::State& state) {
  setenv("SDL_VIDEODRIVER",
         std::getenv("SDL_VIDEODRIVER") ? std::getenv("SDL_VIDEODRIVER") : "offscreen", 1);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  host::Options options;
  options.pack = fs::temp_directory_path() / "quillrow-host-bench-pack";
  fs::remove_all(options.pack);
  fs::copy(QUILLROW_DEFAULT_PACK, options.pack);
  std::string error;
  host::ParseKeysScript("y", &options.keys, &error);
  options.max_frames = 1400;
  for (auto _ : state) {
    std::ostringstream out, err;
    auto frontend = host::SdlFrontend::Open(options, std::cerr);
    if (!frontend) {
      state.SkipWithError("no window");
      break;
    }
    host::RunMachine(options, *frontend, &app::RunProgram, out, err);
    state.counters["mean_ms"] = frontend->mean_sound_offset() * 1000;
    state.counters["max_ms"] = frontend->max_sound_offset() * 1000;
    state.counters["unheld_ms"] = frontend->mean_sound_lead() * 1000;
    state.counters["underruns"] = double(frontend->underruns());
  }
}
BENCHMARK(BM_WindowPictureToSoundOffset)->Iterations(1)->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
