// The screen converter against the machine's own picture of its screen:
// every pixel as CaptureScreen shows it, and a changed rectangle that covers
// exactly what changed.
#include "host/screen_converter.h"

#include <gtest/gtest.h>

#include "platform/console.h"
#include "platform/floppy.h"
#include "platform/machine.h"
#include "platform/memory.h"
#include "platform/ports.h"
#include "platform/video.h"

namespace host {
namespace {

// What CaptureScreen shows, as 0xAARRGGBB.
std::vector<uint32_t> Captured(int* width, int* height) {
  const pc::ScreenImage image = pc::CaptureScreen();
  *width = image.width;
  *height = image.height;
  std::vector<uint32_t> argb(size_t(image.width) * image.height);
  for (size_t i = 0; i < argb.size(); ++i) {
    const uint8_t* rgb = image.indexed ? image.palette[image.pixels[i]] : &image.pixels[i * 3];
    argb[i] = 0xFF000000u | rgb[0] << 16 | rgb[1] << 8 | rgb[2];
  }
  return argb;
}

void ExpectSameAsCapture(const ScreenConverter& screen) {
  int width = 0, height = 0;
  const std::vector<uint32_t> expected = Captured(&width, &height);
  ASSERT_EQ(screen.width(), width);
  ASSERT_EQ(screen.height(), height);
  ASSERT_EQ(screen.pixels().size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i)
    ASSERT_EQ(screen.pixels()[i], expected[i]) << "pixel " << i % width << "," << i / width;
}

void SetDac(uint8_t index, uint8_t red, uint8_t green, uint8_t blue) {
  pc::OutPort(pc::kDacWriteIndexPort, index);
  pc::OutPort(pc::kDacDataPort, red);
  pc::OutPort(pc::kDacDataPort, green);
  pc::OutPort(pc::kDacDataPort, blue);
}

TEST(ScreenConverter, GraphicsModeMatchesTheCaptureAndReportsOnlyWhatChanged) {
  pc::PowerOn();
  pc::SetVideoMode(0x13);
  for (int i = 0; i < 256; ++i) SetDac(uint8_t(i), uint8_t(i & 63), uint8_t((i * 7) & 63), 63);
  for (uint32_t i = 0; i < 64000; ++i)
    pc::PokeByte(pc::kVideoSegment, uint16_t(i), uint8_t(i * 13));
  ScreenConverter screen;
  EXPECT_TRUE(screen.Update());
  ExpectSameAsCapture(screen);
  EXPECT_EQ(screen.changed().w, 320);
  EXPECT_EQ(screen.changed().h, 200);
  screen.ClearChanged();

  EXPECT_FALSE(screen.Update());  // nothing moved
  EXPECT_TRUE(screen.changed().empty());

  // Two pixels on two rows: one rectangle around both.
  pc::PokeByte(pc::kVideoSegment, uint16_t(20 * 320 + 10), 1);
  pc::PokeByte(pc::kVideoSegment, uint16_t(25 * 320 + 30), 2);
  EXPECT_TRUE(screen.Update());
  ExpectSameAsCapture(screen);
  EXPECT_EQ(screen.changed().x, 10);
  EXPECT_EQ(screen.changed().y, 20);
  EXPECT_EQ(screen.changed().w, 21);
  EXPECT_EQ(screen.changed().h, 6);
  screen.ClearChanged();

  // A colour changes every pixel that uses it: the whole picture.
  SetDac(1, 63, 0, 0);
  EXPECT_TRUE(screen.Update());
  ExpectSameAsCapture(screen);
  EXPECT_EQ(screen.changed().w, 320);
  screen.ClearChanged();

  // The lamp is news, though no pixel changed.
  pc::OutPort(pc::kFloppyOutputPort, 0x1C);
  EXPECT_TRUE(screen.Update());
  EXPECT_TRUE(screen.lamp());
  EXPECT_TRUE(screen.changed().empty());
}

TEST(ScreenConverter, TextModeMatchesTheCaptureAfterEachChange) {
  pc::PowerOn();
  pc::SetVideoMode(3);
  ScreenConverter screen;
  EXPECT_TRUE(screen.Update());
  ExpectSameAsCapture(screen);
  screen.ClearChanged();

  pc::ConsoleGotoXY(3, 5);
  pc::ConsoleWrite("Bye \xB3 now");
  EXPECT_TRUE(screen.Update());
  ExpectSameAsCapture(screen);
  screen.ClearChanged();

  SetDac(7, 10, 20, 30);  // grey text through the DAC
  EXPECT_TRUE(screen.Update());
  ExpectSameAsCapture(screen);
  screen.ClearChanged();

  // Back to graphics: the size and every pixel follow.
  pc::SetVideoMode(0x13);
  EXPECT_TRUE(screen.Update());
  ExpectSameAsCapture(screen);
}

}  // namespace
}  // namespace host
