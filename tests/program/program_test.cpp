// The layer the menu and the viewer share: the palette and picture loading,
// the banded wipes, and the drive light reading the player's channel records.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/floppy.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/video.h"
#include "program/drive_light.h"
#include "program/screen.h"
#include "program/state.h"
#include "tests/app/fixture_pack.h"

namespace {

TEST(PaletteLoading, ShortFilesFillEntryZeroAndLevelsKeepSixBits) {
  auto directory = fixture::TempDirectory("palette");
  fixture::WritePack(directory);
  // Two records, the second with levels above 63; then the data ends, so the
  // remaining 248 records write 0, 0, 0 to entry 0.
  fixture::WriteFile(directory / "PAL", "5 1 2 3\r\n9 64 127 255\x1A 7 7 7 7");
  pc::PowerOn();
  pc::SetCurrentDirectory(directory);
  pc::SetVideoMode(0x13);
  ASSERT_TRUE(pc::HeapAllocate(64000, &program::OffscreenPicture));
  program::LoadPaletteAndPicture();
  EXPECT_EQ(program::TargetPalette.red[5], 1);
  EXPECT_EQ(program::TargetPalette.blue[5], 3);
  EXPECT_EQ(program::TargetPalette.red[9], 0);
  EXPECT_EQ(program::TargetPalette.green[9], 63);
  EXPECT_EQ(program::TargetPalette.blue[9], 63);
  EXPECT_EQ(program::CurrentPalette.green[9], 63);
  const pc::DacEntry zero = pc::DacLevels(0);
  EXPECT_EQ(zero.red + zero.green + zero.blue, 0);
  // Entries the file does not name keep the mode-13h default (entry 15 is white).
  EXPECT_EQ(program::TargetPalette.red[15], 63);
  // The selector was cut out and its hole filled with row 0's first pixels.
  EXPECT_EQ(program::SelectorSprite[0], fixture::PicturePixel(1, 151));
  EXPECT_EQ(pc::PeekByte(program::OffscreenPicture.segment,
                         uint16_t(program::OffscreenPicture.offset + 320 * 5 + 151 + 3)),
            4);
}

// A fresh machine in mode 13h with the pack's picture loaded off screen and
// the screen itself filled with colour 9, ready for a wipe.
void PictureLoadedScreenFilled(const std::filesystem::path& directory) {
  fixture::WritePack(directory);
  pc::PowerOn();
  pc::SetCurrentDirectory(directory);
  pc::SetVideoMode(0x13);
  ASSERT_TRUE(pc::HeapAllocate(64000, &program::OffscreenPicture));
  program::LoadPaletteAndPicture();
  pc::FillBytes(pc::kVideoSegment, 0, 9, 64000);
}

TEST(Wipes, BlackThenTheWholePictureBack) {
  auto directory = fixture::TempDirectory("wipes");
  PictureLoadedScreenFilled(directory);
  if (::testing::Test::HasFatalFailure()) return;
  program::WipeToBlack();
  for (int offset = 0; offset < 64000; ++offset)
    ASSERT_EQ(pc::PeekByte(pc::kVideoSegment, uint16_t(offset)), 0) << offset;
  program::WipeInPicture();
  for (int offset = 0; offset < 64000; ++offset)
    ASSERT_EQ(pc::PeekByte(pc::kVideoSegment, uint16_t(offset)),
              pc::PeekByte(program::OffscreenPicture.segment,
                           uint16_t(program::OffscreenPicture.offset + offset)))
        << offset;
}

// The screen as each retrace begins, for the wipes' steps in between.
std::vector<std::vector<uint8_t>> screens_seen;
void KeepScreen(uint64_t) {
  std::vector<uint8_t>& screen = screens_seen.emplace_back(64000);
  pc::CopyOut(screen.data(), pc::kVideoSegment, 0, 64000);
}

// Each retrace, both wipes move row k - 1 of every band of 20 rows at step k,
// the bands top to bottom in step: what the screen shows after each step.
TEST(Wipes, OneRowOfEveryBandEachRetrace) {
  auto directory = fixture::TempDirectory("wipe_steps");
  PictureLoadedScreenFilled(directory);
  if (::testing::Test::HasFatalFailure()) return;
  pc::HostHooks hooks;
  hooks.on_retrace = KeepScreen;
  pc::SetHostHooks(hooks);
  screens_seen.clear();
  program::WipeToBlack();
  program::WipeInPicture();
  KeepScreen(0);
  pc::SetHostHooks({});
  // The screen before each of the 40 steps, and after the last.
  ASSERT_EQ(screens_seen.size(), 41u);
  for (size_t seen = 1; seen < screens_seen.size(); ++seen) {
    const int steps_to_black = int(std::min<size_t>(seen, 20));
    const int steps_back = int(seen > 20 ? seen - 20 : 0);
    for (int row = 0; row < 200; ++row) {
      const int in_band = row % 20;
      const bool back = in_band < steps_back, black = in_band < steps_to_black;
      for (int column : {0, 100, 319}) {
        const uint8_t expected = back ? fixture::PicturePixel(row, column) : black ? 0 : 9;
        ASSERT_EQ(screens_seen[seen][size_t(row * 320 + column)], expected)
            << "after step " << seen << ", row " << row << ", column " << column;
      }
    }
  }
}

// The drive light reads the player's channel records at 0x4100 + 34c.
class DriveLightTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pc::PowerOn();
    program::PlayerDataSegment = 0x3000;
    pc::FillBytes(0x3000, 0, 0, 0x5500);
    for (int channel = 0; channel < 4; ++channel) Post(channel, 0, 39);
    program::ResetDriveLight();  // as the driver does once the module has loaded
  }
  void Post(int channel, uint8_t volume, uint8_t note) {
    pc::PokeByte(0x3000, uint16_t(0x4108 + 34 * channel), volume);
    pc::PokeByte(0x3000, uint16_t(0x4109 + 34 * channel), note);
  }
  // Lamp state after each of `frames` calls.
  std::string Frames(int frames) {
    std::string lamp;
    for (int i = 0; i < frames; ++i) {
      program::UpdateDriveLight();
      lamp += pc::DriveALampOn() ? '1' : '0';
    }
    return lamp;
  }
};

TEST_F(DriveLightTest, FlashLengthFollowsThePostedVolume) {
  struct Case {
    uint8_t volume;
    const char* lamp;
  };
  for (const Case& c : {Case{64, "11111000"}, Case{48, "10000000"}, Case{47, "00000000"}}) {
    SetUp();
    Post(2, c.volume, 12);
    EXPECT_EQ(Frames(8), c.lamp) << int(c.volume);
    EXPECT_EQ(pc::PeekByte(0x3000, 0x4108 + 68), 0);  // the post was taken
  }
  SetUp();
  Post(2, 64, 12);
  program::UpdateDriveLight();
  EXPECT_EQ(program::ChannelLevel[2], 16);
  EXPECT_EQ(Frames(5), "11110");  // 15, 14, 13, 12 lit, then 11 dark
}

TEST_F(DriveLightTest, NoteChangeWithoutPostPutsTheLampOut) {
  Post(2, 64, 12);
  EXPECT_EQ(Frames(2), "11");
  Post(2, 0, 14);
  EXPECT_EQ(Frames(1), "0");
  EXPECT_EQ(program::ChannelLevel[2], 0);
  EXPECT_EQ(program::LastNoteIndex[2], 14);
}

TEST_F(DriveLightTest, ConsecutivePostsRestartTheLevelAndOnlyChannelTwoLights) {
  Post(2, 64, 12);
  Frames(1);
  Post(2, 52, 12);
  Frames(1);
  EXPECT_EQ(program::ChannelLevel[2], 13);  // restarted from 52, not added up
  Post(0, 64, 3);
  Post(1, 64, 3);
  Post(3, 64, 3);
  Post(2, 0, 12);
  EXPECT_EQ(Frames(2), "10");
  EXPECT_EQ(program::ChannelLevel[0], 15);  // taken and decaying, but dark
}

TEST_F(DriveLightTest, FirstCallAfterLoadingTakesEveryChangedNote) {
  Post(0, 0, 5);
  Post(1, 40, 39);
  program::UpdateDriveLight();
  EXPECT_EQ(program::LastNoteIndex[0], 5);
  EXPECT_EQ(program::ChannelLevel[0], 0);
  EXPECT_EQ(program::ChannelLevel[1], 10);
  EXPECT_EQ(program::LastNoteIndex[3], 39);
  EXPECT_EQ(pc::FloppyOutputRegister(), 0x08);
}

}  // namespace
