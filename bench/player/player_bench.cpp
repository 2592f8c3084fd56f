// The player's speed: the interrupt handler per output sample with four
// channels playing through the Sound Blaster, and loading a real module.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/machine.h"
#include "player/player.h"

namespace {

const std::filesystem::path kModules = QUILLROW_MODULES_DIR;

// Four looping samples started on row 0, one per channel, so that every
// interrupt mixes four channels.
std::filesystem::path WriteFourChannelModule() {
  // A 1084-byte header in the well-known four-channel module layout: a 20-byte title, 31 sample
  // records of 30 bytes from offset 20, the song length at 950, the order table from 952 and the
  // "M.K." tag at 1080.
  std::vector<uint8_t> file(1084, 0);
  for (int k = 0; k < 4; ++k) {
    uint8_t* h = file.data() + 20 + 30 * k;
    // Bytes 22 and 23 of a record hold the length in words, high byte first: 0x1000 is 4096 words,
    // or 8192 bytes.
    h[22] = 0x10, h[23] = 0x00;  // 4096 words
    h[25] = 64;
    h[26] = 0x00, h[27] = 0x10;  // loop from word 16
    // A loop of 0x0FF0 = 4080 words starting at word 16 ends at word 4096, the sample's last.
    h[28] = 0x0F, h[29] = 0xF0;  // to the end
  }
  // One position in the song; the order table stays zero, so pattern 0 is played.
  file[950] = 1;
  file[1080] = 'M', file[1081] = '.', file[1082] = 'K', file[1083] = '.';
  // One pattern of 64 rows with 4 cells of 4 bytes each; only row 0 is filled, at bytes 4 ×
  // channel.
  std::vector<uint8_t> pattern(1024, 0);
  const uint16_t periods[4] = {428, 320, 214, 160};
  for (int c = 0; c < 4; ++c) {
    uint8_t* cell = pattern.data() + 4 * c;
    // The period spans the low nibble of byte 0 and all of byte 1: 428 is 0x1AC, stored as 0x01
    // and 0xAC.
    cell[0] = uint8_t(periods[c] >> 8);
    cell[1] = uint8_t(periods[c]);
    // The high nibble of byte 2 is the sample number, so channel c plays sample c + 1, with no
    // effect.
    cell[2] = uint8_t((c + 1) << 4);
  }
  file.insert(file.end(), pattern.begin(), pattern.end());
  for (int k = 0; k < 4; ++k)
    for (int i = 0; i < 8192; ++i) file.push_back(uint8_t((i * (k + 3)) & 0xFF));
  const std::filesystem::path directory = std::filesystem::temp_directory_path();
  std::ofstream(directory / "quillrow-bench-four.mod", std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  return directory / "quillrow-bench-four.mod";
}

bool SetUpPlayer(const std::filesystem::path& module, player::OutputDevice device) {
  pc::PowerOn();
  if (player::LoadForPlayback(module, 12000, device) != 0) return false;
  player::StartPlayer();
  return true;
}

void BM_HandlerFourChannelsSoundBlaster(benchmark::State& state) {
  if (!SetUpPlayer(WriteFourChannelModule(), player::kSoundBlaster)) {
    state.SkipWithError("module did not load");
    return;
  }
  // 12175 interrupts is about one second of sound at 12175 Hz, so the x_real_time rate counts
  // seconds of sound mixed per second of real time.
  for (auto _ : state) player::RunPlayerInterrupts(12175);
  state.SetItemsProcessed(state.iterations() * 12175);
  state.counters["x_real_time"] =
      benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_HandlerFourChannelsSoundBlaster)->Unit(benchmark::kMicrosecond);

void BM_HandlerThroughTheTimer(benchmark::State& state) {
  if (!SetUpPlayer(WriteFourChannelModule(), player::kSoundBlaster)) {
    state.SkipWithError("module did not load");
    return;
  }
  // The same count run through pc::RunTimerInterrupts rather than player::RunPlayerInterrupts, so
  // the two figures can be compared.
  for (auto _ : state) pc::RunTimerInterrupts(12175);
  state.SetItemsProcessed(state.iterations() * 12175);
}
BENCHMARK(BM_HandlerThroughTheTimer)->Unit(benchmark::kMicrosecond);

void BM_LoadModule(benchmark::State& state) {
  const std::filesystem::path module = kModules / "sundance.mod";  // 309,020 bytes
  if (!std::filesystem::exists(module)) {
    state.SkipWithError("no sundance.mod");
    return;
  }
  pc::PowerOn();
  // The first load sets up the player at 12000 Hz; the loop then times only reloading the module
  // by name.
  if (player::LoadForPlayback(module, 12000, player::kSoundBlaster) != 0) {
    state.SkipWithError("load failed");
    return;
  }
  for (auto _ : state) {
    if (player::LoadModuleByName("sundance.mod") != 0) state.SkipWithError("load failed");
  }
  state.SetBytesProcessed(state.iterations() * int64_t(std::filesystem::file_size(module)));
}
BENCHMARK(BM_LoadModule)->Unit(benchmark::kMicrosecond);

}  // namespace

// Without arguments: the benchmarks. With "handler N": N handler runs only,
// for counting instructions under callgrind (see handler_instructions.sh).
int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "handler") {
    if (!SetUpPlayer(WriteFourChannelModule(), player::kSoundBlaster)) return 1;
    // The count is read in base 10; text that is not a number gives 0 runs.
    player::RunPlayerInterrupts(std::strtoull(argv[2], nullptr, 10));
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
