// Every real module in the shared folder loads (or is refused as it must be)
// and plays a few seconds without fault.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/files.h"
#include "platform/machine.h"
#include "platform/sound.h"
#include "player/player.h"
#include "player/player_data.h"
#include "tests/player/player_fixture.h"
#include "tools/render/render.h"

namespace player_test {
namespace {

using namespace player;

std::vector<uint16_t> g_values;
void Keep(pc::SoundKind, uint16_t value, uint64_t) { g_values.push_back(value); }

TEST_F(PlayerTest, RealModulesLoadAndPlay) {
  const std::filesystem::path folder = QUILLROW_MODULES_DIR;
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no " << folder;
  int seen = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".mod") continue;
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    ++seen;
    pc::PowerOn();
    pc::SetCurrentDirectory(folder);
    g_values.clear();
    pc::SetSoundSink(Keep);
    ASSERT_EQ(InitPlayer(12000, kSoundBlaster), 0);
    uint8_t status = Load(name);
    if (name == "klisje_paa_klisje.mod") {
      EXPECT_EQ(status, 2);  // 64 patterns: more than the pattern block holds
      EXPECT_EQ(PoolBlockCounts[1], 0);
      continue;
    }
    ASSERT_EQ(status, 0);
    BuildStepTable(kStepTableOffset, 12000, 8000);
    BuildVolumeTable();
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
  EXPECT_EQ(seen, 6);
}

}  // namespace
}  // namespace player_test

namespace player_test {
namespace {

// The fast path of quillrow-render against the emulated timer, song by song.
TEST(RealModules, DirectRenderingMatchesTheMachine) {
  const std::filesystem::path folder = QUILLROW_MODULES_DIR;
  if (!std::filesystem::is_directory(folder)) GTEST_SKIP() << "no " << folder;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().extension() != ".mod" || entry.path().filename() == "klisje_paa_klisje.mod")
      continue;
    SCOPED_TRACE(entry.path().filename().string());
    render::Device device;
    render::Length length;
    length.seconds = 20;
    render::Sound machine, direct;
    std::string failed;
    ASSERT_EQ(render::RenderToMemory(entry.path(), device, 12000, length, &machine, &failed,
                                     render::Path::Machine),
              0);
    ASSERT_EQ(render::RenderToMemory(entry.path(), device, 12000, length, &direct, &failed), 0);
    EXPECT_TRUE(direct.values == machine.values);
  }
}

}  // namespace
}  // namespace player_test
