// Every real module in reach loads (or is refused as it must be) and plays
// the same through the fast renderer as through the interrupt handler: the
// default pack's music, made by the composer at build time, on any checkout,
// and the modules of the shared folder where that folder exists.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/machine.h"
#include "platform/sound.h"
#include "player/player.h"
#include "tests/player/shared_modules.h"
#include "tools/render/render.h"

namespace {

using namespace player;

const std::filesystem::path& kSharedModules = sharedmodules::kDir;
constexpr int kSharedModuleCount = 6;
// 64 patterns: more than the pattern block holds.
constexpr const char* kRefusedModule = "klisje_paa_klisje.mod";

std::vector<std::filesystem::path> SharedModules() {
  std::vector<std::filesystem::path> modules;
  std::error_code error;
  if (!std::filesystem::is_directory(kSharedModules, error)) return modules;
  for (std::filesystem::directory_iterator it(kSharedModules, error), end; !error && it != end;
       it.increment(error))
    if (it->path().extension() == ".mod") modules.push_back(it->path());
  std::sort(modules.begin(), modules.end());
  return modules;
}

std::vector<std::filesystem::path> ModulesInReach() {
  std::vector<std::filesystem::path> modules{std::filesystem::path(QUILLROW_PACK_DIR) / "music"};
  for (const std::filesystem::path& module : SharedModules()) modules.push_back(module);
  return modules;
}

std::vector<uint16_t> g_values;
void Keep(pc::SoundKind, uint16_t value, uint64_t) { g_values.push_back(value); }

TEST(RealModules, SharedFolderHoldsTheExpectedModules) {
  SKIP_WITHOUT_SHARED_MODULES();
  EXPECT_EQ(SharedModules().size(), size_t(kSharedModuleCount));
}

TEST(RealModules, LoadAndPlay) {
  for (const std::filesystem::path& module : ModulesInReach()) {
    SCOPED_TRACE(module.string());
    pc::PowerOn();
    g_values.clear();
    pc::SetSoundSink(Keep);
    const uint8_t status = LoadForPlayback(module, 12000, kSoundBlaster);
    if (module.filename() == kRefusedModule) {
      EXPECT_EQ(status, 2);
      EXPECT_EQ(PoolBlockCounts[1], 0);
      continue;
    }
    ASSERT_EQ(status, 0);
    StartPlayer();
    pc::RunTimerInterrupts(12175 * 4);
    StopPlayer();
    ShutdownPlayer();
    ASSERT_EQ(g_values.size(), 12175u * 4);
    uint64_t deviation = 0;  // music, not silence: the mean distance from 128
    for (uint16_t v : g_values) deviation += v > 128 ? v - 128 : 128 - v;
    EXPECT_GE(deviation, g_values.size());
  }
  pc::SetSoundSink(nullptr);
}

// quillrow-render's fast paths (values, and data bytes for the devices sent
// bytes) and the interrupt handler share one per-sample core but loop on
// their own: all, and the emulated timer, must give every device the same
// values.
TEST(RealModules, DirectRenderingMatchesTheHandlerAndTheMachine) {
  for (const std::filesystem::path& module : ModulesInReach()) {
    if (module.filename() == kRefusedModule) continue;
    for (const char* text : {"sb", "speaker", "dac:0x300", "lpt:0x378"}) {
      SCOPED_TRACE(module.string() + " " + text);
      render::Device device;
      std::string error, failed;
      ASSERT_TRUE(render::ParseDevice(text, &device, &error));
      render::Length length;
      length.seconds = 20;
      render::Sound direct, handler;
      ASSERT_EQ(render::RenderToMemory(module, device, 12000, length, &direct, &failed), 0);
      ASSERT_EQ(render::RenderToMemory(module, device, 12000, length, &handler, &failed,
                                       render::Path::Handler),
                0);
      ASSERT_EQ(direct.values.size(), size_t(20 * 1193181 / 98));
      EXPECT_TRUE(direct.values == handler.values);
      render::Sound machine;
      ASSERT_EQ(render::RenderToMemory(module, device, 12000, length, &machine, &failed,
                                       render::Path::Machine),
                0);
      EXPECT_TRUE(direct.values == machine.values);
      render::Sound bytes;  // the data bytes quillrow-render writes
      ASSERT_EQ(render::RenderToMemory(module, device, 12000, length, &bytes, &failed,
                                       render::Path::Bytes),
                0);
      EXPECT_TRUE(bytes.values == handler.values);
    }
  }
}

}  // namespace
